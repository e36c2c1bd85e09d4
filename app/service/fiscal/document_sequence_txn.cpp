#include "service/fiscal/document_sequence_txn.h"

#include "model/respuesta_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/stored_collections.h"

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

void guardarConSecuencialEn(DbHandle& h, VentaModel& venta, AnotacionDelNumero anotacion) {
    // A document numbered from an older copy of the store (or by mistake) would consume the
    // next number under another one, leaving its own to be issued twice: refused before the sequence
    // moves or its number is noted.
    avanzarSecuencialEn(h, std::nullopt, anotacion, [&venta](const QString& usado) {
        if (!esSuNumero(venta.numeroFactura, usado))
            throw DatabaseError(QStringLiteral("El número del documento (") +
                                venta.numeroFactura.value_or("ninguno") +
                                QStringLiteral(") no es el que sigue en el secuencial de la tienda (") +
                                usado + QStringLiteral(")"));
    });
    ventaModels(h).put(venta);
}

void consumirNumeroEn(DbHandle& h, const QString& numero, RespuestaModel& constancia) {
    const int64_t valor = numeroDeDocumento(numero);
    if (!constancia.fecha.isValid()) constancia.fecha = QDateTime::currentDateTime();
    // Past that number, even when the sequence was already further along: the record is kept
    // either way.
    avanzarSecuencialEn(h, valor);
    h.collection<RespuestaModel>().put(constancia);
}

QString saltarNumeroUsadoEn(DbHandle& h, const QString& numero) {
    avanzarSecuencialEn(h, numeroDeDocumento(numero));
    return secuencialVigente(h).value_or(QString());
}

void descontarStockDeProductoEn(DbHandle& h, int64_t productoId, int64_t cantidad) {
    auto productos = productoModels(h);
    std::optional<ProductoModel> producto = productos.get(productoId);
    if (!producto) return;
    producto->cantidadProducto -= cantidad;
    producto->cantidad = 1;
    productos.put(*producto);
}
