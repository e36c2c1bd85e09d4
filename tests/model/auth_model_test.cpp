/*
 * Pins down the stored schema of AuthModel, with its two properties and its link to UsuarioModel,
 * and the values a newly built object starts with.
 */
#include "model/auth_model.h"

#include "model/schema_expectations.h"

namespace auth_model_test {

TEST(AuthModelTest, SchemaIsTheSessionCollectionLinkedToItsUser) {
    expectSchema(AuthModel::schema(), {"AuthModel",
                                       -1943553617406958971,
                                       false,
                                       {
                                           {"createdAt", StoredType::DateTime, false},
                                           {"userLogId", StoredType::Long, true},
                                       },
                                       {},
                                       {{"user", -3715564120415013660, "UsuarioModel"}}});
    const AuthModel fresh;
    EXPECT_EQ(fresh.id, kAutoIncrement);
    EXPECT_FALSE(fresh.user.targetId);
    EXPECT_FALSE(fresh.userLogId);
    // createdAt starts at the time of construction, which the test cannot know exactly, so a gap
    // of up to 5000 ms in either direction is accepted.
    EXPECT_LE(qAbs(fresh.createdAt.msecsTo(QDateTime::currentDateTime())), 5000);
}

}  // namespace auth_model_test
