#include <qcoro/qcorofuture.h>

#include <stdexcept>

#include "helper/master_key.h"
#include "service/database.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/ledger_numbers.h"
#include "service/storage_run.h"
#include "service/store_sequence.h"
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

// A stored record written back as it is: sealed secrets stay as they are, and a secret an earlier
// version left in clear is sealed now.
TiendaModel resealed(TiendaModel t) {
    const auto inClear = [](const QString& s) { return !s.isEmpty() && !MasterKey::isSealed(s); };
    if (inClear(t.subscriptionKey)) t.subscriptionKey = MasterKey::instance().seal(t.subscriptionKey);
    if (t.passwordAdmin && inClear(*t.passwordAdmin))
        t.passwordAdmin = MasterKey::instance().seal(*t.passwordAdmin);
    return t;
}

// A secret as the record in memory holds it. One sealed under another installation's key (a
// backup restored on another machine) cannot be opened: it reads as absent, and the next enrolment
// stores a fresh one.
std::optional<QString> openSecret(const QString& stored) {
    if (!MasterKey::isSealed(stored)) return stored;
    const MasterKey& key = MasterKey::instance();
    try {
        return key.open(stored);
    } catch (const std::exception&) {
        appLog().warning(
            QStringLiteral("Un secreto de la tienda no se puede descifrar con la llave de esta instalación"));
        return std::nullopt;
    }
}

std::optional<TiendaModel> opened(std::optional<TiendaModel> t) {
    if (!t) return t;
    t->subscriptionKey = openSecret(t->subscriptionKey).value_or(QString());
    if (t->passwordAdmin) t->passwordAdmin = openSecret(*t->passwordAdmin);
    return t;
}

std::optional<TiendaModel> firstTienda(DbHandle& h) {
    return tiendaModels(h).where().findFirst();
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

// The secrets are opened back on the caller's thread, as they are sealed there.
QCoro::Task<std::optional<TiendaModel>> DatabaseStore::obtenerTienda() {
    QCoro::Task<std::optional<TiendaModel>> read = onStorage([](DbHandle& h) { return firstTienda(h); });
    co_return opened(co_await std::move(read));
}

QCoro::Task<std::optional<TiendaModel>> DatabaseStore::obtenerTiendaPorId(int64_t id) {
    QCoro::Task<std::optional<TiendaModel>> read =
        onStorage([id](DbHandle& h) { return tiendaModels(h).get(id); });
    co_return opened(co_await std::move(read));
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

QString DatabaseStore::avanzarSecuencialEnTransaccion(DbHandle& h, std::optional<int64_t> pasado) {
    std::optional<TiendaModel> t = firstTienda(h);
    if (!t) throw std::runtime_error("No hay tienda configurada");
    const QString usado = t->secuencial;
    Secuencial actual = Secuencial::parse(usado);
    if (pasado) {
        if (actual.numero > *pasado) return usado;
        actual.numero = *pasado;
    }
    t->secuencial = actual.siguiente();
    // Kept outside the database too, so that no clearing or restore brings it back: written and synced
    // once the document has committed, before the caller goes on. Until then the number is the
    // database's (and, once sent, its journal entry's), so a kill in between loses nothing: the next
    // start writes the record from the stored sequence. A transaction rolled back leaves no number
    // in the record that the store's sequence never reached. The number may already be the service's,
    // so a record that cannot be written never stops the document from being stored.
    h.writes().afterCommit([actual] { IssuedNumberRecord::noteIssued(actual); });
    TiendaModel out = resealed(*t);
    tiendaModels(h).put(out);
    return usado;
}

std::optional<QString> secuencialVigente(DbHandle& h) {
    if (!h.schemaNamed(TiendaModel::schema().name())) return std::nullopt;
    const std::optional<TiendaModel> t = firstTienda(h);
    if (!t) return std::nullopt;
    return t->secuencial;
}

void conservarSecuencialTrasRestaurar(DbHandle& h, const ordered_json& carried, int64_t siguienteAlMenos) {
    if (!h.schemaNamed(TiendaModel::schema().name())) return;
    std::optional<TiendaModel> t = firstTienda(h);
    if (!t) return;
    QString kept = t->secuencial;
    if (const auto vigente = carried.find("secuencial"); vigente != carried.end() && vigente->is_string())
        kept = secuencialQuePrevalece(QString::fromStdString(vigente->get<std::string>()), kept);
    kept = IssuedNumberRecord::pastHighest(kept);
    try {
        Secuencial s = Secuencial::parse(kept);
        if (s.numero < siguienteAlMenos) {
            s.numero = siguienteAlMenos - 1;
            kept = s.siguiente();
        }
    } catch (const std::exception&) {
        // Not a sequence: the store keeps what it holds, and issuing refuses it with its own error.
    }
    if (kept == t->secuencial) return;
    appLog().info(QStringLiteral("El secuencial restaurado ") + t->secuencial + QStringLiteral(" queda en ") +
                  kept + QStringLiteral(", que ya estaba en uso"));
    t->secuencial = kept;
    TiendaModel out = resealed(*t);
    tiendaModels(h).put(out);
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
