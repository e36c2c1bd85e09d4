/*
 * Checks ProductoModel in its schema, its JSON form and its storage. Two helper functions build
 * the objects the tests start from, one with all fields set and one with few. A product read from
 * the database is copied by writing it to JSON and reading it back, and this path decides which
 * fields survive, which return to their defaults and which inputs are refused. The last test reads
 * a row from an older table with raw SQL behind it and shows that such a row cannot be copied this
 * way.
 */
#include "model/producto_model.h"

#include <sqlite3.h>

#include <cmath>

#include "support/db_fixture.h"
#include "support/schema_table.h"

namespace producto_model_test {

using namespace kestrova::test;

// Sets all the optional fields and turns esSincronizado to false, against its default of true, so
// that a field lost in a copy shows up in a comparison.
ProductoModel arroz() {
    ProductoModel p;
    p.id = 1709640000000000;
    p.descripcion = "Arroz 5 lb";
    p.codigoPrincipal = "750-001";
    p.codigoAuxiliar = QString("AUX");
    p.cantidadProducto = 12;
    p.medida = QString("Unidad");
    p.precioUnitario = 3.25;
    p.descuentoUnitario = 0.5;
    p.fechaCreacion = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    p.esSincronizado = false;
    p.estado = "ACT";
    p.cantidad = 1;
    p.itbms = 0.07;
    p.kardex = true;
    p.codigoCPBS = QString("5010");
    p.idCPBS = 77;
    return p;
}

// Leaves the id unset, so that storing the object assigns one. kardex is given a value because
// fromJson refuses a null there, even though the schema allows it.
ProductoModel sinOpcionales() {
    ProductoModel p;
    p.descripcion = "Caja";
    p.codigoPrincipal = "C-9";
    p.precioUnitario = 1;
    p.estado = "DES";
    p.kardex = false;
    return p;
}

class ProductoModelTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ProductoModel::schema()}; }
};

TEST_F(ProductoModelTest, SchemaMatchesItsTable) {
    // The two prices are doubles that may not be null. They have no default for a missing column,
    // so they read as NaN, while the nullable itbms reads as none.
    expectSchema(ProductoModel::schema(), "ProductoModel", -8283790178398363742, /*idNullable*/ true,
                 {
                     {0, "cantidad", StoredType::Long, false, absentLong()},
                     {1, "cantidadProducto", StoredType::Long, false, absentLong()},
                     {2, "codigoAuxiliar", StoredType::String, true, absentNone()},
                     {3, "codigoCPBS", StoredType::String, true, absentNone()},
                     {4, "codigoPrincipal", StoredType::String, false, absentText()},
                     {5, "descripcion", StoredType::String, false, absentText()},
                     {6, "descuentoUnitario", StoredType::Double, false, absentNone()},  // NaN
                     {7, "esSincronizado", StoredType::Bool, false, absentBool(true)},
                     {8, "estado", StoredType::String, false, absentText()},
                     {9, "fechaCreacion", StoredType::DateTime, true, absentLong()},
                     {10, "idCPBS", StoredType::Long, true, absentLong()},
                     {11, "itbms", StoredType::Double, true, absentNone()},
                     {12, "kardex", StoredType::Bool, true, absentNoneBool()},
                     {13, "medida", StoredType::String, true, absentNone()},
                     {14, "precioUnitario", StoredType::Double, false, absentNone()},  // NaN
                 },
                 {IndexInfo{"codigoPrincipal", 4758620022346715222, /*unique*/ true, /*hash*/ true,
                            /*caseSensitive*/ true},
                  IndexInfo{"cantidadProducto", -2871946631520489310, /*unique*/ false, /*hash*/ false,
                            /*caseSensitive*/ true}});
    // The error is caught by hand because its message is checked too. The indexes end at 14, so 15
    // is the first unknown one.
    try {
        ProductoModel::schema().propertyAt(15);
        FAIL() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "Unknown property with id 15");
    }
}

TEST_F(ProductoModelTest, JsonFormKeepsItsKeyOrderAndLeavesOutTheSyncFlag) {
    EXPECT_EQ(
        arroz().toJson().dump(),
        R"({"id":1709640000000000,"descripcion":"Arroz 5 lb","codigoPrincipal":"750-001",)"
        R"("codigoAuxiliar":"AUX","cantidadProducto":12,"medida":"Unidad","precioUnitario":3.25,)"
        R"("descuentoUnitario":0.5,"fechaCreacion":"2024-03-05T14:07:09.123","estado":"ACT","cantidad":1,)"
        R"("itbms":0.07,"kardex":true,"codigoCPBS":"5010","idCPBS":77})");
    ProductoModel p = sinOpcionales();
    // Clearing kardex makes its null visible. The other optional fields show two kinds of default:
    // codigoAuxiliar and medida are empty text and itbms is 0.0, while fechaCreacion, codigoCPBS
    // and idCPBS are none and come out as null.
    p.kardex.reset();
    EXPECT_EQ(
        p.toJson().dump(),
        R"({"id":null,"descripcion":"Caja","codigoPrincipal":"C-9","codigoAuxiliar":"","cantidadProducto":0,)"
        R"("medida":"","precioUnitario":1.0,"descuentoUnitario":0.0,"fechaCreacion":null,"estado":"DES",)"
        R"("cantidad":1,"itbms":0.0,"kardex":null,"codigoCPBS":null,"idCPBS":null})");
}

TEST_F(ProductoModelTest, CartCopyOfAStoredProduct) {
    ProductoModel stored = sinOpcionales();
    stored.esSincronizado = false;
    stored.fechaCreacion = QDateTime::fromMSecsSinceEpoch(1709647629123);
    const ProductoModel read = onStorageNow([&](DbHandle& h) {
        // put writes the new id into stored, which is captured by reference, so the next line can
        // look the product up by it.
        h.writeTxnSync([&] { productoModels(h).put(stored); });
        return *productoModels(h).get(*stored.id);
    });

    const ProductoModel copy = ProductoModel::fromJson(read.toJson());
    EXPECT_EQ(copy.id, stored.id);
    EXPECT_EQ(copy.itbms, std::optional<double>(0.0));
    EXPECT_EQ(copy.codigoAuxiliar, std::optional<QString>(""));
    EXPECT_EQ(copy.medida, std::optional<QString>(""));
    // The stored product has the flag at false, but the JSON does not carry it, so the copy starts
    // with the default of true.
    EXPECT_TRUE(copy.esSincronizado);
    EXPECT_EQ(copy.fechaCreacion, read.fechaCreacion);
    // The value ends in 123 ms, so a loss of the milliseconds, in storage or in the JSON text,
    // would show here.
    EXPECT_EQ(copy.fechaCreacion->toMSecsSinceEpoch(), 1709647629123);

    // Everything else survives the copy unchanged.
    ProductoModel full = arroz();
    // The copy always comes back with the flag at true, so the source must have it too before the
    // two can be equal.
    full.esSincronizado = true;
    EXPECT_EQ(ProductoModel::fromJson(full.toJson()), full);
}

TEST_F(ProductoModelTest, FromJsonReadsLenientNumbersAndRefusesWrongKinds) {
    const ordered_json base = arroz().toJson();

    ordered_json lenient = base;
    lenient["precioUnitario"] = 3;  // any number
    // A missing key and a null both give none for these fields. The constructor's defaults do not
    // return: codigoAuxiliar becomes none and not the empty text it has in a new object.
    lenient.erase("codigoAuxiliar");
    lenient["medida"] = nullptr;
    lenient.erase("idCPBS");
    lenient["itbms"] = nullptr;
    lenient["fechaCreacion"] = nullptr;
    const ProductoModel p = ProductoModel::fromJson(lenient);
    EXPECT_EQ(p.precioUnitario, 3.0);
    EXPECT_EQ(p.codigoAuxiliar, std::nullopt);
    EXPECT_EQ(p.medida, std::nullopt);
    EXPECT_EQ(p.idCPBS, std::nullopt);
    EXPECT_EQ(p.itbms, std::nullopt);
    EXPECT_EQ(p.fechaCreacion, std::nullopt);

    // No value is converted from one kind to another: "12" is not taken as a number, 5010 is not
    // taken as text and 1.5 is not cut to 1. kardex must be present and not null, although the
    // model can hold none.
    const struct {
        const char* key;
        ordered_json value;  // a discarded value removes the key
    } refused[] = {
        {"kardex", nullptr},  {"kardex", ordered_json(ordered_json::value_t::discarded)},
        {"cantidad", 1.5},    {"cantidadProducto", "12"},
        {"descripcion", 5},   {"estado", ordered_json(ordered_json::value_t::discarded)},
        {"id", "1"},          {"precioUnitario", "3.25"},
        {"codigoCPBS", 5010},
    };
    for (const auto& c : refused) {
        // Each case changes a fresh copy of the valid form, so one key at a time is wrong and an
        // earlier case cannot cause the exception.
        ordered_json j = base;
        if (c.value.is_discarded())
            j.erase(c.key);
        else
            j[c.key] = c.value;
        EXPECT_THROW(ProductoModel::fromJson(j), ordered_json::exception) << c.key << " " << c.value.dump();
    }
}

TEST_F(ProductoModelTest, ObjectStoredBeforeItsPropertiesExistedReadsTheirAbsentValues) {
    // The fixture's files are removed first, so that the table created below has just the two
    // columns of an older database and no newer table stands in its way.
    Database::resetForTesting();
    removeDatabaseFiles();
    QDir().mkpath(Database::documentsFolder());
    rawExec(databaseFile(),
            "CREATE TABLE \"ProductoModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"codigoPrincipal\" TEXT);"
            "INSERT INTO \"ProductoModel\" (id, \"codigoPrincipal\") VALUES (4, 'viejo');");
    const auto old = onStorageNow([](DbHandle& h) { return productoModels(h).get(4); });
    ASSERT_TRUE(old);
    EXPECT_EQ(old->codigoPrincipal, "viejo");
    EXPECT_TRUE(old->esSincronizado);  // the constructor's default
    EXPECT_TRUE(run(Database().obtenerProductosNoSincronizados()).empty());
    // NaN is not equal to itself, so these two need isnan and cannot be compared with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(old->precioUnitario));
    EXPECT_TRUE(std::isnan(old->descuentoUnitario));
    // A missing whole number is represented by the smallest 64-bit value. cantidad and
    // cantidadProducto may not be null and show it as it is, while the nullable fechaCreacion and
    // idCPBS turn it into none.
    EXPECT_EQ(old->cantidad, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(old->cantidadProducto, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(old->descripcion, "");
    EXPECT_EQ(old->estado, "");
    EXPECT_EQ(old->codigoAuxiliar, std::nullopt);
    EXPECT_EQ(old->fechaCreacion, std::nullopt);
    EXPECT_EQ(old->itbms, std::nullopt);
    EXPECT_EQ(old->kardex, std::nullopt);
    EXPECT_EQ(old->idCPBS, std::nullopt);
    // No cart copy can be made of it: its price and kardex are missing.
    EXPECT_THROW(ProductoModel::fromJson(old->toJson()), ordered_json::exception);
}

}  // namespace producto_model_test
