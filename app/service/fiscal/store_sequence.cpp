#include "service/fiscal/store_sequence.h"

#include <sqlite3.h>
#include <stdexcept>

#include "helper/master_key.h"
#include "service/fiscal/issued_number_record.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

// A stored record written back as it is: sealed secrets stay as they are, and a secret an earlier
// version left in clear is sealed now.
TiendaModel resealed(TiendaModel t) {
    const auto inClear = [](const QString& s) { return !s.isEmpty() && !MasterKey::isSealed(s); };
    if (inClear(t.subscriptionKey)) t.subscriptionKey = MasterKey::instance().seal(t.subscriptionKey);
    if (t.passwordAdmin && inClear(*t.passwordAdmin))
        t.passwordAdmin = MasterKey::instance().seal(*t.passwordAdmin);
    return t;
}

namespace {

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

}  // namespace

std::optional<TiendaModel> tiendaAbierta(std::optional<TiendaModel> t) {
    if (!t) return t;
    t->subscriptionKey = openSecret(t->subscriptionKey).value_or(QString());
    if (t->passwordAdmin) t->passwordAdmin = openSecret(*t->passwordAdmin);
    return t;
}

std::optional<TiendaModel> firstTienda(DbHandle& h) {
    return tiendaModels(h).where().findFirst();
}

namespace {

// What a move of the sequence needs of the first store, read by one statement kept prepared (it runs
// for every document issued): its id, its sequence, and whether a secret of it is still in clear
// (the whole record is then read and written back, its secrets sealed).
struct SecuenciaDeTienda {
    int64_t id = 0;
    QString secuencial;
    bool secretoEnClaro = false;
};

std::optional<SecuenciaDeTienda> secuenciaDeLaPrimera(DbHandle& h) {
    static const QString sql = "SELECT id, \"secuencial\", \"subscriptionKey\", \"passwordAdmin\" FROM " +
                               DbHandle::quoted(TiendaModel::schema().name()) + " ORDER BY id ASC LIMIT 1";
    std::optional<SecuenciaDeTienda> out;
    h.forEachRow(sql, {}, [&](sqlite3_stmt* s) {
        const auto enClaro = [](const QString& t) { return !t.isEmpty() && !MasterKey::isSealed(t); };
        out = SecuenciaDeTienda{sqlite3_column_int64(s, 0), DbHandle::textAt(s, 1),
                                enClaro(DbHandle::textAt(s, 2)) || enClaro(DbHandle::textAt(s, 3))};
    });
    return out;
}

}  // namespace

QString avanzarSecuencialEn(DbHandle& h, std::optional<int64_t> pasado, AnotacionDelNumero anotacion,
                            const std::function<void(const QString& usado)>& comprobar) {
    const std::optional<SecuenciaDeTienda> t = secuenciaDeLaPrimera(h);
    if (!t) throw std::runtime_error("No hay tienda configurada");
    const QString usado = t->secuencial;
    if (comprobar) comprobar(usado);
    Secuencial actual = Secuencial::parse(usado);
    if (pasado) {
        if (actual.numero > *pasado) return usado;
        actual.numero = *pasado;
    }
    const QString siguiente = actual.siguiente();
    // The sequence alone is written, in its stored form, unless a secret an earlier version left in
    // clear is sealed now: then the record is written back whole.
    if (t->secretoEnClaro) {
        std::optional<TiendaModel> entera = firstTienda(h);
        if (!entera) throw std::runtime_error("No hay tienda configurada");
        entera->secuencial = siguiente;
        TiendaModel out = resealed(*entera);
        tiendaModels(h).put(out);
    } else {
        const CollectionSchema<TiendaModel>& s = TiendaModel::schema();
        static const QString sql =
            "UPDATE " + DbHandle::quoted(s.name()) + " SET \"secuencial\" = ? WHERE id = ?";
        TiendaModel movida;
        movida.secuencial = siguiente;
        h.execInWriteTxn(sql,
                         {s.typedAt(s.requireProperty(QStringLiteral("secuencial")).index).encode(movida),
                          SqlValue(t->id)});
    }
    // Kept outside the database too, so that no clearing or restore brings it back: durable before the
    // caller goes on, written and synced once the document has committed. Until then the number is the
    // database's (and, once sent, its journal entry's), so a kill in between loses nothing: the next
    // start writes the record from the stored sequence. A transaction rolled back leaves no number in
    // the record that the store's sequence never reached. The number may already be the service's, so
    // a record that cannot be written never stops the document from being stored. A number its journal
    // entry holds is never issued again whatever becomes of the transaction (its settling moves the
    // sequence past it): its line may go just before the COMMIT, whose sync then covers it too.
    if (anotacion == AnotacionDelNumero::conLaConfirmacion)
        IssuedNumberRecord::noteWithCommit(h.writes(), actual, h.filePath());
    else
        h.writes().afterCommit([actual] { IssuedNumberRecord::noteIssued(actual); });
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
