/*
 * Pins the order, stored texts and toString names of TipoEstado, and checks that its parser
 * accepts the stored texts alone.
 */
#include "enum/estado_enum.h"

#include <gtest/gtest.h>

namespace estado_enum_test {

TEST(TipoEstadoTest, TextsNamesAndOrder) {
    EXPECT_EQ(values<TipoEstado>(), (std::vector<TipoEstado>{TipoEstado::act, TipoEstado::des}));
    EXPECT_EQ(texto(TipoEstado::act), "ACT");
    EXPECT_EQ(texto(TipoEstado::des), "DES");
    EXPECT_EQ(toString(TipoEstado::act), "TipoEstado.act");
    EXPECT_EQ(toString(TipoEstado::des), "TipoEstado.des");
}

TEST(TipoEstadoTest, ParsesStoredTextExactly) {
    EXPECT_EQ(tipoEstadoFromTexto("ACT"), TipoEstado::act);
    EXPECT_EQ(tipoEstadoFromTexto("DES"), TipoEstado::des);
    // The parser neither folds case nor trims: "act" and " ACT" both give nullopt.
    for (const char* other : {"act", "Des", " ACT", "", "TipoEstado.act"}) {
        EXPECT_EQ(tipoEstadoFromTexto(other), std::nullopt) << other;
    }
}

}  // namespace estado_enum_test
