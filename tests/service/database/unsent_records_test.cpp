/*
 * Stores sales, customers and products that still wait to be sent, then reads them back page by
 * page through unsent_records. A page is asked for with the last id already seen and a row count,
 * so the id of one page's last row is the starting point of the next. The sale stored as already
 * sent must not appear on a page.
 */
#include "service/database/unsent_records.h"

#include <gtest/gtest.h>

#include "support/offline_records_fixture.h"

namespace unsent_records_test {

using kestrova::test::run;

class UnsentRecordsTest : public kestrova::test::OfflineRecordsFixture {};

TEST_F(UnsentRecordsTest, APageStartsPastTheGivenIdAndHoldsAtMostTheCountAsked) {
    addVenta("a", true);
    addVenta("enviada", false);
    addVenta("b", true);
    addVenta("c", true);
    addCliente("Ana");
    addCliente("Beto");
    addProducto("Pan");
    const std::vector<VentaModel> all = run(Database().obtenerVentasNoSincronizadas());
    ASSERT_EQ(all.size(), 3u);
    const auto names = [](const std::vector<VentaModel>& ventas) {
        QStringList out;
        for (const VentaModel& v : ventas) out << v.informacion.value_or("");
        return out;
    };
    // The starting ids are read from the stored rows, not assumed. After a's id the page begins at
    // b, which shows that the given id is itself excluded; after c's id nothing is left.
    const struct {
        int64_t after;
        int count;
        QStringList expected;
    } cases[] = {
        {0, 100, {"a", "b", "c"}}, {0, 2, {"a", "b"}},  {*all[0].id, 100, {"b", "c"}},
        {*all[1].id, 1, {"c"}},    {*all[2].id, 5, {}}, {0, 0, {"a"}},  // at least one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.after << " " << c.count);
        EXPECT_EQ(names(run(unsent_records::ventas(c.after, c.count))), c.expected);
    }
    const std::vector<ClienteModel> clientes = run(unsent_records::clientes(0, 1));
    ASSERT_EQ(clientes.size(), 1u);
    EXPECT_EQ(clientes[0].nombre, "Ana");
    const std::vector<ClienteModel> despues = run(unsent_records::clientes(*clientes[0].id, 5));
    ASSERT_EQ(despues.size(), 1u);
    EXPECT_EQ(despues[0].nombre, "Beto");
    EXPECT_EQ(run(unsent_records::productos(0, 5)).size(), 1u);
}

}  // namespace unsent_records_test
