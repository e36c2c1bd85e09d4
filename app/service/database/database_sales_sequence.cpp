#include <qcoro/qcorofuture.h>

#include "model/respuesta_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/fiscal/document_sequence_txn.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/storage_run.h"

namespace {

// Whether a document's number is the one the store's sequence gives: the document carries the third
// part of the sequence, padded with zeros.
bool esSuNumero(const std::optional<QString>& numeroFactura, const QString& usado) {
    if (!numeroFactura) return false;
    bool ok = false;
    const qlonglong numero = numeroFactura->trimmed().toLongLong(&ok);
    return ok && numero == Secuencial::parse(usado).numero;
}

int64_t numeroDeDocumento(const QString& numero) {
    bool ok = false;
    const qlonglong valor = numero.trimmed().toLongLong(&ok);
    if (!ok || valor < 0)
        throw DatabaseError(QStringLiteral("El número de documento \"") + numero +
                            QStringLiteral("\" no es un número"));
    return valor;
}

}  // namespace

void DatabaseStore::comprobarQueAvanza(const QString& secuencial) {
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

void guardarConSecuencialEn(DbHandle& h, VentaModel& venta) {
    const QString usado = Database::avanzarSecuencialEnTransaccion(h);
    // A document numbered from an older copy of the store (or by mistake) would consume the
    // next number under another one, leaving its own to be issued twice.
    if (!esSuNumero(venta.numeroFactura, usado))
        throw DatabaseError(QStringLiteral("El número del documento (") +
                            venta.numeroFactura.value_or("ninguno") +
                            QStringLiteral(") no es el que sigue en el secuencial de la tienda (") + usado +
                            QStringLiteral(")"));
    Database::putVentaIn(h, venta);
}

void consumirNumeroEn(DbHandle& h, const QString& numero, RespuestaModel& constancia) {
    const int64_t valor = numeroDeDocumento(numero);
    if (!constancia.fecha.isValid()) constancia.fecha = QDateTime::currentDateTime();
    // Past that number, even when the sequence was already further along: the record is kept
    // either way.
    Database::avanzarSecuencialEnTransaccion(h, valor);
    h.collection<RespuestaModel>().put(constancia);
}

QString saltarNumeroUsadoEn(DbHandle& h, const QString& numero) {
    Database::avanzarSecuencialEnTransaccion(h, numeroDeDocumento(numero));
    return secuencialVigente(h).value_or(QString());
}

QCoro::Task<VentaModel> DatabaseSales::agregarVentaConSecuencial(VentaModel venta) {
    // The number and the document commit together or not at all: one transaction in one body.
    QCoro::Task<VentaModel> stored = onStorage([venta](DbHandle& h) mutable {
        h.writeTxnSync([&] { guardarConSecuencialEn(h, venta); });
        return venta;
    });
    co_return co_await std::move(stored);
}
