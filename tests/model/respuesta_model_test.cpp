/*
 * Checks what RespuestaModel declares as its stored schema, row by row against a table, and what a
 * record holds before it is first stored.
 */
#include "model/respuesta_model.h"

#include <gtest/gtest.h>

namespace respuesta_model_test {

TEST(RespuestaModelSchema, MatchesTheStoredCollection) {
    const auto& s = RespuestaModel::schema();
    EXPECT_EQ(s.name(), "RespuestaModel");
    EXPECT_EQ(s.schemaId(), -2636811032696486767);
    EXPECT_FALSE(s.idNullable());
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    EXPECT_TRUE(s.embeddedSchemas().empty());
    struct Row {
        QString name;
        StoredType type;
        bool nullable;
        SqlValue absentStored;
    };
    // Rows stand in index order, which is the sorted order of the names, so a new property shifts
    // those after it. The last column is the stored form used when the value is absent; for the
    // nullable Long it is kAutoIncrement, not NULL.
    const std::vector<Row> rows = {
        {"errors", StoredType::StringList, true, SqlNull{}},
        {"fecha", StoredType::DateTime, false, int64_t(0)},  // the epoch
        {"idVenta", StoredType::Long, true, kAutoIncrement},
        {"message", StoredType::String, true, SqlNull{}},
        {"statusCode", StoredType::String, true, SqlNull{}},
    };
    // Stops here on a count mismatch, as the loop indexes both sides.
    ASSERT_EQ(s.propertyCount(), int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        SCOPED_TRACE(rows[i].name.toStdString());
        EXPECT_EQ(s.propertyAt(i).index, i);
        EXPECT_EQ(s.propertyAt(i).name, rows[i].name);
        EXPECT_EQ(s.propertyAt(i).type, rows[i].type);
        EXPECT_EQ(s.propertyAt(i).nullable, rows[i].nullable);
        EXPECT_TRUE(s.propertyAt(i).absentStored == rows[i].absentStored);
    }
}

TEST(RespuestaModelSchema, ANewRecordWaitsForTheDatabasesNumber) {
    const RespuestaModel r;
    EXPECT_EQ(r.id, kAutoIncrement);
    EXPECT_FALSE(r.fecha.isValid());
    EXPECT_EQ(r.idVenta, std::nullopt);
    EXPECT_EQ(r.errors, std::nullopt);
}

}  // namespace respuesta_model_test
