/*
 * Compares a schema with a table written out in a test, in two forms. expectProperties takes rows
 * whose position is their index; expectSchema takes rows that state their index, also checks the
 * schema's identity and indexes, and converts its rows to the first form to reuse
 * expectProperties. The small functions give the SqlValue to write in the last column, one set for
 * each form.
 */
#pragma once

// Checks a collection's or embedded schema against the table of its record: names in index order,
// stored types, nullability, the stored form of the value read when absent, and the indexes.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/schema.h"

namespace kestrova::test {

// `name` is not owned: the text must outlive the check.
struct ExpectedProperty {
    const char* name;
    StoredType type;
    bool nullable;
    SqlValue absent;
};

// Stored forms of the usual values read when absent.
inline SqlValue minLong() {
    return std::numeric_limits<int64_t>::min();
}
// Booleans are stored as 1 for false and 2 for true, which leaves 0 for a boolean without a value,
// as in absentNoneBool.
inline SqlValue storedFalse() {
    return int64_t(1);
}
inline SqlValue storedTrue() {
    return int64_t(2);
}
inline SqlValue epoch() {
    return int64_t(0);
}
// An empty text is a value of its own here, distinct from the null that none() gives.
inline SqlValue emptyText() {
    return SqlText{QByteArray("")};
}
inline SqlValue emptyList() {
    return SqlText{QByteArray("[]")};
}
inline SqlValue none() {
    return SqlNull{};
}

// The count is asserted first because the loop indexes both sides by the same number. That
// assertion leaves only this function; the caller goes on.
inline void expectProperties(const SchemaInfo& schema, const std::vector<ExpectedProperty>& expected) {
    ASSERT_EQ(schema.propertyCount(), int(expected.size())) << schema.name().toStdString();
    for (int i = 0; i < schema.propertyCount(); ++i) {
        const PropertyInfo& p = schema.propertyAt(i);
        const ExpectedProperty& e = expected[size_t(i)];
        SCOPED_TRACE(schema.name().toStdString() + "." + e.name);
        EXPECT_EQ(p.name, QString(e.name));
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.type, e.type);
        EXPECT_EQ(p.nullable, e.nullable);
        // A failure here does not print the two values; the trace above tells which property it
        // was.
        EXPECT_TRUE(p.absentStored == e.absent);
    }
}

// The index is written out so that expectSchema can report a row that was misplaced in the table
// itself, apart from a schema that differs.
struct PropertyRow {
    int index;
    QString name;
    StoredType type;
    bool nullable;
    SqlValue absentStored;
};

// Stored forms of the usual absent values.
inline SqlValue absentNone() {
    return SqlNull{};
}
inline SqlValue absentLong() {
    return kAutoIncrement;
}  // also a none date-time or integer
inline SqlValue absentText() {
    return SqlText{""};
}
inline SqlValue absentBool(bool v) {
    return int64_t(v ? 2 : 1);
}
inline SqlValue absentNoneBool() {
    return int64_t(0);
}

// Fits only schemas without links or embedded schemas, as it expects both lists to be empty; for
// others, call expectProperties directly.
inline void expectSchema(const SchemaInfo& s, const QString& name, int64_t schemaId, bool idNullable,
                         const std::vector<PropertyRow>& properties, const std::vector<IndexInfo>& indexes) {
    EXPECT_EQ(s.name(), name);
    EXPECT_EQ(s.schemaId(), schemaId);
    EXPECT_EQ(s.idNullable(), idNullable);
    EXPECT_TRUE(s.links().empty());
    EXPECT_TRUE(s.embeddedSchemas().empty());
    // Holds the UTF-8 bytes that the `expected` rows point into, so it has to live until
    // expectProperties returns.
    std::vector<QByteArray> names;
    std::vector<ExpectedProperty> expected;
    for (size_t i = 0; i < properties.size(); ++i) {
        EXPECT_EQ(properties[i].index, int(i)) << "rows out of index order";
        names.push_back(properties[i].name.toUtf8());
    }
    for (size_t i = 0; i < properties.size(); ++i)
        expected.push_back(
            {names[i].constData(), properties[i].type, properties[i].nullable, properties[i].absentStored});
    expectProperties(s, expected);
    ASSERT_EQ(s.indexes().size(), indexes.size());
    // Indexes are compared by position, so the same ones in another order fail.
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
