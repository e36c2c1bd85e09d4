#pragma once

// Checks a collection schema against its table: name, schema id, id kind, every property (index,
// name, stored type, nullability, stored form of the value read when absent) and every index.

#include <gtest/gtest.h>

#include "model/schema.h"

namespace kestrova::test {

struct PropertyRow {
    int index;
    QString name;
    StoredType type;
    bool nullable;
    SqlValue absentStored;
};

// Stored forms of the usual absent values.
inline SqlValue absentNone() { return SqlNull{}; }
inline SqlValue absentLong() { return kAutoIncrement; }  // also a none date-time or integer
inline SqlValue absentText() { return SqlText{""}; }
inline SqlValue absentBool(bool v) { return int64_t(v ? 2 : 1); }
inline SqlValue absentNoneBool() { return int64_t(0); }

inline void expectSchema(const SchemaInfo& s, const QString& name, int64_t schemaId, bool idNullable,
                         const std::vector<PropertyRow>& properties, const std::vector<IndexInfo>& indexes) {
    EXPECT_EQ(s.name(), name);
    EXPECT_EQ(s.schemaId(), schemaId);
    EXPECT_EQ(s.idNullable(), idNullable);
    EXPECT_TRUE(s.links().empty());
    EXPECT_TRUE(s.embeddedSchemas().empty());
    ASSERT_EQ(s.propertyCount(), int(properties.size()));
    for (const PropertyRow& row : properties) {
        SCOPED_TRACE(row.name.toStdString());
        const PropertyInfo& p = s.propertyAt(row.index);
        EXPECT_EQ(p.index, row.index);
        EXPECT_EQ(p.name, row.name);
        EXPECT_EQ(p.type, row.type);
        EXPECT_EQ(p.nullable, row.nullable);
        EXPECT_TRUE(p.absentStored == row.absentStored);
    }
    ASSERT_EQ(s.indexes().size(), indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i) {
        SCOPED_TRACE(indexes[i].property.toStdString());
        EXPECT_EQ(s.indexes()[i].property, indexes[i].property);
        EXPECT_EQ(s.indexes()[i].indexId, indexes[i].indexId);
        EXPECT_EQ(s.indexes()[i].unique, indexes[i].unique);
        EXPECT_EQ(s.indexes()[i].hash, indexes[i].hash);
        EXPECT_EQ(s.indexes()[i].caseSensitive, indexes[i].caseSensitive);
    }
}

}  // namespace kestrova::test
