/*
 * Checks the schema of PresenceModel and its JSON form, first with the optional fields empty and
 * then with them filled. The filled object is finally read back from its own JSON and has to equal
 * the one it came from.
 */
#include "model/presence_model.h"

#include <gtest/gtest.h>

#include "enum/absense_enum.h"
#include "support/schema_table.h"

namespace presence_model_test {

using namespace kestrova::test;

TEST(PresenceModelTest, SchemaMatchesTheCollectionTable) {
    const auto& s = PresenceModel::schema();
    EXPECT_EQ(s.name(), "PresenceModel");
    EXPECT_EQ(s.schemaId(), 1286598181216372651);
    EXPECT_FALSE(s.idNullable());
    EXPECT_TRUE(s.indexes().empty());
    EXPECT_TRUE(s.links().empty());
    expectProperties(s, {
                            {"createdAt", StoredType::DateTime, false, epoch()},
                            {"isSynced", StoredType::Bool, false, storedTrue()},
                            {"lat", StoredType::Double, true, none()},
                            {"long", StoredType::Double, true, none()},
                            {"note", StoredType::String, true, none()},
                            {"path", StoredType::String, true, none()},
                            {"status", StoredType::String, false, emptyText()},
                            {"user", StoredType::Long, false, minLong()},
                        });
}

TEST(PresenceModelTest, JsonFormInItsKeyOrderWithoutTheFlag) {
    PresenceModel p;
    p.id = 7;
    p.user = 3;
    // status is kept as a string, so the enum value goes through name(), which gives the "checkin"
    // seen in the text below.
    p.status = name(AbsenseEnum::checkin);
    p.createdAt = QDateTime(QDate(2024, 1, 31), QTime(8, 0, 0, 5), Qt::LocalTime);
    EXPECT_EQ(p.toJson().dump(),
              R"({"id":7,"user":3,"status":"checkin","note":null,"path":null,"long":null,"lat":null,)"
              R"("createdAt":"2024-01-31T08:00:00.005"})");
    p.note = "tarde";
    p.path = "/fotos/1.jpg";
    // The member is called long_ because long is a C++ keyword. The stored property and the JSON
    // key are still "long".
    p.long_ = -79.5;
    p.lat = 8.98;
    EXPECT_EQ(
        p.toJson().dump(),
        R"({"id":7,"user":3,"status":"checkin","note":"tarde","path":"/fotos/1.jpg","long":-79.5,"lat":8.98,)"
        R"("createdAt":"2024-01-31T08:00:00.005"})");
    // This runs after the optional fields are filled, so the coordinates, the note and the path
    // must all survive along with the 5 ms of createdAt.
    EXPECT_EQ(PresenceModel::fromJson(p.toJson()), p);
}

}  // namespace presence_model_test
