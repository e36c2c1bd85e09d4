/*
 * Gathers what is still unsettled with the service and sends it again, one entry at a time.
 * Reading fills four lists from the notices, the attempt journal and the stored sales. The two
 * resend methods delegate to ReenvioIncierto and DocumentCanceller, then turn the outcome into a
 * flag and a text for the user. The bulk run goes through the same two methods, so a manual resend
 * and an automatic one judge an outcome alike.
 */
#include "controller/asientos_pendientes.h"

#include <algorithm>

#include "invoice/document_canceller.h"
#include "service/database/database.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

namespace {

using RR = ReenvioIncierto::Resultado;

QString nombre(const IntentoModel& i) {
    return (i.esNota() ? QStringLiteral("La nota de crédito ") : QStringLiteral("La factura ")) + i.numero;
}

// The flag tells whether the entry stopped being uncertain, not whether the document was accepted:
// a rejection (terminada) is as settled as an authorisation. Only sigueIncierta and error leave it
// false, and error takes the text after the switch.
AsientosPendientes::Resultado enPalabras(const IntentoModel& i, const ReenvioIncierto::ResultadoReenvio& r) {
    const QString n = nombre(i);
    switch (r.resultado) {
        case RR::autorizada:
            return {true, n + QStringLiteral(" quedó autorizada y guardada.")};
        case RR::porVerificar:
            return {true,
                    n + QStringLiteral(" la tiene el servicio: quedó guardada por verificar; escriba su "
                                       "CUFE cuando lo lea en el proveedor.")};
        case RR::terminada:
            return {true, n + QStringLiteral(" no la tiene el servicio, que la rechazó: ") + r.texto};
        case RR::yaAsentada:
            return {true, n + QStringLiteral(" ya estaba asentada.")};
        case RR::sigueIncierta:
            return {false, n + QStringLiteral(" sigue sin confirmar: ") + r.texto};
        case RR::error:
            break;
    }
    return {false, n + QStringLiteral(" no se pudo enviar de nuevo: ") + r.texto};
}

// A name made only of spaces counts as missing and gives way to the e-mail, or to an empty text
// when there is none either.
QString nombreDeUsuario(const std::optional<UsuarioModel>& u) {
    if (!u) return QStringLiteral("sin sesión");
    return u->nombre.trimmed().isEmpty() ? u->correo.value_or(QString()) : u->nombre;
}

}  // namespace

QCoro::Task<AsientosPendientes::Lista> AsientosPendientes::leer() {
    // The notices, the journal and the sales are read one after another, not as a single snapshot,
    // so an entry settled in between may show in one list and not in another.
    QCoro::Task<std::vector<AvisoFiscalModel>> avisos = AvisosFiscales::sinVer();
    Lista lista;
    lista.avisos = co_await std::move(avisos);
    // Read, sorted and split on the storage thread: the window is handed the lists, moved.
    QCoro::Task<std::vector<IntentoModel>> inciertos = AttemptJournal::inciertos();
    lista.inciertos = co_await std::move(inciertos);
    struct Documentos {
        std::vector<VentaModel> anulacionesPorConfirmar;
        std::vector<VentaModel> porVerificar;
    };
    QCoro::Task<Documentos> documentos = onStorage([](DbHandle& h) {
        Documentos out;
        for (const EstadoDocumento e : estadosDocumento()) {
            if (!porAsentar(e)) continue;
            // Only anulacionPorConfirmar is told apart by name. Any other state that porAsentar
            // accepts lands in porVerificar, and so would a state added later.
            std::vector<VentaModel>& a =
                e == EstadoDocumento::anulacionPorConfirmar ? out.anulacionesPorConfirmar : out.porVerificar;
            for (VentaModel& v : ventaModels(h).where(Filter::equalTo("estado", almacenado(e))).findAll())
                a.push_back(std::move(v));
        }
        // Each state is queried separately and its results appended, so a list fed by more than
        // one state needs sorting to come out in id order. A record without an id sorts first.
        const auto porId = [](const VentaModel& a, const VentaModel& b) { return a.id < b.id; };
        std::sort(out.anulacionesPorConfirmar.begin(), out.anulacionesPorConfirmar.end(), porId);
        std::sort(out.porVerificar.begin(), out.porVerificar.end(), porId);
        return out;
    });
    Documentos leidos = co_await std::move(documentos);
    lista.anulacionesPorConfirmar = std::move(leidos.anulacionesPorConfirmar);
    lista.porVerificar = std::move(leidos.porVerificar);
    co_return lista;
}

QCoro::Task<AsientosPendientes::Resultado> AsientosPendientes::enviarDeNuevo(IntentoModel intento) {
    // The original is moved into the send, while the text afterwards still needs the document's
    // kind and number.
    const IntentoModel copia = intento;
    QCoro::Task<ReenvioIncierto::ResultadoReenvio> enviando =
        ReenvioIncierto::enviarDeNuevo(std::move(intento));
    const ReenvioIncierto::ResultadoReenvio r = co_await std::move(enviando);
    co_return enPalabras(copia, r);
}

QCoro::Task<AsientosPendientes::Resultado> AsientosPendientes::confirmarAnulacion(
    VentaModel venta, std::optional<UsuarioModel> usuario) {
    using A = DocumentCanceller::Resultado;
    // The number and the id are taken before `venta` is moved into the resend below.
    const QString n = QStringLiteral("La anulación del documento ") + venta.numeroFactura.value_or(QString());
    const std::optional<int64_t> id = venta.id;
    QCoro::Task<DocumentCanceller::ResultadoAnulacion> anulando =
        DocumentCanceller::reenviar(std::move(venta), std::move(usuario));
    const DocumentCanceller::ResultadoAnulacion r = co_await std::move(anulando);
    switch (r.resultado) {
        case A::anulada:
            co_return Resultado{true, n + QStringLiteral(" quedó confirmada: el documento está anulado.")};
        case A::rechazada: {
            // A temporary refusal says nothing of the first request: the document still awaits it.
            QCoro::Task<std::optional<VentaModel>> leyendo = Database().obtenerVentaPorId(id.value_or(0));
            const std::optional<VentaModel> ahora = co_await std::move(leyendo);
            // The stored state read after the answer decides, not the refusal alone. Still
            // anulacionPorConfirmar means unsettled; any other state, or a document no longer
            // found, counts as settled by the refusal.
            if (ahora && estadoDocumento(ahora->estado) == EstadoDocumento::anulacionPorConfirmar)
                co_return Resultado{
                    false, n + QStringLiteral(" sigue por confirmar; el servicio respondió: ") + r.mensaje};
            co_return Resultado{true, n + QStringLiteral(" fue rechazada: ") + r.mensaje};
        }
        case A::porConfirmar:
            co_return Resultado{false, n + QStringLiteral(" sigue por confirmar: ") + r.texto};
        // These three share the closing text and leave the cancellation unsettled.
        case A::guardadoFallido:
        case A::noEnviada:
        case A::fallo:
            break;
    }
    co_return Resultado{false, n + QStringLiteral(" no se pudo enviar: ") + r.texto};
}

QCoro::Task<bool> AsientosPendientes::marcarVisto(int64_t aviso, std::optional<UsuarioModel> usuario) {
    co_return co_await AvisosFiscales::marcarVisto(aviso, nombreDeUsuario(usuario));
}

// Works from lists read once at the start, so an entry that appears meanwhile waits for the next
// run. The count covers both loops: with three uncertain entries of which two settle, and one
// cancellation that settles, it yields 3.
QCoro::Task<int> AsientosPendientes::asentarTodo(std::optional<UsuarioModel> usuario) {
    QCoro::Task<Lista> leyendo = leer();
    const Lista lista = co_await std::move(leyendo);
    int asentados = 0;
    for (const IntentoModel& i : lista.inciertos) {
        // Each send is awaited before the next begins, so requests go out singly and in list
        // order. An unsettled result is logged like a settled one and does not stop the loop.
        QCoro::Task<Resultado> enviando = enviarDeNuevo(i);
        const Resultado r = co_await std::move(enviando);
        if (r.asentado) ++asentados;
        appLog().info(QStringLiteral("Documento incierto enviado de nuevo"), r.texto);
    }
    // By now the uncertain entries have been sent and counted; without a user the cancellations
    // keep their state and are found again by a later run.
    if (!usuario) co_return asentados;
    for (const VentaModel& v : lista.anulacionesPorConfirmar) {
        QCoro::Task<Resultado> enviando = confirmarAnulacion(v, usuario);
        const Resultado r = co_await std::move(enviando);
        if (r.asentado) ++asentados;
        appLog().info(QStringLiteral("Anulación por confirmar enviada de nuevo"), r.texto);
    }
    co_return asentados;
}
