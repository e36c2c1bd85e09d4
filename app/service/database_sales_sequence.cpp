#include <qcoro/qcorofuture.h>

#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/database.h"

namespace {

// Whether a document's number is the one the store's sequence gives: the document carries the third
// part of the sequence, padded with zeros.
bool esSuNumero(const std::optional<QString>& numeroFactura, const QString& usado) {
    if (!numeroFactura) return false;
    bool ok = false;
    const qlonglong numero = numeroFactura->trimmed().toLongLong(&ok);
    return ok && numero == Secuencial::parse(usado).numero;
}

}  // namespace

QCoro::Task<VentaModel> Database::agregarVentaConSecuencial(VentaModel venta) {
    Handle h = co_await db();
    h->writeTxnSync([&] {
        const QString usado = avanzarSecuencialEnTransaccion(*h);
        // A document numbered from an older copy of the store (or by mistake) would consume the next
        // number under another one, leaving its own to be issued twice.
        if (!esSuNumero(venta.numeroFactura, usado))
            throw DatabaseError(QStringLiteral("El número del documento (") +
                                venta.numeroFactura.value_or("ninguno") +
                                QStringLiteral(") no es el que sigue en el secuencial de la tienda (") +
                                usado + QStringLiteral(")"));
        putVentaIn(*h, venta);
    });
    co_return venta;
}
