#include "controller/credit_note_issue.h"

#include <algorithm>
#include <iterator>

#include "controller/fiscal_outcome_log.h"
#include "controller/tienda_controller.h"
#include "invoice/document_issuer.h"
#include "invoice/nota_credito_limites.h"
#include "service/database/usuario_activo.h"
#include "utils/logger.h"

namespace {

using R = DocumentIssuer::Resultado;

// What became of a note, as its editor tells it.
enum class Desenlace {
    sinUsuario,       // nobody active is signed in
    rehusada,         // refused before it was sent, or failed without reaching the service
    numeroConsumido,  // not stored, its number possibly the service's
    porVerificar,     // stored without its CUFE
    numeroUsado,      // the service held that number: the sequence moved past it
    emitida,          // authorised and stored
    sinPdf,           // beside `emitida`: its PDF failed
    noAutorizada,     // the service did not authorise it
};

// One row per outcome: how it is told, its title and text ({numero}: the note's number, {texto}:
// the outcome's own words), and whether the editor closes after it.
struct Fila {
    Desenlace desenlace;
    Aviso::Forma forma;
    Aviso::Tono tono;
    const char* titulo;
    const char* texto;
    bool cierra;
};

constexpr Fila kFilas[] = {
    {Desenlace::sinUsuario, Aviso::Forma::toast, Aviso::Tono::error, "Usuario requerido",
     "Inicie sesión con un usuario activo para emitir notas de crédito.", false},
    {Desenlace::rehusada, Aviso::Forma::barra, Aviso::Tono::error, "",
     "Error al procesar la nota de credito: {texto}", false},
    {Desenlace::numeroConsumido, Aviso::Forma::toast, Aviso::Tono::error,
     "Nota de crédito {numero} por verificar", "{texto}", true},
    {Desenlace::porVerificar, Aviso::Forma::toast, Aviso::Tono::advertencia,
     "Nota de crédito {numero} por verificar", "{texto}", true},
    {Desenlace::numeroUsado, Aviso::Forma::barra, Aviso::Tono::error, "",
     "El número {numero} ya estaba usado en el servicio; el secuencial pasó a {texto}. Presione Continuar "
     "de nuevo.",
     false},
    {Desenlace::emitida, Aviso::Forma::toast, Aviso::Tono::exito, "Nota de crédito generada correctamente.",
     "Nota de crédito {numero}", true},
    {Desenlace::sinPdf, Aviso::Forma::barra, Aviso::Tono::error, "",
     "Error al procesar la nota de credito: {texto}", true},
    {Desenlace::noAutorizada, Aviso::Forma::toast, Aviso::Tono::error,
     "Error al autorizar la Nota De Crédito", "{texto}", false},
};

// The number first: the outcome's words, put in last, are never read for a placeholder.
QString rellenar(const char* plantilla, const QString& numero, const QString& texto) {
    QString s = QString::fromUtf8(plantilla);
    s.replace(QStringLiteral("{numero}"), numero);
    s.replace(QStringLiteral("{texto}"), texto);
    return s;
}

void contar(NotaCreditoTerminada& t, Desenlace d, const QString& numero, const QString& texto) {
    const Fila* fila =
        std::find_if(std::begin(kFilas), std::end(kFilas), [d](const Fila& f) { return f.desenlace == d; });
    t.avisos.push_back(Aviso{fila->forma, fila->tono, rellenar(fila->titulo, numero, {}),
                             rellenar(fila->texto, numero, texto)});
    t.cierra = t.cierra || fila->cierra;
}

NotaCreditoTerminada enPalabras(const DocumentIssuer::ResultadoEmision& r) {
    NotaCreditoTerminada t;
    if (r.resultado == R::sinUsuario) {
        contar(t, Desenlace::sinUsuario, r.numero, {});
        return t;
    }
    if (r.numeroConsumido) {
        contar(t, Desenlace::numeroConsumido, r.numero, r.texto);
        return t;
    }
    switch (r.resultado) {
        case R::porVerificar:
            contar(t, Desenlace::porVerificar, r.numero, r.texto);
            return t;
        case R::numeroUsado:
            contar(t, Desenlace::numeroUsado, r.numero, r.texto);
            return t;
        case R::autorizada:
        case R::autorizadaIlegible:
            if (r.almacenado()) {
                contar(t, Desenlace::emitida, r.numero, {});
                // The note is stored: the editor closes even when only its PDF failed, so the same
                // note is not issued twice.
                if (!r.falloPdf.isEmpty()) contar(t, Desenlace::sinPdf, r.numero, r.falloPdf);
                return t;
            }
            [[fallthrough]];
        case R::rechazada:
        case R::errorConexion:
        case R::respuestaInvalida:
        case R::errorEstado:
            contar(t, Desenlace::noAutorizada, r.numero,
                   r.fallo && r.fallo->error() ? *r.fallo->error() : QStringLiteral("Error desconocido."));
            return t;
        case R::enCurso:
        case R::sinLineas:
        case R::nombreRequerido:
        case R::sinUsuario:
        case R::sinTipoPago:
        case R::sinRespuesta:
        case R::porConfirmar:  // its number consumed: told above
        case R::yaEmitida:
        case R::error:
        case R::fueraDeLinea:
        case R::fueraDeLineaRehusada:
        case R::firmaFallida:
            break;
    }
    contar(t, Desenlace::rehusada, r.numero, r.texto);
    return t;
}

}  // namespace

QCoro::Task<std::optional<NotaCreditoTerminada>> rehusoDeNotaCredito(std::optional<UsuarioModel> usuario,
                                                                     std::vector<ProductItemModel> lineas,
                                                                     VentaModel referenciada) {
    NotaCreditoTerminada rehuso;
    try {
        QCoro::Task<std::optional<UsuarioModel>> leyendo = usuarioActivo(std::move(usuario));
        if (!co_await std::move(leyendo)) {
            contar(rehuso, Desenlace::sinUsuario, {}, {});
            co_return rehuso;
        }
        VentaModel nota;
        nota.items = std::move(lineas);
        QCoro::Task<NotaComprobada> comprobando =
            comprobarNotaCredito(std::move(nota), std::move(referenciada));
        co_await std::move(comprobando);
    } catch (const std::exception& e) {
        contar(rehuso, Desenlace::rehusada, {}, errorText(e));
        co_return rehuso;
    }
    co_return std::nullopt;
}

QCoro::Task<NotaCreditoTerminada> emitirNotaDeCredito(std::optional<UsuarioModel> usuario,
                                                      std::vector<ProductItemModel> lineas,
                                                      VentaModel referenciada) {
    DocumentIssuer::NotaCredito nota;
    nota.referenciada = std::move(referenciada);
    nota.lineas = std::move(lineas);
    nota.usuario = std::move(usuario);
    nota.tiendaCambiada = refrescarTienda;
    QCoro::Task<DocumentIssuer::ResultadoEmision> emitiendo =
        DocumentIssuer::emitirNotaCredito(std::move(nota));
    const DocumentIssuer::ResultadoEmision r = co_await std::move(emitiendo);
    registrarEmision(QStringLiteral("Nota de crédito"), r);
    co_return enPalabras(r);
}
