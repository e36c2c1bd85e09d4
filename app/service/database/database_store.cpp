#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include "helper/master_key.h"
#include "service/database/database_store.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/ledger_numbers.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

namespace {

// The form written to the database: secrets sealed under the installation's master key. The empty
// key of a store not yet enrolled stays empty.
TiendaModel sealed(TiendaModel t) {
    const MasterKey& key = MasterKey::instance();
    if (!t.subscriptionKey.isEmpty()) t.subscriptionKey = key.seal(t.subscriptionKey);
    if (t.passwordAdmin && !t.passwordAdmin->isEmpty()) t.passwordAdmin = key.seal(*t.passwordAdmin);
    return t;
}

// A whole-record write from an older copy of the store keeps the sequence that is further along;
// a sequence whose number this installation has already issued is refused.
void putKeepingSequence(DbHandle& h, TiendaModel& t) {
    if (const std::optional<TiendaModel> stored = tiendaModels(h).get(t.id))
        t.secuencial = secuencialQuePrevalece(stored->secuencial, t.secuencial);
    // The record is brought up to every store first: deleted or lowered, it alone would let a
    // number be issued again.
    std::optional<Secuencial> serie;
    try {
        serie = Secuencial::parse(t.secuencial);
    } catch (const std::exception&) {
        // Not a sequence: refused below or when issuing, with its own error.
    }
    if (serie) ponerAlDiaRegistroDeNumeros(h, serie);
    if (const std::optional<QString> why = IssuedNumberRecord::refusal(t.secuencial))
        throw DatabaseError(*why);
    tiendaModels(h).put(t);
}

}  // namespace

QString DatabaseStore::avanzarSecuencialEnTransaccion(DbHandle& h, std::optional<int64_t> pasado) {
    return avanzarSecuencialEn(h, pasado);
}

// The secrets are opened back on the caller's thread, as they are sealed there.
QCoro::Task<std::optional<TiendaModel>> DatabaseStore::obtenerTienda() {
    QCoro::Task<std::optional<TiendaModel>> read = onStorage([](DbHandle& h) { return firstTienda(h); });
    co_return tiendaAbierta(co_await std::move(read));
}

QCoro::Task<std::optional<QString>> DatabaseStore::rechazoDelRegistro(QString secuencial) {
    QCoro::Task<std::optional<QString>> read =
        onStorage([secuencial](DbHandle&) { return IssuedNumberRecord::refusal(secuencial); });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<TiendaModel>> DatabaseStore::obtenerTiendaPorId(int64_t id) {
    QCoro::Task<std::optional<TiendaModel>> read =
        onStorage([id](DbHandle& h) { return tiendaModels(h).get(id); });
    co_return tiendaAbierta(co_await std::move(read));
}

QCoro::Task<void> DatabaseStore::agregarTienda(TiendaModel tienda) {
    QCoro::Task<void> written = onStorage([stored = sealed(std::move(tienda))](DbHandle& h) mutable {
        h.writeTxnSync([&] { putKeepingSequence(h, stored); });
    });
    co_await std::move(written);
}

QCoro::Task<void> DatabaseStore::actualizarTienda(TiendaModel tienda) {
    // Sealed before the write starts, so a missing master key fails this call, not a queued write.
    QCoro::Task<void> started = onStorage([stored = sealed(std::move(tienda))](DbHandle& h) {
        h.writeTxnDetached([h = h.shared_from_this(), stored]() mutable { putKeepingSequence(*h, stored); },
                           QStringLiteral("actualizarTienda"));
    });
    co_await std::move(started);
}

QCoro::Task<void> DatabaseStore::actualizarSecuencial() {
    // Read and written in one transaction, so no other write of the store falls in between.
    QCoro::Task<QFuture<void>> queued = onStorage([](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this()] { avanzarSecuencialEnTransaccion(*h); });
    });
    QFuture<void> written = co_await std::move(queued);
    co_await written;
}

QCoro::Task<std::optional<QString>> DatabaseStore::obtenerImpresora() {
    QCoro::Task<std::optional<QString>> read = onStorage([](DbHandle& h) -> std::optional<QString> {
        const std::optional<TiendaModel> t = firstTienda(h);
        return t ? t->vimpresora : std::nullopt;
    });
    co_return co_await std::move(read);
}

QCoro::Task<void> DatabaseStore::guardarImpresora(QString nombre) {
    QCoro::Task<QFuture<void>> queued = onStorage([nombre](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), nombre] {
            std::optional<TiendaModel> t = firstTienda(*h);
            if (!t) return;
            t->vimpresora = nombre;
            TiendaModel out = resealed(*t);
            tiendaModels(*h).put(out);
        });
    });
    QFuture<void> written = co_await std::move(queued);
    co_await written;
}

QCoro::Task<void> DatabaseStore::syncTienda() {
    QCoro::Task<void> read = onStorage([](DbHandle& h) { (void)firstTienda(h); });
    co_await std::move(read);
}
