/*
 * Checks that the shared due-payment controller lists stored payments only when asked again: a
 * payment added to the database stays out of the result until refresh() re-runs the query.
 */
#include "controller/metodo_pago_controller.h"

#include "support/back_office_db.h"

namespace metodo_pago_controller_test {

using kestrova::test::run;

class MetodoPagoControllerTest : public BackOfficeDbTest {};

TEST_F(MetodoPagoControllerTest, ListsEveryDuePaymentOnRefreshAndStartsWithNoneSelected) {
    MetodoPagoController& c = duePaymentController();
    // Comparing the addresses shows that the accessor hands out one shared instance, not a new one
    // per call.
    EXPECT_EQ(&c, &duePaymentController());
    EXPECT_EQ(c.metodoPagoSeleccionado.value(), std::nullopt);
    EXPECT_TRUE(run(c.metodosPago.result()).empty());

    MetodoPagoModel m;
    m.id = 3;
    m.nombre = "Sol";
    m.estado = "dept";
    run(Database().addDuePayment(m));
    EXPECT_TRUE(
        run(c.metodosPago.result()).empty());  // reads nothing it could watch: only a refresh re-runs it
    c.metodosPago.refresh();
    const auto shown = run(c.metodosPago.result());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].nombre, "Sol");
}

}  // namespace metodo_pago_controller_test
