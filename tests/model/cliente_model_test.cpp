/*
 * Checks ClienteModel from three sides: its schema and indexes, the JSON text it writes, and the
 * values it gives to columns a stored row does not have. The first two tests work on objects in
 * memory. The last one discards the database files and writes an older table with raw SQL, then
 * reads it through the model's own collection, so the absent values listed in the schema table are
 * also seen in a real read.
 */
#include "model/cliente_model.h"

#include <sqlite3.h>

#include "support/db_fixture.h"
#include "support/schema_table.h"

namespace cliente_model_test {

using namespace kestrova::test;

// DbFixture learns through this override which schema the tests use. The vector holds a pointer to
// the object that schema() returns by reference, not a copy, so that object has to outlive the
// vector.
class ClienteModelTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ClienteModel::schema()}; }
};

TEST_F(ClienteModelTest, SchemaMatchesItsTable) {
    // Each row gives the index, the name, the type, whether it may be null and the value that
    // stands in for a missing column. The nullable date and number share absentLong(), and the
    // last test shows that they read as none.
    expectSchema(ClienteModel::schema(), "ClienteModel", -8935630899739365906, /*idNullable*/ true,
                 {
                     {0, "correo", StoredType::String, true, absentNone()},
                     {1, "direccion", StoredType::String, true, absentNone()},
                     {2, "dv", StoredType::String, true, absentNone()},
                     {3, "esSincronizado", StoredType::Bool, false, absentBool(true)},
                     {4, "estado", StoredType::String, false, absentText()},
                     {5, "fechaCreacion", StoredType::DateTime, true, absentLong()},
                     {6, "idUbicacionGeografica", StoredType::Long, true, absentLong()},
                     {7, "identificacion", StoredType::String, false, absentText()},
                     {8, "nombre", StoredType::String, false, absentText()},
                     {9, "pais", StoredType::String, true, absentNone()},
                     {10, "telefono", StoredType::String, true, absentNone()},
                     {11, "tipoContribuyente", StoredType::String, true, absentNone()},
                     {12, "tipoReceptor", StoredType::String, false, absentText()},
                     {13, "ubicacionSecuencial", StoredType::String, true, absentNone()},
                 },
                 {
                     IndexInfo{"nombre", -8239814765453414572, /*unique*/ false, /*hash*/ true,
                               /*caseSensitive*/ false},
                     IndexInfo{"identificacion", -3330327338442821166, /*unique*/ true, /*hash*/ true,
                               /*caseSensitive*/ true},
                 });
    // The indexes above run from 0 to 13, so 14 is the first one past the end and must throw
    // instead of returning a property.
    EXPECT_THROW(ClienteModel::schema().propertyAt(14), DatabaseError);
}

TEST_F(ClienteModelTest, JsonFormKeepsItsKeyOrderAndLeavesOutTheSyncFlag) {
    ClienteModel c;
    c.id = 1709640000000001;
    c.nombre = "José Núñez";
    c.telefono = QString("6000-0000");
    c.identificacion = "8-123-456";
    c.estado = "ACT";
    // The last QTime argument is 5 milliseconds, which has to be padded to three digits, as .005,
    // in the expected text.
    c.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(9, 0, 0, 5));
    c.esSincronizado = false;
    c.correo = QString("jose@example.com");
    c.tipoReceptor = "01";
    c.tipoContribuyente = QString("1");
    c.ubicacionSecuencial = QString("Panamá-Panamá-Bella Vista / 8-8-7");
    c.pais = QString("PA");
    c.dv = QString("45");
    c.idUbicacionGeografica = 812;
    EXPECT_EQ(
        c.toJson().dump(),
        R"({"id":1709640000000001,"nombre":"José Núñez","telefono":"6000-0000","identificacion":"8-123-456",)"
        R"("direccion":null,"estado":"ACT","fechaCreacion":"2024-03-05T09:00:00.005",)"
        R"("correo":"jose@example.com","tipoReceptor":"01","tipoContribuyente":"1",)"
        R"("ubicacionSecuencial":"Panamá-Panamá-Bella Vista / 8-8-7","pais":"PA","dv":"45",)"
        R"("idUbicacionGeografica":812})");
    // An unset id and the empty optional fields are written as null, never left out, while nombre,
    // identificacion, estado and tipoReceptor are plain strings and come out as empty text.
    EXPECT_EQ(ClienteModel{}.toJson().dump(),
              R"({"id":null,"nombre":"","telefono":null,"identificacion":"","direccion":null,"estado":"",)"
              R"("fechaCreacion":null,"correo":null,"tipoReceptor":"","tipoContribuyente":null,)"
              R"("ubicacionSecuencial":null,"pais":null,"dv":null,"idUbicacionGeografica":null})");
}

TEST_F(ClienteModelTest, ObjectStoredBeforeItsPropertiesExistedReadsTheirAbsentValues) {
    // The old files must be gone before the raw SQL runs, because CREATE TABLE fails if a table of
    // that name already exists.
    Database::resetForTesting();
    removeDatabaseFiles();
    QDir().mkpath(Database::documentsFolder());
    rawExec(databaseFile(),
            "CREATE TABLE \"ClienteModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"identificacion\" TEXT);"
            "INSERT INTO \"ClienteModel\" (id, \"identificacion\") VALUES (7, '8-1-1');");
    // Row 7 has only an id and an identificacion, so the other thirteen properties have to be
    // filled in by the read.
    const auto old = onStorageNow([](DbHandle& h) { return clienteModels(h).get(7); });
    ASSERT_TRUE(old);
    EXPECT_EQ(old->identificacion, "8-1-1");
    EXPECT_TRUE(old->esSincronizado);  // the constructor's default
    EXPECT_TRUE(run(Database().obtenerClientesNoSincronizados()).empty());
    EXPECT_EQ(old->tipoReceptor, "");
    EXPECT_EQ(old->nombre, "");
    EXPECT_EQ(old->correo, std::nullopt);
    EXPECT_EQ(old->fechaCreacion, std::nullopt);
    EXPECT_EQ(old->idUbicacionGeografica, std::nullopt);
}

}  // namespace cliente_model_test
