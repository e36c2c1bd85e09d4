/*
 * Checks the salary arithmetic: the sales figure a bonus is taken from, the bonus itself, and the
 * total of a salary's earning and deduction lines with the checks on a typed amount. Sales are
 * built by documento, lines by a small lambda.
 */
#include "model/salary_rules.h"

#include <gtest/gtest.h>

#include "service/fiscal/estado_documento.h"

namespace salary_rules_test {

using namespace salary_rules;

VentaModel documento(double total, int64_t estado = almacenado(EstadoDocumento::autorizada),
                     std::optional<QString> tipo = std::nullopt) {
    VentaModel v;
    v.precioTotal = total;
    v.estado = estado;
    v.tipoDocumento = std::move(tipo);
    return v;
}

// Each written total cut to whole units; credit notes take back, refused and cancelled count nothing.
TEST(SalaryRulesTest, TheBonusBaseCutsEachDocumentAndLeavesOutRefusedAndCancelledOnes) {
    const std::vector<VentaModel> dia{
        documento(14.24),
        documento(2.50, almacenado(EstadoDocumento::anulacionPorConfirmar)),
        documento(3.10, almacenado(EstadoDocumento::autorizada), VentaModel::kTipoNotaCredito),
        documento(5.00, almacenado(EstadoDocumento::anulada)),
        documento(7.00, almacenado(EstadoDocumento::rechazada)),
    };
    // 14.24 gives 14, 2.50 gives 2 and the 3.10 credit note takes off 3: 14 + 2 - 3 = 13. Cutting
    // only the sum, 13.64, would give 13 as well, so it is the next check that tells the two
    // apart: 0.99 twice gives 0, not 1.
    EXPECT_EQ(salesBase(dia, almacenadoCuentaComoIngreso), 13.0);
    EXPECT_EQ(salesBase({documento(0.99), documento(0.99)}, almacenadoCuentaComoIngreso), 0.0);
    EXPECT_DOUBLE_EQ(salesBonus(123456.0), 1234.56);
}

TEST(SalaryRulesTest, TheTotalIsTheEarningsLessTheDeductionsWhileEveryAmountIsWholeAndFits) {
    const auto lineas = [](std::vector<const char*> amounts) {
        std::vector<ItemSalary> out;
        for (const char* a : amounts) out.push_back(ItemSalary{std::nullopt, std::nullopt, QString(a)});
        return out;
    };
    // 10000 + 500 - 2500 = 8000; the empty amount adds nothing.
    EXPECT_EQ(countTotal(lineas({"10000", "500", ""}), lineas({"2500"})), 8000);
    EXPECT_EQ(countTotal(lineas({"10.000"}), {}), std::nullopt);
    EXPECT_EQ(countTotal(lineas({"999999999999999999", "999999999999999999"}), {}), 1999999999999999998);
    // 19 nines exceed the largest int64_t, 9223372036854775807, so there is no total, whereas the
    // sum above still fits.
    EXPECT_EQ(countTotal(lineas({"9999999999999999999"}), {}), std::nullopt);

    EXPECT_EQ(amountError("10000"), std::nullopt);
    EXPECT_EQ(amountError("5"), kTooShort);
    EXPECT_EQ(amountError("10,000"), kNotWhole);
    EXPECT_EQ(amountError("1234567890123456789"), kTooLong);
}

}  // namespace salary_rules_test
