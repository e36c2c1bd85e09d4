/*
 * Holds ClaveUsuarioModel to its stored schema, with three properties and a link to UsuarioModel,
 * and to the state of a new object before anything is set.
 */
#include "model/clave_usuario_model.h"

#include "model/schema_expectations.h"

namespace clave_usuario_model_test {

TEST(ClaveUsuarioModelTest, SchemaIsThePasswordCollectionLinkedToItsUser) {
    expectSchema(ClaveUsuarioModel::schema(), {"ClaveUsuarioModel",
                                               -2527444341285950511,
                                               false,
                                               {
                                                   {"claveIngreso", StoredType::String, false},
                                                   {"fechaCreacion", StoredType::DateTime, false},
                                                   {"fechaModificacion", StoredType::DateTime, true},
                                               },
                                               {},
                                               {{"user", -5728573110822917382, "UsuarioModel"}}});
    const ClaveUsuarioModel fresh;
    EXPECT_EQ(fresh.id, kAutoIncrement);
    EXPECT_FALSE(fresh.user.targetId);
    // fechaModificacion is the one nullable property in the schema above, so it can start out
    // empty. The other date, fechaCreacion, must hold a value in each stored object.
    EXPECT_FALSE(fresh.fechaModificacion);
}

}  // namespace clave_usuario_model_test
