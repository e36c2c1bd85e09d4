/*
 * Checks the rules for the store record: which store is the current one, how its sequence
 * advances, and how its key and password are kept sealed. Tests write through the Database
 * operations, or with putRaw when a record must reach the table unchanged. They read back through
 * Database to see the values in clear, or through storedRaw to see what the row really holds. The
 * gap between those two reads is what the sealing tests rely on.
 */
#include <sqlite3.h>

#include <QFile>
#include <stdexcept>

#include "helper/master_key.h"
#include "model/collections.h"
#include "support/db_fixture.h"

namespace database_store_test {

using kestrova::test::run;

TiendaModel store(int64_t id, QString secuencial) {
    TiendaModel t;
    t.id = id;
    t.razonSocial = "Kestrova S.A.";
    t.identificacion = "155-1-2024";
    t.secuencial = std::move(secuencial);
    return t;
}

// What a write that bypasses the store operations leaves: the record exactly as given.
void putRaw(TiendaModel t) {
    DbFixture::onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).put(t); }); });
}

// Reads the row as stored, so the secrets come back sealed, unlike the result of obtenerTienda.
std::optional<TiendaModel> storedRaw(int64_t id) {
    return DbFixture::onStorageNow([id](DbHandle& h) { return tiendaModels(h).get(id); });
}

QString secuencialOf(int64_t id) {
    // The store must exist, because the optional is dereferenced without a check.
    return storedRaw(id)->secuencial;
}

QByteArray databaseBytes() {
    QByteArray all;
    // In SQLite's write-ahead mode, recent commits can sit in the -wal file before they reach the
    // main one, so a search of the main file alone could miss them. A file that cannot be opened
    // adds nothing.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile f(DbFixture::databaseFile() + suffix);
        if (f.open(QIODevice::ReadOnly)) all += f.readAll();
    }
    return all;
}

class DatabaseStoreTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
};

TEST_F(DatabaseStoreTest, WithoutAStoreNothingIsFoundAndNothingIsWritten) {
    EXPECT_FALSE(run(Database().obtenerTienda()));
    EXPECT_FALSE(run(Database().obtenerImpresora()));
    run(Database().guardarImpresora("EPSON"));
    run(Database().syncTienda());
    // Caught by hand instead of with EXPECT_THROW because the message is checked too. Saving a
    // printer or syncing without a store passes quietly; advancing the sequence is the call that
    // fails.
    try {
        run(Database().actualizarSecuencial());
        ADD_FAILURE() << "advanced without a store";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No hay tienda configurada");
    }
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return tiendaModels(h).count(); }), 0);
}

TEST_F(DatabaseStoreTest, TheStoreIsTheOneWithTheLowestId) {
    // Store 20 is added before store 10, so picking the first one inserted would give a different
    // answer from picking the lowest id.
    run(Database().agregarTienda(store(20, "002-001-5")));
    run(Database().agregarTienda(store(10, "001-001-5")));
    EXPECT_EQ(run(Database().obtenerTienda())->id, 10);
    run(Database().actualizarSecuencial());
    run(Database().guardarImpresora("EPSON"));
    EXPECT_EQ(secuencialOf(10), "001-001-6");
    EXPECT_EQ(secuencialOf(20), "002-001-5");
    EXPECT_EQ(run(Database().obtenerImpresora()), "EPSON");
    // Store 20 has no printer and an unchanged sequence, which shows that both writes went to
    // store 10 alone.
    EXPECT_FALSE(run(Database().obtenerTiendaPorId(20))->vimpresora);
    EXPECT_EQ(run(Database().obtenerTiendaPorId(20))->secuencial, "002-001-5");
    EXPECT_FALSE(run(Database().obtenerTiendaPorId(30)));
}

TEST_F(DatabaseStoreTest, TheSequenceAdvancesOrFailsWritingNothing) {
    struct Case {
        QString before, after;
    };
    // The last part is read as a number and written back without padding: 0000000041 becomes 42,
    // while "001-001" stays as it is. 99 to 100 shows that the part may grow a digit. Both cases
    // use id 1, so the second replaces the first.
    for (const Case& c : {Case{"001-001-0000000041", "001-001-42"}, Case{"1-1-99", "1-1-100"}}) {
        run(Database().agregarTienda(store(1, c.before)));
        run(Database().actualizarSecuencial());
        EXPECT_EQ(secuencialOf(1), c.after);
    }
    // These have two parts, four parts and none, where three are needed. putRaw places them in the
    // table as they are, and the stored text must be the same after the failure.
    for (const QString bad : {"001-001", "1-2-3-4", ""}) {
        putRaw(store(1, bad));
        EXPECT_THROW(run(Database().actualizarSecuencial()), std::runtime_error) << bad.toStdString();
        EXPECT_EQ(secuencialOf(1), bad);
    }
    // Three parts, but the last is not a number. This fails with a different exception type from a
    // wrong number of parts.
    putRaw(store(1, "001-001-abc"));
    EXPECT_THROW(run(Database().actualizarSecuencial()), std::invalid_argument);
    EXPECT_EQ(secuencialOf(1), "001-001-abc");
}

TEST_F(DatabaseStoreTest, AStaleSaveOfTheStoreNeverBringsTheSequenceBack) {
    run(Database().agregarTienda(store(1, "001-001-1")));
    // The store page and an enrolment each hold a copy read before two documents were issued.
    TiendaModel page = *run(Database().obtenerTiendaPorId(1));
    // Both copies hold 001-001-1, while the two advances below take the stored sequence to
    // 001-001-3.
    TiendaModel enrolment = page;
    run(Database().actualizarSecuencial());
    run(Database().actualizarSecuencial());

    page.razonSocial = "Nuevo nombre";
    run(Database().agregarTienda(page));
    // The stale 1 in the page's copy loses to the stored 3, yet the new name from the same save is
    // kept.
    EXPECT_EQ(secuencialOf(1), "001-001-3");
    EXPECT_EQ(storedRaw(1)->razonSocial, "Nuevo nombre");

    run(Database().actualizarSecuencial());
    enrolment.subscriptionKey = "nueva-llave";
    run(Database().actualizarTienda(enrolment));
    // The sequence went from 3 to 4 before this stale update, which may still be pending, so it is
    // flushed before the row is checked.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_EQ(secuencialOf(1), "001-001-4");
    EXPECT_EQ(run(Database().obtenerTienda())->subscriptionKey, "nueva-llave");

    // A sequence typed further on, or for another branch, is taken as given.
    page.secuencial = "001-001-100";
    // 100 is ahead of the stored 4 in the same 001-001 series, so it is accepted.
    run(Database().agregarTienda(page));
    EXPECT_EQ(secuencialOf(1), "001-001-100");
    // The number drops from 100 to 1, but the series changes to 002-001, so the two are not
    // compared and the lower number stands.
    page.secuencial = "002-001-1";
    run(Database().agregarTienda(page));
    EXPECT_EQ(secuencialOf(1), "002-001-1");
}

TEST_F(DatabaseStoreTest, ThePrinterIsStoredExactlyAsNamed) {
    run(Database().agregarTienda(store(1, "001-001-1")));
    run(Database().guardarImpresora("  EPSON TM-T20  "));
    EXPECT_EQ(run(Database().obtenerImpresora()), "  EPSON TM-T20  ");
    EXPECT_EQ(secuencialOf(1), "001-001-1");
}

TEST_F(DatabaseStoreTest, TheApiKeyAndAdminPasswordAreNeverInClearInTheDatabaseFile) {
    TiendaModel t = store(1, "001-001-1");
    t.subscriptionKey = "SUSCRIPCION-4f1c9a7e;parte-dos";
    t.passwordAdmin = "AdminWeb#2024-zq";
    run(Database().agregarTienda(t));
    // Advancing the sequence and saving the printer each write the store again; the search below
    // covers what those writes leave in the files, not just the first save.
    run(Database().actualizarSecuencial());
    run(Database().guardarImpresora("EPSON"));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });

    const QByteArray bytes = databaseBytes();
    ASSERT_TRUE(bytes.contains("Kestrova S.A."));  // the file is read as it is
    // Searches for the part before the semicolon, so a key left in clear only up to its separator
    // would be found too.
    EXPECT_FALSE(bytes.contains("SUSCRIPCION-4f1c9a7e"));
    EXPECT_FALSE(bytes.contains("AdminWeb#2024-zq"));
    EXPECT_TRUE(MasterKey::isSealed(storedRaw(1)->subscriptionKey));
    EXPECT_TRUE(MasterKey::isSealed(*storedRaw(1)->passwordAdmin));

    const auto back = run(Database().obtenerTienda());
    EXPECT_EQ(back->subscriptionKey, "SUSCRIPCION-4f1c9a7e;parte-dos");
    EXPECT_EQ(back->passwordAdmin, "AdminWeb#2024-zq");
    EXPECT_EQ(back->secuencial, "001-001-2");
    EXPECT_EQ(back->vimpresora, "EPSON");

    // A store not yet enrolled keeps its empty key empty (its own point: number 1 of 001-001 is used).
    run(Database().agregarTienda(store(2, "001-002-1")));
    // An empty key is not sealed, so an empty text still means that there is no key, and an unset
    // password stays unset.
    EXPECT_EQ(storedRaw(2)->subscriptionKey, "");
    EXPECT_FALSE(storedRaw(2)->passwordAdmin);
}

TEST_F(DatabaseStoreTest, SecretsLeftInClearByAnEarlierVersionReadAndAreSealedAtTheNextWrite) {
    TiendaModel legacy = store(1, "001-001-1");
    legacy.subscriptionKey = "llave-antigua";
    legacy.passwordAdmin = "admin-antiguo";
    // putRaw skips the sealing, so the row holds both secrets in clear. Reading them must work
    // without a write having happened first.
    putRaw(legacy);
    EXPECT_EQ(run(Database().obtenerTienda())->subscriptionKey, "llave-antigua");
    EXPECT_EQ(run(Database().obtenerTienda())->passwordAdmin, "admin-antiguo");

    // A write that has nothing to do with the secrets is enough to seal them; it also moves the
    // sequence from 1 to 2.
    run(Database().actualizarSecuencial());
    const TiendaModel raw = *storedRaw(1);
    EXPECT_EQ(raw.secuencial, "001-001-2");
    EXPECT_TRUE(MasterKey::isSealed(raw.subscriptionKey));
    EXPECT_TRUE(MasterKey::isSealed(*raw.passwordAdmin));
    EXPECT_EQ(run(Database().obtenerTienda())->subscriptionKey, "llave-antigua");
    EXPECT_EQ(run(Database().obtenerTienda())->passwordAdmin, "admin-antiguo");
}

TEST_F(DatabaseStoreTest, ASecretSealedByAnotherInstallationReadsAsAbsent) {
    TiendaModel t = store(1, "001-001-1");
    t.subscriptionKey = "llave";
    t.passwordAdmin = "admin";
    run(Database().agregarTienda(t));
    // Taken from the raw row while the first master key is in place, for comparison after the key
    // has changed.
    const QString sealedElsewhere = storedRaw(1)->subscriptionKey;
    // The backup is restored on another machine: another master key.
    QFile::remove(MasterKey::keyFilePath());
    // Goes together with removing the file: the process must also let go of the key it has been
    // using.
    MasterKey::resetForTesting();

    const auto back = run(Database().obtenerTienda());
    ASSERT_TRUE(back);
    // A secret that cannot be unsealed does not make the read fail. The key reads as empty and the
    // password as unset, while the other fields come through.
    EXPECT_EQ(back->subscriptionKey, "");
    EXPECT_FALSE(back->passwordAdmin);
    EXPECT_EQ(back->identificacion, "155-1-2024");
    // Writes that only touch other fields keep the sealed values as they are.
    run(Database().actualizarSecuencial());
    // The row keeps the old sealed value, so the blank seen by readers is not written over it.
    EXPECT_EQ(storedRaw(1)->subscriptionKey, sealedElsewhere);
}

TEST_F(DatabaseStoreTest, PropertiesAbsentFromAStoredStoreReadAsTheirAbsentValues) {
    // Called for its effect: the database has to be open, with its tables in place, before the raw
    // INSERT runs.
    handle();
    // Columns left out of the INSERT have no value of their own, which is how a property absent
    // from an older record looks.
    rawExec("INSERT INTO TiendaModel (id, identificacion) VALUES (1, '155')");
    const auto t = run(Database().obtenerTienda());
    ASSERT_TRUE(t);
    // Qt compares a null QString as equal to an empty one, so this accepts either. The optional
    // fields below must instead stay without a value.
    for (const QString* text :
         {&t->razonSocial, &t->direccion, &t->telefono, &t->digitoVerificador, &t->tipoContribuyente,
          &t->correo, &t->secuencial, &t->coordenadas, &t->ubicacion, &t->subscriptionKey})
        EXPECT_EQ(*text, "");
    EXPECT_FALSE(t->vimpresora);
    EXPECT_FALSE(t->passwordAdmin);
    EXPECT_FALSE(t->anchoPapelMm);
    EXPECT_FALSE(t->tamanoLetraBase);
    EXPECT_FALSE(t->margenIzqMm);
    EXPECT_FALSE(t->isValid());
}

}  // namespace database_store_test
