#include "controller/account_signup.h"

#include <gtest/gtest.h>

#include "support/test_env.h"

namespace account_signup_test {

using kestrova::test::run;

// A function-local static, because the plain function given to setAltaDeCuenta has no object of
// its own to record into.
std::vector<std::pair<QString, QString>>& altas() {
    static std::vector<std::pair<QString, QString>> a;
    return a;
}

QCoro::Task<void> anotarAlta(QString correo, QString clave) {
    altas().emplace_back(correo, clave);
    co_return;
}

// What reaches the hosted database's account creation: the address as the local users store theirs,
// and only a password within the cap.
class AccountSignupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        altas().clear();
        setAltaDeCuenta(&anotarAlta);
    }
    void TearDown() override { setAltaDeCuenta({}); }
};

TEST_F(AccountSignupTest, TheAddressIsNormalisedAsTheLocalUsersIsBeforeTheAccountIsMade) {
    const struct {
        const char* what;
        QString typed;
        QString signedUp;
    } casos[] = {
        {"zero-width space", QStringLiteral("ANA@X.EXAMPLE") + QChar(0x200B), "ANA@X.EXAMPLE"},
        {"zero-width joiner inside", QStringLiteral("an") + QChar(0x200D) + "a@x.example", "ana@x.example"},
        {"byte-order mark and blanks", QStringLiteral(" ") + QChar(0xFEFF) + "ana@x.example ",
         "ana@x.example"},
        {"full-width letters", QStringLiteral("ａｎａ@x.example"), "ana@x.example"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        altas().clear();
        const RegistroDeCuenta r = run(registrarCuenta(c.typed, "Clave-segura-1"));
        EXPECT_EQ(r.resultado, RegistroDeCuenta::Resultado::registrada) << r.detalle.toStdString();
        EXPECT_EQ(r.correo, c.signedUp);
        // Stops here on an empty list, since altas()[0] below would read past its end.
        ASSERT_EQ(altas().size(), 1u);
        EXPECT_EQ(altas()[0].first, c.signedUp);
    }
}

TEST_F(AccountSignupTest, WhatIsOverTheCapsIsRefusedBeforeTheServiceIsAsked) {
    // The caps are inclusive: 1023 + 1 = 1,024 characters pass and 1024 + 1 are refused, as 64
    // letters before the @ pass and 65 do not.
    const struct {
        const char* what;
        QString correo;
        QString clave;
        bool taken;
        QString refusal;
    } casos[] = {
        {"a password of 1,048,577 characters", "ana@x.example", QString(1'048'576, u'a') + "1", false,
         "La contraseña admite hasta 1024 caracteres."},
        {"a password of 1,025 characters", "ana@x.example", QString(1024, u'a') + "1", false,
         "La contraseña admite hasta 1024 caracteres."},
        {"a password of 1,024 characters", "ana@x.example", QString(1023, u'a') + "1", true, {}},
        {"a local part of 65 characters", QString(65, u'b') + "@x.example", "Clave-segura-1", false,
         "La parte del correo antes de la @ admite hasta 64 caracteres."},
        {"a local part of 64 characters", QString(64, u'b') + "@x.example", "Clave-segura-1", true, {}},
        {"no address left once the invisible characters go", QString(QChar(0x200B)) + "@x.example",
         "Clave-segura-1", false, "El correo \"@x.example\" no es válido."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        altas().clear();
        const RegistroDeCuenta r = run(registrarCuenta(c.correo, c.clave));
        EXPECT_EQ(r.resultado == RegistroDeCuenta::Resultado::registrada, c.taken);
        EXPECT_EQ(r.detalle, c.refusal);
        // An empty list is the proof that the refusal came before the account creation was called.
        EXPECT_EQ(altas().size(), c.taken ? 1u : 0u);
    }
}

}  // namespace account_signup_test
