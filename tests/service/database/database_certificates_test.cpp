/*
 * Checks how FirmaModel records are created, updated, listed and chosen: the list comes in id
 * order and the record in use is the one with the highest id. Two tests reset the database and
 * work on its file with sqlite3 directly, one to make inserts fail and one to imitate a file with
 * fewer columns. The next Database call then has to cope with the file as it was left.
 */
#include <sqlite3.h>

#include <QDir>
#include <QTimeZone>

#include "model/firma_model.h"
#include "support/db_fixture.h"

namespace database_certificates_test {

using kestrova::test::run;

FirmaModel firma(int64_t id, const QString& code) {
    FirmaModel f;
    f.id = id;
    f.certificado = "MIIK" + code;
    f.code = code;
    f.estado = "act";
    return f;
}

std::vector<int64_t> ids(const std::vector<FirmaModel>& all) {
    std::vector<int64_t> out;
    for (const auto& f : all) out.push_back(f.id);
    return out;
}

class DatabaseCertificatesTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&FirmaModel::schema()}; }
};

TEST_F(DatabaseCertificatesTest, EmptyCollectionHasNoRecordInUse) {
    EXPECT_EQ(run(Database().obtenerFirma()), std::nullopt);
    EXPECT_TRUE(run(Database().listarFirmas()).empty());
}

TEST_F(DatabaseCertificatesTest, TheRecordInUseHasTheHighestId) {
    // Stored out of order on purpose: the last one written is 5, so neither the list nor the
    // record in use can pass by following insertion order.
    for (int64_t id : {9, 3, 5}) run(Database().crearFirma(firma(id, QString::number(id))));
    EXPECT_EQ(ids(run(Database().listarFirmas())), (std::vector<int64_t>{3, 5, 9}));
    const auto inUse = run(Database().obtenerFirma());
    ASSERT_TRUE(inUse);
    EXPECT_EQ(inUse->id, 9);
    EXPECT_EQ(inUse->code, QString("9"));
}

TEST_F(DatabaseCertificatesTest, WritesAreCommittedWhenTheyComplete) {
    run(Database().crearFirma(firma(4, "a")));
    // A new record is numbered by the database's counter.
    run(Database().crearFirma(firma(kAutoIncrement, "b")));
    auto stored = run(Database().obtenerFirma());
    ASSERT_TRUE(stored);
    // The explicit id 4 moved the counter on, so the new record gets 5 and, being the highest,
    // becomes the one in use.
    EXPECT_EQ(stored->id, 5);
    EXPECT_EQ(stored->code, QString("b"));

    stored->code = "c";
    stored->usuarioId = 801;
    run(Database().actualizarFirma(*stored));
    // The update keeps id 5 and adds no row.
    EXPECT_EQ(ids(run(Database().listarFirmas())), (std::vector<int64_t>{4, 5}));
    const auto updated = run(Database().obtenerFirma());
    EXPECT_EQ(updated->code, QString("c"));
    EXPECT_EQ(updated->usuarioId, 801);
    EXPECT_EQ(updated->fechaCreacion, stored->fechaCreacion);
}

TEST_F(DatabaseCertificatesTest, AWriteThatFailsReachesTheCaller) {
    run(Database().crearFirma(firma(1, "a")));
    Database::resetForTesting();
    // A trigger makes the database refuse every insert.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
    // RAISE(ABORT) in a BEFORE INSERT trigger undoes the statement and returns an error to the
    // writer. Reads are not affected, so the list can still be checked afterwards.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON \"FirmaModel\" "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_ANY_THROW(run(Database().crearFirma(firma(2, "b"))));
    EXPECT_EQ(ids(run(Database().listarFirmas())), (std::vector<int64_t>{1}));
}

TEST_F(DatabaseCertificatesTest, OlderRecordsReadTheirAbsentValues) {
    Database::resetForTesting();
    // The old file has to go first, or CREATE TABLE below would meet the table that is already
    // there.
    removeDatabaseFiles();
    // sqlite3_open creates a missing file but not a missing folder.
    QDir().mkpath(Database::documentsFolder());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
    // The table has just the id and certificado; the other fields of the model have no column to
    // read from.
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE TABLE \"FirmaModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"certificado\" TEXT);"
                  "INSERT INTO \"FirmaModel\" (id, \"certificado\") VALUES (7, 'MIIK');",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const auto old = run(Database().obtenerFirma());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->id, 7);
    EXPECT_EQ(old->certificado, QString("MIIK"));
    // A missing creation date reads as the epoch in local time, not as the current time, while
    // missing optional fields read as nullopt.
    EXPECT_EQ(old->fechaCreacion.toMSecsSinceEpoch(), 0);
    EXPECT_EQ(old->fechaCreacion.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(old->usuarioId, std::nullopt);
    EXPECT_EQ(old->code, std::nullopt);
    EXPECT_FALSE(old->isValid());
}

}  // namespace database_certificates_test
