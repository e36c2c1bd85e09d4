/*
 * Declares plain expectation structs and expectSchema, which walks a SchemaInfo beside them and
 * reports differences through GoogleTest. Tests fill an ExpectedSchema with nested braces, so the
 * order of the struct fields is part of how it is used: moving one changes the meaning of the
 * callers' tables.
 */
#pragma once

// A collection's schema as a table, compared in one go with what the record declares.

#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "utils/json_text.h"

#include "model/schema.h"

struct ExpectedSchemaProperty {
    QString name;
    StoredType type;
    bool nullable;
};

struct ExpectedSchemaIndex {
    QString property;
    int64_t indexId;
    bool unique;
    bool hash;
    bool caseSensitive;
};

struct ExpectedSchemaLink {
    QString name;
    int64_t linkId;
    QString target;
};

struct ExpectedSchema {
    QString name;
    int64_t schemaId;
    bool idNullable;
    std::vector<ExpectedSchemaProperty> properties;  // in index order
    std::vector<ExpectedSchemaIndex> indexes;
    std::vector<ExpectedSchemaLink> links;
};

// Compares by position: properties, indexes and links must come in the declared order. The counts
// are asserted before each loop because the loops index both sides; a mismatch leaves this
// function but not the calling test. Absent values, embedded schemas and the columns an index
// carries are not compared here.
inline void expectSchema(const SchemaInfo& s, const ExpectedSchema& e) {
    SCOPED_TRACE(e.name.toStdString());
    EXPECT_EQ(s.name(), e.name);
    EXPECT_EQ(s.schemaId(), e.schemaId);
    EXPECT_EQ(s.idNullable(), e.idNullable);
    ASSERT_EQ(s.propertyCount(), int(e.properties.size()));
    for (int i = 0; i < s.propertyCount(); ++i) {
        const PropertyInfo& p = s.propertyAt(i);
        SCOPED_TRACE(p.name.toStdString());
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.name, e.properties[i].name);
        EXPECT_EQ(p.type, e.properties[i].type);
        EXPECT_EQ(p.nullable, e.properties[i].nullable);
    }
    ASSERT_EQ(s.indexes().size(), e.indexes.size());
    for (size_t i = 0; i < e.indexes.size(); ++i) {
        const IndexInfo& x = s.indexes()[i];
        EXPECT_EQ(x.property, e.indexes[i].property);
        EXPECT_EQ(x.indexId, e.indexes[i].indexId);
        EXPECT_EQ(x.unique, e.indexes[i].unique);
        EXPECT_EQ(x.hash, e.indexes[i].hash);
        EXPECT_EQ(x.caseSensitive, e.indexes[i].caseSensitive);
    }
    ASSERT_EQ(s.links().size(), e.links.size());
    for (size_t i = 0; i < e.links.size(); ++i) {
        EXPECT_EQ(s.links()[i].name, e.links[i].name);
        EXPECT_EQ(s.links()[i].linkId, e.links[i].linkId);
        EXPECT_EQ(s.links()[i].targetName, e.links[i].target);
    }
}
