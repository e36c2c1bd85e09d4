#pragma once

// Checks a collection's or embedded schema's properties against the table of its record: names in
// index order, stored types, nullability and the stored form of the value read when absent.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/schema.h"

namespace kestrova::test {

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
inline SqlValue storedFalse() {
    return int64_t(1);
}
inline SqlValue storedTrue() {
    return int64_t(2);
}
inline SqlValue epoch() {
    return int64_t(0);
}
inline SqlValue emptyText() {
    return SqlText{QByteArray("")};
}
inline SqlValue emptyList() {
    return SqlText{QByteArray("[]")};
}
inline SqlValue none() {
    return SqlNull{};
}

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
        EXPECT_TRUE(p.absentStored == e.absent);
    }
}

}  // namespace kestrova::test
