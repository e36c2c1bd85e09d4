/*
 * Checks the user record: its stored schema with the indexes on identification and mail, and its
 * JSON text in both directions.
 */
#include "model/usuario_model.h"

#include <QTimeZone>

#include "model/schema_expectations.h"

namespace usuario_model_test {

TEST(UsuarioModelTest, SchemaIsTheUserCollection) {
    // Both indexes are declared unique, hashed and case sensitive, so two users cannot share an
    // identification, while texts that differ only in case count as different. They are listed in
    // declared order, not by name, unlike the properties.
    expectSchema(UsuarioModel::schema(), {"UsuarioModel",
                                          2482984709579779713,
                                          false,
                                          {
                                              {"correo", StoredType::String, true},
                                              {"esSincronizado", StoredType::Bool, true},
                                              {"estado", StoredType::String, false},
                                              {"fechaCreacion", StoredType::DateTime, false},
                                              {"identificacion", StoredType::String, false},
                                              {"nombre", StoredType::String, false},
                                              {"perfil", StoredType::String, false},
                                              {"telefono", StoredType::String, true},
                                          },
                                          {
                                              {"identificacion", -3330327338442821166, true, true, true},
                                              {"correo", -6928770995677321851, true, true, true},
                                          },
                                          {}});
}

TEST(UsuarioModelTest, JsonKeepsItsKeyOrderAndLeavesOutTheSyncFlag) {
    // Filled by position, so the order of the fields in UsuarioModel matters here. The last value
    // is the sync flag, set so that its absence from the JSON shows.
    UsuarioModel u{1700000000000001,
                   "Ana Pérez",
                   "8-123-456",
                   QString("ana@example.com"),
                   std::nullopt,
                   "Admin",
                   "ACT",
                   QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123), QTimeZone::utc()),
                   true};
    // The time is UTC and so ends in Z; the unset phone keeps its key with null.
    EXPECT_EQ(u.toJson().dump(),
              R"({"id":1700000000000001,"nombre":"Ana Pérez","identificacion":"8-123-456",)"
              R"("correo":"ana@example.com","telefono":null,"perfil":"Admin","estado":"ACT",)"
              R"("fechaCreacion":"2024-03-05T14:07:09.123Z"})");

    UsuarioModel back = UsuarioModel::fromJson(u.toJson());
    // The JSON forms are compared, not the records: the flag was true in u and is none in back.
    EXPECT_EQ(back.toJson(), u.toJson());
    EXPECT_EQ(back.esSincronizado, std::nullopt);
}

}  // namespace usuario_model_test
