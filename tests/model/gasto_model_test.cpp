/*
 * Checks the schema of GastoModel, its JSON text and the way back from JSON to an object. The
 * round trip reuses the object whose text was just checked, and the last test feeds in forms that
 * must be refused.
 */
#include "model/gasto_model.h"

#include <gtest/gtest.h>

#include "support/schema_table.h"

namespace gasto_model_test {

using namespace kestrova::test;

TEST(GastoModelTest, SchemaMatchesTheCollectionTable) {
    const auto& s = GastoModel::schema();
    EXPECT_EQ(s.name(), "GastoModel");
    EXPECT_EQ(s.schemaId(), -1802705677968523957);
    EXPECT_FALSE(s.idNullable());
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    expectProperties(s, {
                            {"cantidad", StoredType::Long, false, minLong()},
                            {"esSincronizado", StoredType::Bool, false, storedTrue()},
                            {"hechoEn", StoredType::DateTime, true, minLong()},
                            {"nota", StoredType::String, true, none()},
                            {"titulo", StoredType::String, false, emptyText()},
                        });
}

TEST(GastoModelTest, JsonFormInItsKeyOrderWithoutTheFlag) {
    GastoModel g;
    g.id = 1709647629123456;
    g.titulo = "Luz";
    g.cantidad = 45;
    g.hechoEn = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    g.esSincronizado = false;
    EXPECT_EQ(
        g.toJson().dump(),
        R"({"id":1709647629123456,"titulo":"Luz","nota":null,"cantidad":45,"hechoEn":"2024-03-05T14:07:09.123"})");
    // Filling nota and clearing hechoEn swaps which of the two is null, so both optional fields
    // are seen with and without a value.
    g.nota = "recibo 12";
    g.hechoEn.reset();
    EXPECT_EQ(g.toJson().dump(),
              R"({"id":1709647629123456,"titulo":"Luz","nota":"recibo 12","cantidad":45,"hechoEn":null})");

    GastoModel back = GastoModel::fromJson(g.toJson());
    EXPECT_TRUE(back.esSincronizado);  // not part of the form: the constructor's default
    // g holds false here, so the flag is put back by hand before the two objects are compared as a
    // whole.
    back.esSincronizado = false;
    EXPECT_EQ(back, g);
}

TEST(GastoModelTest, FromJsonRefusesAWholeNumberThatIsNot) {
    // 1.5 has to be refused and not cut to 1, since cantidad holds whole numbers.
    EXPECT_THROW(GastoModel::fromJson(ordered_json::parse(R"({"id":1,"titulo":"x","cantidad":1.5})")),
                 std::invalid_argument);
    // titulo is missing here and is not optional. The test accepts an exception of whatever type.
    EXPECT_ANY_THROW(GastoModel::fromJson(ordered_json::parse(R"({"id":1,"cantidad":1})")));
}

}  // namespace gasto_model_test
