/*
 * Checks the schema of RentModel and its JSON form, including the key order, which differs from
 * the order of the stored properties. The object is first written with note, pinalty and updatedAt
 * empty, then partly completed and read back from its own JSON.
 */
#include "model/rent_model.h"

#include <gtest/gtest.h>

#include "support/schema_table.h"

namespace rent_model_test {

using namespace kestrova::test;

TEST(RentModelTest, SchemaMatchesTheCollectionTable) {
    const auto& s = RentModel::schema();
    EXPECT_EQ(s.name(), "RentModel");
    EXPECT_EQ(s.schemaId(), 4604767406247969898);
    EXPECT_FALSE(s.idNullable());
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    // Among the booleans, isSynced expects true, while identity, paid and picture expect false. A
    // change to one of these defaults has to be made here as well.
    expectProperties(s, {
                            {"amount", StoredType::Long, false, minLong()},
                            {"createdAt", StoredType::DateTime, true, minLong()},
                            {"howManyDay", StoredType::Long, false, minLong()},
                            {"identity", StoredType::Bool, false, storedFalse()},
                            {"isSynced", StoredType::Bool, false, storedTrue()},
                            {"item", StoredType::Long, false, minLong()},
                            {"name", StoredType::String, false, emptyText()},
                            {"note", StoredType::String, true, none()},
                            {"paid", StoredType::Bool, false, storedFalse()},
                            {"picture", StoredType::Bool, false, storedFalse()},
                            {"pinalty", StoredType::Long, true, minLong()},
                            {"rentDate", StoredType::DateTime, false, epoch()},
                            {"updatedAt", StoredType::DateTime, true, minLong()},
                        });
}

TEST(RentModelTest, JsonFormInItsKeyOrderWithoutTheFlag) {
    RentModel r;
    r.id = 9;
    r.name = "Ana";
    r.item = 5;
    r.amount = 20;
    r.identity = true;
    r.howManyDay = 7;
    // The dates fit howManyDay: 1 April at 10:00 plus 7 days is 8 April at 10:00. The test sets
    // all three by hand, and nothing here derives one from another.
    r.rentDate = QDateTime(QDate(2024, 4, 8), QTime(10, 0), Qt::LocalTime);
    r.createdAt = QDateTime(QDate(2024, 4, 1), QTime(10, 0), Qt::LocalTime);
    EXPECT_EQ(r.toJson().dump(),
              R"({"id":9,"name":"Ana","item":5,"note":null,"amount":20,"pinalty":null,"identity":true,)"
              R"("picture":false,"paid":false,"howManyDay":7,"rentDate":"2024-04-08T10:00:00.000",)"
              R"("updatedAt":null,"createdAt":"2024-04-01T10:00:00.000"})");
    r.pinalty = 3;
    r.paid = true;
    r.updatedAt = QDateTime(QDate(2024, 4, 9), QTime(11, 0), Qt::LocalTime);
    // note is still empty, so the round trip covers a null next to the newly filled pinalty and
    // updatedAt.
    EXPECT_EQ(RentModel::fromJson(r.toJson()), r);
}

}  // namespace rent_model_test
