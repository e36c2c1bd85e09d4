#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <cstdint>
#include <optional>

#include "model/tienda_model.h"
#include "service/storage/db_handle.h"

struct RespuestaModel;

// The store record, with its printer and its invoice sequence: one record, the first of its
// collection (the lowest id). The API key and the web
// administrator password are sealed at rest under the installation's master key; a value stored
// in clear by an earlier version still reads and is sealed at the next write. No write of the
// whole record brings the invoice sequence back (secuencialQuePrevalece).
class DatabaseStore {
  public:
    // read
    QCoro::Task<std::optional<TiendaModel>> obtenerTienda();
    // read
    QCoro::Task<std::optional<TiendaModel>> obtenerTiendaPorId(int64_t id);
    // synchronous write: inserts, or replaces the record with the same id.
    QCoro::Task<void> agregarTienda(TiendaModel tienda);
    // asynchronous write, not awaited: as agregarTienda.
    QCoro::Task<void> actualizarTienda(TiendaModel tienda);
    // asynchronous write, awaited, read and write in one transaction: the first store's sequence
    // advances by one. Fails with "No hay tienda configurada", "Formato de secuencial inválido" or
    // the number's format error, writing nothing.
    QCoro::Task<void> actualizarSecuencial();
    // read: vimpresora of the first store; none without a store.
    QCoro::Task<std::optional<QString>> obtenerImpresora();
    // asynchronous write, awaited, read and write in one transaction: the first store's printer,
    // exactly as given; without a store nothing is stored.
    QCoro::Task<void> guardarImpresora(QString nombre);
    // read, on the storage thread as every use of the file: why the issued-number record refuses
    // `secuencial` for a store (IssuedNumberRecord::refusal); none when it may be taken.
    QCoro::Task<std::optional<QString>> rechazoDelRegistro(QString secuencial);
    // read: reads the first store and discards it.
    QCoro::Task<void> syncTienda();
    // Inside an open write transaction (a sale or credit note being stored): advances the first
    // store's sequence as actualizarSecuencial does and gives the sequence the document takes, so the
    // document and its number commit together. Fails as actualizarSecuencial.
    // Every advance of the sequence goes through here. With `pasado`, a number the service says is
    // already used: the sequence moves past it when it is not already further along.
    static QString avanzarSecuencialEnTransaccion(DbHandle& h, std::optional<int64_t> pasado = std::nullopt);
    // Fails with the reason when a document numbered from `secuencial` could not be stored because the
    // sequence cannot advance (not three parts, a number that is not one, the largest number): such a
    // document is not sent.
    static void comprobarQueAvanza(const QString& secuencial);

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseStore() = default;
};
