/*
 * Checks the schema of RentItemModel and its JSON form, in which the three rental prices are
 * separate whole numbers. One object is written with its optional fields empty, then completed and
 * read back from its own JSON.
 */
#include "model/rent_item_model.h"

#include <gtest/gtest.h>

#include "support/schema_table.h"

namespace rent_item_model_test {

using namespace kestrova::test;

TEST(RentItemModelTest, SchemaMatchesTheCollectionTable) {
    const auto& s = RentItemModel::schema();
    EXPECT_EQ(s.name(), "RentItemModel");
    EXPECT_EQ(s.schemaId(), 312457036859512384);
    EXPECT_FALSE(s.idNullable());
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    // The rows are sorted by name, which puts rentOneMonth before rentOneWeek and rentThreeDay.
    // The JSON below runs from the shortest period to the longest, so neither order can be taken
    // from the other.
    expectProperties(s, {
                            {"code", StoredType::String, false, emptyText()},
                            {"createdAt", StoredType::DateTime, true, minLong()},
                            {"isSynced", StoredType::Bool, false, storedTrue()},
                            {"jumlahBarang", StoredType::Long, false, minLong()},
                            {"name", StoredType::String, false, emptyText()},
                            {"note", StoredType::String, true, none()},
                            {"rentOneMonth", StoredType::Long, false, minLong()},
                            {"rentOneWeek", StoredType::Long, false, minLong()},
                            {"rentThreeDay", StoredType::Long, false, minLong()},
                        });
}

TEST(RentItemModelTest, JsonFormInItsKeyOrderWithoutTheFlag) {
    RentItemModel r;
    r.id = 5;
    r.name = "Taladro";
    r.code = "7501";
    r.jumlahBarang = 2;
    r.rentThreeDay = 10;
    r.rentOneWeek = 20;
    r.rentOneMonth = 60;
    EXPECT_EQ(r.toJson().dump(),
              R"({"id":5,"name":"Taladro","code":"7501","note":null,"jumlahBarang":2,"rentThreeDay":10,)"
              R"("rentOneWeek":20,"rentOneMonth":60,"createdAt":null})");
    r.note = "con brocas";
    // This is the last millisecond of the year. If the time were rounded up to a full second on
    // the way through JSON, the date would move into 2024 and the comparison would fail.
    r.createdAt = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    EXPECT_EQ(RentItemModel::fromJson(r.toJson()), r);
}

}  // namespace rent_item_model_test
