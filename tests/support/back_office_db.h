#pragma once

// A fresh local database with the application's own collections, the online flag back to false
// after each test, and raw SQL for rows written under an older layout.

#include <sqlite3.h>

#include "model/collections.h"
#include "model/gasto_model.h"
#include "model/metodo_pago_model.h"
#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "support/db_fixture.h"
#include "utils/online_flag.h"

// From now on every insert, update and delete on `table` fails with `reason`, as a full disk would.
inline void refuseWrites(const QString& table, const QString& reason = QStringLiteral("disk full")) {
    for (const char* when : {"INSERT", "UPDATE", "DELETE"})
        rawExec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON \"%2\" "
                               "BEGIN SELECT RAISE(ABORT, '%3'); END;")
                    .arg(QString::fromLatin1(when), table, reason));
}

// The back-office records that a write is tried on: an expense, a due payment, an item for rent and
// its rental, each stored under the id given.
namespace back_office {

struct Ids {
    int64_t expense, duePayment, item, rent;
};

inline RentItemModel tenda(int64_t id) {
    RentItemModel i;
    i.id = id;
    i.name = "Tenda";
    i.rentThreeDay = 30000;
    i.rentOneWeek = 80000;
    i.rentOneMonth = 1200000;
    i.createdAt = QDateTime::currentDateTime();
    return i;
}

inline RentModel rental(int64_t id, int64_t item) {
    RentModel r;
    r.id = id;
    r.name = "Budi";
    r.item = item;
    r.howManyDay = 3;
    r.createdAt = QDateTime::currentDateTime();
    r.rentDate = r.createdAt->addDays(3);
    return r;
}

inline void store(const Ids& ids) {
    GastoModel gasto;
    gasto.id = ids.expense;
    gasto.titulo = "Bensin";
    gasto.cantidad = 5;
    gasto.hechoEn = QDateTime::currentDateTime();
    kestrova::test::run(Database().addExpenses(gasto));
    MetodoPagoModel pago;
    pago.id = ids.duePayment;
    pago.nombre = "Budi";
    pago.itemNombre = "Beras";
    pago.cantidad = 5000;
    pago.fechaCreacion = QDateTime::currentDateTime();
    kestrova::test::run(Database().addDuePayment(pago));
    kestrova::test::run(Database().addRentItem(tenda(ids.item)));
    kestrova::test::run(Database().addRent(rental(ids.rent, ids.item)));
}

}  // namespace back_office

class BackOfficeDbTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void TearDown() override {
        isDeviceConnected().set(false);
        DbFixture::TearDown();
    }

    // Runs SQL on the database file with the shared handle closed; the next operation reopens it.
    static void rawSql(const char* sql) {
        Database::resetForTesting();
        QDir().mkpath(Database::documentsFolder());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }
};
