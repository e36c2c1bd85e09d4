/*
 * Checks that due payments written through Database read back as expected, with run() driving each
 * call to its end before the next one starts. Tests build a record with payment(), alter the
 * fields that matter, store it and compare whole records. An add replaces esSincronizado with the
 * connection state, while an update keeps the value it is given. Raw SQL is used to make SQLite
 * refuse a write and to set up a table with fewer columns.
 */
#include "model/metodo_pago_model.h"

#include "support/back_office_db.h"

namespace database_due_payments_test {

using kestrova::test::run;

// Leaves esSincronizado as the model constructs it, which is true, so a test that needs false has
// to set it.
MetodoPagoModel payment(int64_t id, const char* estado = "dept") {
    MetodoPagoModel m;
    m.id = id;
    m.nombre = QStringLiteral("Proveedor %1").arg(id);
    m.factura = "F-" + QString::number(id);
    m.itemNombre = "Cajas";
    m.itemCantidad = 3;
    m.cantidad = 150;
    m.estado = estado;
    m.nota = "pagar en efectivo";
    m.fechaIngreso = QDateTime(QDate(2024, 2, 1), QTime(9, 30, 0, 250), Qt::LocalTime);
    m.fechaVencimiento = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime);
    m.fechaCreacion = QDateTime(QDate(2024, 2, 1), QTime(9, 31), Qt::LocalTime);
    return m;
}

class DatabaseDuePaymentsTest : public BackOfficeDbTest {};

TEST_F(DatabaseDuePaymentsTest, AddTakesTheOnlineFlagAndListsInIdOrder) {
    EXPECT_TRUE(run(Database().getDuePayments()).empty());
    // Stored first with the higher id, so a list in insertion order would give 300, 100 and fail.
    MetodoPagoModel later = payment(300);
    later.esSincronizado = true;
    run(Database().addDuePayment(later));  // offline
    isDeviceConnected().set(true);
    MetodoPagoModel earlier = payment(100);
    earlier.esSincronizado = false;
    earlier.factura.reset();
    earlier.fechaCreacion.reset();
    run(Database().addDuePayment(earlier));

    const auto all = run(Database().getDuePayments());
    ASSERT_EQ(all.size(), 2u);
    // Both flags went in as the opposite of the connection state: true while offline, false while
    // online. The comparisons hold only if the add replaced them, so 300 reads false and 100 reads
    // true.
    earlier.esSincronizado = true;
    later.esSincronizado = false;
    EXPECT_EQ(all[0], earlier);
    EXPECT_EQ(all[1], later);
}

TEST_F(DatabaseDuePaymentsTest, UpdateAndDeleteHaveCommittedWhenTheyEndAndStoreTheFlagAsGiven) {
    run(Database().addDuePayment(payment(1)));
    run(Database().addDuePayment(payment(1, "paid")));  // the same id: one record, the later one
    MetodoPagoModel fresh = payment(2);  // not stored yet: the update inserts it, flag as built
    run(Database().updateDuePayment(fresh));
    MetodoPagoModel paid = payment(1, "paid");
    paid.esSincronizado = false;
    paid.cantidad = 175;
    run(Database().updateDuePayment(paid));

    auto all = run(Database().getDuePayments());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], paid);
    EXPECT_EQ(all[1], fresh);
    // The device is still offline, so true here shows that the update did not write the connection
    // state.
    EXPECT_TRUE(all[1].esSincronizado);

    run(Database().deleteDuePayment(1));
    run(Database().deleteDuePayment(99));  // nothing to remove
    all = run(Database().getDuePayments());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 2);

    run(Database().duePaymentSync());
    EXPECT_EQ(run(Database().getDuePayments()), all);
}

TEST_F(DatabaseDuePaymentsTest, AnUpdateOrDeletionTheDatabaseRefusesReachesTheCaller) {
    run(Database().addDuePayment(payment(1)));
    // A trigger needs its table to exist, so these follow the add. ABORT undoes the refused
    // statement, which is why the record still reads "dept" at the end.
    rawExec(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON \"MetodoPagoModel\" BEGIN SELECT RAISE(ABORT, "
        "'full'); END;"
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON \"MetodoPagoModel\" BEGIN SELECT RAISE(ABORT, "
        "'full'); END;");
    MetodoPagoModel paid = payment(1, "paid");
    EXPECT_ANY_THROW(run(Database().updateDuePayment(paid)));
    EXPECT_ANY_THROW(run(Database().deleteDuePayment(1)));
    const auto all = run(Database().getDuePayments());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].estado, "dept");
}

TEST_F(DatabaseDuePaymentsTest, ARecordStoredBeforeItsDatesAndFlagExistedReadsTheirDefaults) {
    rawSql(
        "CREATE TABLE \"MetodoPagoModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"nombre\" TEXT);"
        "INSERT INTO \"MetodoPagoModel\" (id, \"nombre\") VALUES (6, 'Sol');");
    const auto old = onStorageNow([](DbHandle& h) { return metodoPagoModels(h).get(6); });
    ASSERT_TRUE(old);
    EXPECT_EQ(old->fechaVencimiento.toMSecsSinceEpoch(), 0);
    // QDateTime values in different time specs can hold the same instant, so the milliseconds
    // alone would not show this.
    EXPECT_EQ(old->fechaVencimiento.timeSpec(), Qt::LocalTime);
    EXPECT_TRUE(old->esSincronizado);
    EXPECT_EQ(old->fechaCreacion, std::nullopt);
    EXPECT_EQ(old->estado, "");
}

}  // namespace database_due_payments_test
