/*
 * Checks how saving and deleting due payments affect three things together: the stored records,
 * the controller's list and its selected record. Each row of the table starts from the same stored
 * and selected record 1, saves typed input over it or beside it, and expects the selection to be
 * gone only if the write committed. The selection lives in the shared controller, so the fixture
 * sets it before each test and clears it afterwards.
 */
#include "controller/due_payment_operations.h"

#include "controller/metodo_pago_controller.h"
#include "support/back_office_db.h"

namespace due_payment_operations_test {

using kestrova::test::run;
using Resultado = RecordWrite::Resultado;

const QDateTime kIngreso(QDate(2025, 3, 1), QTime(9, 30));

DuePaymentInput typed(const QString& cantidad) {
    return {"PT Alfa, Tbk", "KLI1", "Bambi", 4, cantidad, "paid", "titip", kIngreso, kIngreso.addDays(3)};
}

MetodoPagoModel unsent() {
    // The id and the old creation date are fixed so that an edit can be seen to keep both.
    MetodoPagoModel m;
    m.id = 1;
    m.nombre = "PT Lama";
    m.estado = "dept";
    m.esSincronizado = false;
    m.fechaCreacion = QDateTime(QDate(2025, 2, 1), QTime(8, 0));
    return m;
}

class DuePaymentOperationsTest : public BackOfficeDbTest {
  protected:
    void SetUp() override {
        BackOfficeDbTest::SetUp();
        duePaymentController().metodoPagoSeleccionado.set(unsent());
    }
    void TearDown() override {
        duePaymentController().metodoPagoSeleccionado.set(std::nullopt);
        BackOfficeDbTest::TearDown();
    }
    static std::vector<MetodoPagoModel> stored() { return run(Database().getDuePayments()); }
};

// A save or deletion that commits leaves nothing selected, so "Add" opens an empty form; one that
// does not keeps the selection and the stored record.
TEST_F(DuePaymentOperationsTest, SavesAndDeletesClearTheSelectionOnlyOnceCommitted) {
    struct Case {
        const char* what;
        std::optional<MetodoPagoModel> edited;  // none: a deletion of record 1
        QString cantidad;
        bool refused;
        Resultado expected;
    };
    // The refused row has to stay last, because the block on writes is not lifted and the deletion
    // after the loop relies on it.
    const Case cases[] = {
        {"a new one", std::nullopt, "1500", false, Resultado::hecho},
        {"the edit of an unsent one", unsent(), "1750", false, Resultado::hecho},
        {"an amount with a separator", unsent(), "1.750", false, Resultado::invalido},
        {"no amount", std::nullopt, "", false, Resultado::invalido},
        {"a refused edit", unsent(), "99", true, Resultado::fallido},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts record 1 back under its own id. After the edit row it holds the typed name, and the
        // later rows expect "PT Lama" again.
        run(Database().addDuePayment(unsent()));
        duePaymentController().metodoPagoSeleccionado.set(unsent());
        if (c.refused) refuseWrites("MetodoPagoModel");
        // A row without an edited record saves a new one.
        const RecordWrite outcome = run(saveDuePayment(c.edited, typed(c.cantidad)));
        EXPECT_EQ(outcome.resultado, c.expected);
        const bool done = c.expected == Resultado::hecho;
        EXPECT_EQ(duePaymentController().metodoPagoSeleccionado.value().has_value(), !done);
        if (c.refused) {
            EXPECT_TRUE(outcome.detalle.contains("disk full")) << outcome.detalle.toStdString();
        }
        const std::vector<MetodoPagoModel> all = stored();
        // A new record makes two, an edit stays at one, and a save that did not commit leaves
        // record 1 alone.
        ASSERT_EQ(all.size(), done && !c.edited ? 2u : 1u);
        // The controller's list must follow the table without a refresh from the test.
        EXPECT_EQ(run(duePaymentController().metodosPago.result()).size(), all.size());
        if (!done) {
            EXPECT_EQ(all[0].nombre, "PT Lama");
            continue;
        }
        const MetodoPagoModel& m = all.back();
        // The comma typed in "PT Alfa, Tbk" is stored as a space, which with the space already
        // there gives two.
        EXPECT_EQ(m.nombre, "PT Alfa  Tbk");
        // "1750" is stored as 1750, while "1.750" is turned down as invalid and never read as
        // either 1750 or 1.75.
        EXPECT_EQ(m.cantidad, c.cantidad.toLongLong());
        EXPECT_EQ(m.estado, "paid");
        EXPECT_EQ(m.itemCantidad, 4);
        EXPECT_EQ(m.fechaVencimiento, kIngreso.addDays(3));
        EXPECT_FALSE(m.esSincronizado);
        if (c.edited) {
            EXPECT_EQ(m.id, 1);
            EXPECT_EQ(m.fechaCreacion, unsent().fechaCreacion);
        } else {
            EXPECT_GT(m.id, 1);
            // Removes the added record directly in storage, so the next row starts from record 1
            // alone and its counts hold.
            onStorageNow(
                [id = m.id](DbHandle& h) { h.writeTxnSync([&] { metodoPagoModels(h).remove(id); }); });
        }
    }
    // Still refused: the deletion fails and keeps the record selected.
    EXPECT_EQ(run(deleteDuePayment(1)).resultado, Resultado::fallido);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_TRUE(duePaymentController().metodoPagoSeleccionado.value().has_value());
}

TEST_F(DuePaymentOperationsTest, ADeletionRemovesTheRecordAndTheSelection) {
    run(Database().addDuePayment(unsent()));
    EXPECT_EQ(run(deleteDuePayment(1)).resultado, Resultado::hecho);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(run(duePaymentController().metodosPago.result()).empty());
    EXPECT_FALSE(duePaymentController().metodoPagoSeleccionado.value().has_value());
}

}  // namespace due_payment_operations_test
