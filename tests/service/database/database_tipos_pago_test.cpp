/*
 * Checks that payment types written with addTipoPago come back from getTiposPago in the order they
 * were stored, and that the id decides between adding and replacing. A type without an id becomes
 * a new record, while one read back and saved again overwrites its own. The fixture declares the
 * schema of TipoPagoModel alone.
 */
#include <gtest/gtest.h>

#include "support/db_fixture.h"

namespace database_tipos_pago_test {

using kestrova::test::run;

// Leaves the id unset, so each type built here is stored as a new one.
TipoPagoModel tipo(const QString& nombre, const QString& codigo, bool activo = true) {
    TipoPagoModel t;
    t.nombre = nombre;
    t.codigo = codigo;
    t.activo = activo;
    return t;
}

std::vector<QString> names(const std::vector<TipoPagoModel>& ts) {
    std::vector<QString> out;
    for (const auto& t : ts) out.push_back(t.nombre);
    return out;
}

class DatabaseTiposPagoTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&TipoPagoModel::schema()}; }
};

TEST_F(DatabaseTiposPagoTest, TypesAreListedInTheOrderTheyWereStored) {
    EXPECT_TRUE(run(Database().getTiposPago()).empty());
    for (const auto& t : {tipo("Efectivo", "02"), tipo("Tarjeta Crédito", "03"), tipo("Tarjeta Débito", "04"),
                          tipo("QR", "08"), tipo("Transferencia", "08"), tipo("Cheque", "05", false)})
        run(Database().addTipoPago(t));
    const auto listed = run(Database().getTiposPago());
    EXPECT_EQ(names(listed), (std::vector<QString>{"Efectivo", "Tarjeta Crédito", "Tarjeta Débito", "QR",
                                                   "Transferencia", "Cheque"}));
    // Ids must rise strictly along the list; starting at 1 leaves each element with one before it
    // to compare with.
    for (size_t i = 1; i < listed.size(); ++i) EXPECT_GT(*listed[i].id, *listed[i - 1].id);
    // Two types may share a code, and an inactive type is listed like the others.
    EXPECT_EQ(listed[3].codigo, "08");
    EXPECT_EQ(listed[4].codigo, "08");
    EXPECT_FALSE(listed[5].activo);
    EXPECT_TRUE(listed[0].activo);
}

TEST_F(DatabaseTiposPagoTest, ATypeWithAnIdReplacesTheStoredOne) {
    run(Database().addTipoPago(tipo("Efectivo", "02")));
    // Read back to obtain the id given at storing. With it, the next addTipoPago replaces
    // "Efectivo" and the list still has one element.
    TipoPagoModel t = run(Database().getTiposPago()).at(0);
    t.nombre = "Contado";
    run(Database().addTipoPago(t));
    const auto listed = run(Database().getTiposPago());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], t);
}

TEST_F(DatabaseTiposPagoTest, ATypeWhoseTextsWereNeverSetIsRefused) {
    // A QString that was never assigned is null, which Qt tells apart from an empty one. The
    // missing nombre is what gets this type refused, and the missing codigo the next.
    TipoPagoModel sinNombre;
    sinNombre.codigo = "02";
    TipoPagoModel sinCodigo;
    sinCodigo.nombre = "Efectivo";
    EXPECT_THROW(run(Database().addTipoPago(sinNombre)), DatabaseError);
    EXPECT_THROW(run(Database().addTipoPago(sinCodigo)), DatabaseError);
    EXPECT_TRUE(run(Database().getTiposPago()).empty());
    // An empty text that was set is a value.
    run(Database().addTipoPago(tipo("", "")));
    // The literal "" makes an empty QString that is not null, so this type is stored.
    EXPECT_EQ(run(Database().getTiposPago()).size(), 1u);
}

}  // namespace database_tipos_pago_test
