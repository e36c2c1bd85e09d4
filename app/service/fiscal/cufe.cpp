/*
 * Decides whether a CUFE typed by the user can belong to a stored document, and settles the
 * document with it when it can. rehusoDelCufe only compares: it parses the text, then goes through
 * type, taxpayer, branch and point, and number, returning the first mismatch as text for the user.
 * registrarCufe reads the store first, then runs that comparison inside a write on the document as
 * stored. In both, an empty optional means there was no refusal.
 */
#include "service/fiscal/cufe.h"

#include "service/fiscal/estado_documento.h"
#include "service/fiscal/identidad_documento.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

namespace {

// Trims, then pads with zeros on the left so a stored value matches the fixed width of a CUFE
// field: "5" at width 3 becomes "005". Text already longer than the width is not cut.
QString relleno(const QString& texto, int ancho) {
    return texto.trimmed().rightJustified(ancho, u'0');
}

}  // namespace

std::optional<QString> rehusoDelCufe(const QString& texto, const VentaModel& documento,
                                     const TiendaModel& tienda) {
    const std::variant<Cufe, QString> leido = Cufe::leer(texto);
    if (const QString* rehuso = std::get_if<QString>(&leido)) return *rehuso;
    const Cufe& c = std::get<Cufe>(leido);
    // What the CUFE names against who the document is: one identity on both sides.
    IdentidadDocumento suya = IdentidadDocumento::de(documento, tienda);
    // The CUFE the document holds now, if any, is the one being replaced.
    suya.cufe = std::nullopt;
    const std::optional<IdentidadDocumento> nombrada = IdentidadDocumento::deCufe(texto);
    // Without the store's own issuer there is nothing to compare with, and the dereferences of
    // suya.emisor below rely on this return.
    if (!suya.emisor)
        return QStringLiteral(
            "La tienda no tiene un RUC y un secuencial legibles: no se puede comprobar el CUFE.");
    if (c.tipoDocumento != suya.tipoDocumento)
        return QStringLiteral("El CUFE es de un documento de tipo %1; el documento es de tipo %2.")
            .arg(c.tipoDocumento, suya.tipoDocumento);
    // The order of these tests keeps the dereferences valid: a CUFE that yields no identity or no
    // issuer is refused here, so the later checks can use nombrada->emisor directly.
    if (!nombrada || !nombrada->emisor || !nombrada->emisor->mismoContribuyente(*suya.emisor) ||
        c.digitoVerificador != relleno(tienda.digitoVerificador, 3))
        return QStringLiteral("El CUFE es de otro emisor (RUC %1 DV %2); esta tienda es RUC %3 DV %4.")
            .arg(c.ruc, c.digitoVerificador, tienda.identificacion.trimmed(),
                 tienda.digitoVerificador.trimmed());
    if (!nombrada->emisor->mismo(*suya.emisor))
        return QStringLiteral(
                   "El CUFE es de la sucursal %1 y el punto %2; esta tienda emite en la sucursal %3 y el "
                   "punto %4.")
            .arg(c.sucursal, c.punto, suya.emisor->sucursalTexto(), suya.emisor->puntoTexto());
    if (!nombrada->mismo(suya))
        return QStringLiteral("El CUFE es del documento número %1; este documento es el número %2.")
            .arg(c.numero, relleno(suya.numero, 10));
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> registrarCufe(int64_t ventaId, QString cufe) {
    QCoro::Task<std::optional<TiendaModel>> leida = onStorage([](DbHandle& h) { return firstTienda(h); });
    const std::optional<TiendaModel> tienda = tiendaAbierta(co_await std::move(leida));
    if (!tienda) co_return QStringLiteral("No hay una tienda configurada: no se puede comprobar el CUFE.");
    const TiendaModel emisor = *tienda;
    const QString texto = cufe.trimmed();
    QCoro::Task<std::optional<QString>> escrito =
        onStorage([ventaId, texto, emisor](DbHandle& h) -> std::optional<QString> {
            std::optional<QString> rehuso;
            // Reading, checking and writing share one transaction, so the status tested is the one
            // replaced. The returns inside leave only this inner lambda, before put, and rehuso
            // carries the reason out.
            h.writeTxnSync([&] {
                auto ventas = ventaModels(h);
                std::optional<VentaModel> v = ventas.get(ventaId);
                if (!v) {
                    rehuso = QStringLiteral("El documento ya no está guardado.");
                    return;
                }
                const std::optional<EstadoDocumento> estado = estadoDocumento(v->estado);
                // An empty optional also differs from porVerificar, so a status that could not be
                // mapped is refused too, and *estado is valid afterwards.
                if (estado != EstadoDocumento::porVerificar) {
                    rehuso =
                        QStringLiteral("El documento %1 no está por verificar (%2): su CUFE no se cambia.")
                            .arg(v->numeroFactura.value_or(QString()), etiquetaEstadoDocumento(v->estado));
                    return;
                }
                rehuso = rehusoDelCufe(texto, *v, emisor);
                if (rehuso) return;
                const std::optional<EstadoDocumento> hacia =
                    transicion(*estado, EventoDocumento::autorizadaConCufe);
                v->cufe = texto;
                v->estado = almacenado(*hacia);
                ventas.put(*v);
            });
            return rehuso;
        });
    const std::optional<QString> rehuso = co_await std::move(escrito);
    if (!rehuso)
        appLog().info(QStringLiteral("CUFE registrado a mano para el documento %1").arg(ventaId), texto);
    co_return rehuso;
}
