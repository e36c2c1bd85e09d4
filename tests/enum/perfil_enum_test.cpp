/*
 * Pins the order, texts and toString names of TipoPerfil, and checks that each text parses back to
 * its own value while near misses give none.
 */
#include "enum/perfil_enum.h"

#include <gtest/gtest.h>

namespace perfil_enum_test {

TEST(TipoPerfilTest, TextsNamesAndOrder) {
    const std::vector<TipoPerfil> expected{TipoPerfil::user, TipoPerfil::admin, TipoPerfil::superAdmin};
    EXPECT_EQ(values<TipoPerfil>(), expected);
    // Both arrays follow the order of expected, as the loop pairs them by index.
    const char* textos[] = {"User", "Admin", "Super Admin"};
    const char* names[] = {"TipoPerfil.user", "TipoPerfil.admin", "TipoPerfil.superAdmin"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texto(expected[i]), textos[i]);
        EXPECT_EQ(toString(expected[i]), names[i]);
        EXPECT_EQ(tipoPerfilFromTexto(textos[i]), expected[i]);
    }
}

TEST(TipoPerfilTest, OtherTextsAreNoProfile) {
    // Inner spacing counts too: two blanks in "Super  Admin" are enough to miss.
    for (const char* other : {"user", "ADMIN", "SuperAdmin", "Super  Admin", ""}) {
        EXPECT_EQ(tipoPerfilFromTexto(other), std::nullopt) << other;
    }
}

}  // namespace perfil_enum_test
