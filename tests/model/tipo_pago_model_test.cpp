/*
 * Checks the payment type record against its database table: schema, JSON text, and the values
 * read from a row that holds nothing but an id. The fixture is told to work with this one
 * collection.
 */
#include "model/tipo_pago_model.h"

#include <sqlite3.h>

#include "support/db_fixture.h"
#include "support/schema_table.h"

namespace tipo_pago_model_test {

using namespace kestrova::test;

class TipoPagoModelTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&TipoPagoModel::schema()}; }
};

TEST_F(TipoPagoModelTest, SchemaMatchesItsTable) {
    expectSchema(TipoPagoModel::schema(), "TipoPagoModel", 1288595701487375876, /*idNullable*/ true,
                 {
                     {0, "activo", StoredType::Bool, false, absentBool(false)},
                     {1, "codigo", StoredType::String, false, absentText()},
                     {2, "nombre", StoredType::String, false, absentText()},
                 },
                 {});
    // Valid indexes are 0 to 2, so 3 must throw rather than return something.
    EXPECT_THROW(TipoPagoModel::schema().propertyAt(3), DatabaseError);
}

TEST_F(TipoPagoModelTest, JsonFormKeepsItsKeyOrder) {
    TipoPagoModel t;
    t.nombre = "Tarjeta Crédito";
    t.codigo = "03";
    t.activo = true;
    // An id not yet given is written as null, not left out.
    EXPECT_EQ(t.toJson().dump(), R"({"id":null,"nombre":"Tarjeta Crédito","codigo":"03","activo":true})");
    t.id = 2;
    t.activo = false;
    EXPECT_EQ(t.toJson().dump(), R"({"id":2,"nombre":"Tarjeta Crédito","codigo":"03","activo":false})");
}

TEST_F(TipoPagoModelTest, ObjectLackingItsPropertiesReadsFalseAndEmptyTexts) {
    // The open database has to be let go before its files are removed; the table is then created
    // by hand with only the id column, so that activo, nombre and codigo have to come from their
    // absent values.
    Database::resetForTesting();
    removeDatabaseFiles();
    QDir().mkpath(Database::documentsFolder());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databaseFile()).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE \"TipoPagoModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT);"
                           "INSERT INTO \"TipoPagoModel\" (id) VALUES (3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the record layer opens the same file.
    sqlite3_close(db);
    const auto old = onStorageNow([](DbHandle& h) { return tipoPagoModels(h).get(3); });
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->activo);
    EXPECT_EQ(old->nombre, "");
    EXPECT_FALSE(old->nombre.isNull());
    EXPECT_EQ(old->codigo, "");
}

}  // namespace tipo_pago_model_test
