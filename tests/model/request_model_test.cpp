/*
 * Checks the JSON form of RequestModel in both directions: a filled record against its exact text,
 * then an object that holds only an id.
 */
#include "model/request_model.h"

#include <gtest/gtest.h>

namespace request_model_test {

TEST(RequestModelTest, NewNoteFormHasANullTitleAndTheLocalCreationTime) {
    RequestModel r;
    r.id = 1709647629123;
    r.note = R"({"root":{"children":[]}})";
    r.status = "Draf";
    r.createdAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), Qt::LocalTime);
    // The note is itself JSON but travels as a string, so its quotes come out escaped; the local
    // time carries no zone suffix.
    EXPECT_EQ(r.toJson().dump(),
              R"({"id":1709647629123,"title":null,"note":"{\"root\":{\"children\":[]}}","status":"Draf",)"
              R"("created_at":"2024-03-05T14:07:09.123"})");
    EXPECT_EQ(RequestModel::fromJson(r.toJson()), r);

    const RequestModel bare = RequestModel::fromJson(nlohmann::ordered_json::parse(R"({"id":3})"));
    EXPECT_EQ(bare.id, 3);
    EXPECT_FALSE(bare.title || bare.note || bare.status || bare.createdAt);
    EXPECT_EQ(bare.toJson().dump(), R"({"id":3,"title":null,"note":null,"status":null,"created_at":null})");
}

}  // namespace request_model_test
