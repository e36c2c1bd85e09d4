#pragma once

// The writes that consume a document number, and the stock its lines take, as bodies run inside the
// caller's open write transaction, so another record (the attempt journal's) can commit with them or
// not at all.

#include <QString>
#include <cstdint>

#include "service/fiscal/store_sequence.h"

class DbHandle;
struct RespuestaModel;
struct VentaModel;

// Stores the sale or credit note and advances the store's sequence (agregarVentaConSecuencial; with
// conLaConfirmacion, AttemptJournal::guardarDocumento, whose journal entry holds the number).
void guardarConSecuencialEn(DbHandle& h, VentaModel& venta,
                            AnotacionDelNumero anotacion = AnotacionDelNumero::trasConfirmar);
// Consumes `numero` with the record of the attempt (consumirNumero).
void consumirNumeroEn(DbHandle& h, const QString& numero, RespuestaModel& constancia);
// Moves the sequence past `numero`, which the service holds already; yields the sequence now
// (saltarNumeroUsado).
QString saltarNumeroUsadoEn(DbHandle& h, const QString& numero);
// Lowers the stock of the product stored under `productoId` by `cantidad`; nothing when it is gone
// (DatabaseProductos::descontarStockEn).
void descontarStockDeProductoEn(DbHandle& h, int64_t productoId, int64_t cantidad);
