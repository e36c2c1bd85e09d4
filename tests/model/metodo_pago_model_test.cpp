/*
 * Checks the schema of MetodoPagoModel, then writes an object to JSON and reads it back. The same
 * object serves both steps: its text is compared first with some fields empty, and two of them are
 * filled before the round trip.
 */
#include "model/metodo_pago_model.h"

#include <gtest/gtest.h>

#include "support/schema_table.h"

namespace metodo_pago_model_test {

using namespace kestrova::test;

TEST(MetodoPagoModelTest, SchemaMatchesTheCollectionTable) {
    const auto& s = MetodoPagoModel::schema();
    EXPECT_EQ(s.name(), "MetodoPagoModel");
    EXPECT_EQ(s.schemaId(), -3428341120686136794);
    EXPECT_FALSE(s.idNullable());
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    // The two dates that may not be null, fechaIngreso and fechaVencimiento, expect epoch(), while
    // the nullable fechaCreacion expects minLong(). Making a date nullable therefore also changes
    // the value expected here.
    expectProperties(s, {
                            {"cantidad", StoredType::Long, false, minLong()},
                            {"esSincronizado", StoredType::Bool, false, storedTrue()},
                            {"estado", StoredType::String, false, emptyText()},
                            {"factura", StoredType::String, true, none()},
                            {"fechaCreacion", StoredType::DateTime, true, minLong()},
                            {"fechaIngreso", StoredType::DateTime, false, epoch()},
                            {"fechaVencimiento", StoredType::DateTime, false, epoch()},
                            {"itemCantidad", StoredType::Long, false, minLong()},
                            {"itemNombre", StoredType::String, true, none()},
                            {"nombre", StoredType::String, false, emptyText()},
                            {"nota", StoredType::String, true, none()},
                        });
}

TEST(MetodoPagoModelTest, JsonFormInItsKeyOrderWithoutTheFlag) {
    MetodoPagoModel m;
    m.id = 11;
    m.nombre = "Distribuidora Sol";
    m.itemNombre = "Cajas";
    m.itemCantidad = 4;
    m.cantidad = 120;
    m.estado = "dept";
    // The seconds and milliseconds are left at zero but still appear in the text, as 09:30:00.000.
    // That text carries no zone offset, so the round trip only works if it is read as local time
    // again.
    m.fechaIngreso = QDateTime(QDate(2024, 2, 1), QTime(9, 30), Qt::LocalTime);
    m.fechaVencimiento = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime);
    EXPECT_EQ(m.toJson().dump(),
              R"({"id":11,"nombre":"Distribuidora Sol","factura":null,"itemNombre":"Cajas","itemCantidad":4,)"
              R"("cantidad":120,"estado":"dept","nota":null,"fechaIngreso":"2024-02-01T09:30:00.000",)"
              R"("fechaVencimiento":"2024-03-01T00:00:00.000","fechaCreacion":null})");
    m.factura = "F-001";
    m.fechaCreacion = QDateTime(QDate(2024, 2, 1), QTime(9, 31), Qt::LocalTime);
    // nota is still unset, so the comparison covers a null as well. The sync flag was not touched
    // and needs no adjustment, although the JSON leaves it out.
    EXPECT_EQ(MetodoPagoModel::fromJson(m.toJson()), m);
}

}  // namespace metodo_pago_model_test
