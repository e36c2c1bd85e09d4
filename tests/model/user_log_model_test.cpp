/*
 * Checks the stored schema of the login log and the state of a fresh entry, which waits for its id
 * and has no logout time yet.
 */
#include "model/user_log_model.h"

#include "model/schema_expectations.h"

namespace user_log_model_test {

// The link to the user stands apart from the properties, so it takes no property index.
TEST(UserLogModelTest, SchemaIsTheLoginLogCollectionLinkedToItsUser) {
    // Upper-case sorts first: "fechaLogOut" is property 0, "fechaLogin" property 1.
    expectSchema(UserLogModel::schema(), {"UserLogModel",
                                          -5830810823649026845,
                                          false,
                                          {
                                              {"fechaLogOut", StoredType::DateTime, true},
                                              {"fechaLogin", StoredType::DateTime, false},
                                          },
                                          {},
                                          {{"user", -8528034382970608106, "UsuarioModel"}}});
    const UserLogModel fresh;
    EXPECT_EQ(fresh.id, kAutoIncrement);
    EXPECT_FALSE(fresh.fechaLogOut);
}

}  // namespace user_log_model_test
