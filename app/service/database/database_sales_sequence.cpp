/*
 * Checks that a sequence can still move forward, and stores a sale together with the number it
 * takes. The storage body works on its own copy of the sale and returns that copy once the
 * transaction has ended.
 */
#include <qcoro/qcorofuture.h>

#include "model/respuesta_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/database/database_sales.h"
#include "service/database/database_store.h"
#include "service/fiscal/document_sequence_txn.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"

void DatabaseStore::comprobarQueAvanza(const QString& secuencial) {
    // Only whether parsing or advancing throws matters here; the advanced value is dropped and
    // nothing is written.
    try {
        (void)Secuencial::parse(secuencial).siguiente();
    } catch (const std::exception& e) {
        throw std::runtime_error(
            (QStringLiteral("El secuencial de la tienda (") + secuencial +
             QStringLiteral(") no puede avanzar, así que el documento no se podría guardar: ") +
             QString::fromUtf8(e.what()))
                .toStdString());
    }
}

QCoro::Task<VentaModel> DatabaseSales::agregarVentaConSecuencial(VentaModel venta) {
    // The number and the document commit together or not at all: one transaction in one body.
    QCoro::Task<VentaModel> stored = onStorage([venta](DbHandle& h) mutable {
        h.writeTxnSync([&] { guardarConSecuencialEn(h, venta); });
        return venta;
    });
    co_return co_await std::move(stored);
}
