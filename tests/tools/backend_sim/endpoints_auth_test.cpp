/*
 * Checks login, token expiry, password recovery and company enrolment on the simulator, and the
 * PKCS#12 file that enrolment hands out. Tests of the main fixture run against one fixed company
 * number, while OpenEnrolmentTest keeps the default configuration, where a number that was not
 * configured can enrol. Passwords and keys are read from sim.config() and not written as literals.
 * Recovery follows a fixed order: log in, ask for a reset, then confirm with the code that the
 * simulator made for it.
 */
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "backend_sim/test_certificate.h"
#include "tools/backend_sim/sim_http.h"

namespace endpoints_auth_test {

using namespace kestrova::test;
using kestrova::sim::Behaviour;
using kestrova::sim::SimConfig;
namespace endpoint = kestrova::sim::endpoint;

// Opens a PKCS#12 file with its password; true when both the key and the certificate come out.
bool opens(const QByteArray& p12, const QString& password) {
    // d2i_PKCS12 moves the pointer it is given past the bytes it read, so it gets this local one.
    const auto* data = reinterpret_cast<const unsigned char*>(p12.constData());
    PKCS12* file = d2i_PKCS12(nullptr, &data, p12.size());
    // Null means the bytes are not a PKCS#12 structure at all, whatever the password.
    if (!file) return false;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // A wrong password makes the parse fail. Both outputs are tested too, since a file can parse
    // well and still lack a key or a certificate.
    const bool ok =
        PKCS12_parse(file, password.toUtf8().constData(), &key, &cert, nullptr) == 1 && key && cert;
    // The caller owns what the parse returned. After a failure the pointers are null, which these
    // functions accept, so one path frees everything.
    EVP_PKEY_free(key);
    X509_free(cert);
    PKCS12_free(file);
    return ok;
}

// Starts from the generated secrets and fixes only the company number, so that tests can write it
// in their targets and bodies.
SimConfig companyConfig() {
    SimConfig config = SimConfig::withRandomSecrets();
    config.companyRuc = QStringLiteral("155-1-2024");
    return config;
}

class AuthEndpointsTest : public SimulatorTest {
  protected:
    AuthEndpointsTest() : SimulatorTest(companyConfig()) {}

    // A valid enrolment uses the tax number both as user name and as password; only the
    // administrator's password is a secret.
    Json enrolment(const char* ruc, const QString& adminPassword) {
        return {{"username", ruc},
                {"password", ruc},
                {"passwordAdmin", adminPassword.toStdString()},
                {"ptoEmision", "002"},
                {"sucursal", "001"}};
    }
    HttpAnswer getWithToken(QByteArray target, const QString& token) {
        return call({"GET",
                     std::move(target),
                     {{"Accept", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}}});
    }
};

TEST_F(AuthEndpointsTest, LoginWithTheServiceAccount) {
    const QString token = login();
    EXPECT_FALSE(token.isEmpty());
    // A second login, written out in full to read the raw answer; its token must differ from the
    // first one.
    const Json body =
        postJson("/auth/login", {{"username", sim.config().serviceUser.toStdString()},
                                 {"password", sim.config().servicePassword.toStdString()},
                                 {"codigoSistema", sim.config().serviceSystemCode.toStdString()}})
            .json();
    EXPECT_EQ(body["tokenType"], "Bearer");
    EXPECT_NE(body["accessToken"], token.toStdString());  // each login gets its own token

    struct Case {
        const char* name;
        Json body;
        int status;
    };
    // 401 is for a complete body with a wrong password; a missing field or a body that is not an
    // object gives 400 instead.
    const Case cases[] = {
        {"wrong password",
         {{"username", sim.config().serviceUser.toStdString()},
          {"password", "x"},
          {"codigoSistema", sim.config().serviceSystemCode.toStdString()}},
         401},
        {"missing system code",
         {{"username", sim.config().serviceUser.toStdString()},
          {"password", sim.config().servicePassword.toStdString()}},
         400},
        {"not an object", Json::array(), 400},
    };
    for (const Case& c : cases) EXPECT_EQ(postJson("/auth/login", c.body).status, c.status) << c.name;
}

TEST_F(AuthEndpointsTest, AdministrationNeedsAGoodTokenAndTokensGoStaleOnDemand) {
    const QByteArray listing =
        "/auth/admin/clientes/155-1-2024?page=0&size=100&sort=fechaRegistro,desc&todos=true";
    const HttpAnswer none = call({"GET", listing});
    EXPECT_EQ(none.status, 401);
    EXPECT_EQ(none.json()["message"], "Falta el token de acceso.");

    const QString token = login();
    EXPECT_EQ(getWithToken(listing, token).status, 200);

    // Makes the token already handed out stale without waiting. It gets 401 with a message
    // different from that of a missing token, and a new login works again at once.
    sim.expireTokens();
    const HttpAnswer stale = getWithToken(listing, token);
    EXPECT_EQ(stale.status, 401);
    EXPECT_EQ(stale.json()["message"], "El token de acceso no es válido o expiró.");
    EXPECT_EQ(getWithToken(listing, login()).status, 200);
}

TEST_F(AuthEndpointsTest, PasswordRecoveryForTheCompany) {
    const QString token = login();
    // A number unknown to the simulator is no HTTP error here: the body is the bare JSON value
    // false.
    EXPECT_EQ(getWithToken("/auth/get-reset/8-123-456", token).body,
              "false");  // neither configured nor enrolled

    // Asking for the reset is what creates the code, so it has to come before recoveryCode().
    EXPECT_EQ(getWithToken("/auth/get-reset/155-1-2024", token).body, "true");
    const auto code = sim.recoveryCode(QStringLiteral("155-1-2024"));
    // Fatal, as the code is dereferenced from here on.
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size(), 6);
    const QByteArray confirm = "/auth/confirm-reset/155-1-2024/";
    // The wrong code is chosen to differ from the real one: "000000", or "111111" if the real one
    // happens to be "000000". A wrong attempt does not use the code up, since the right one still
    // works on the next line.
    EXPECT_EQ(getWithToken(confirm + (*code == u"000000" ? "111111" : "000000"), token).body, "false");
    EXPECT_EQ(getWithToken(confirm + code->toUtf8(), token).body, "true");
    EXPECT_EQ(getWithToken(confirm + code->toUtf8(), token).body, "false");  // used up
    // Without a token the answer is 401, not "false", so the token is checked before the code.
    EXPECT_EQ(call({"GET", confirm + code->toUtf8()}).status, 401);
}

TEST_F(AuthEndpointsTest, EnrolmentHandsOutTheCompanyKeyAndCertificate) {
    const HttpAnswer answer =
        postJson("/auth/synchronize", enrolment("155-1-2024", sim.config().adminPassword));
    ASSERT_EQ(answer.status, 200);
    const Json body = answer.json();
    // Refused enrolments also come with status 200, so the absence of observacion is what marks a
    // success.
    EXPECT_FALSE(body.contains("observacion"));
    const Json& empresa = body["empresa"];
    for (const char* key : {"correoPrincipal", "digitoVerificador", "direccion", "razonSocialempresa",
                            "telefonoPrincipal", "subscriptionKey", "codigoSeguridadQr"}) {
        EXPECT_TRUE(empresa[key].is_string()) << key;
    }
    EXPECT_EQ(empresa["subscriptionKey"], sim.config().subscriptionKey.toStdString());
    EXPECT_EQ(empresa["tipoContribuyente"], 2);
    EXPECT_EQ(empresa["ubicacionGeografica"]["nombre"], "PANAMÁ-PANAMÁ-BELLA VISTA");
    EXPECT_EQ(empresa["ubicacionGeografica"]["secuencial"], "8-8-7");
    EXPECT_TRUE(body["coordenadas"].is_string());
    // The file travels as Base64 text inside the JSON and must decode to exactly the bytes of
    // sim.certificate().
    const QByteArray p12 = QByteArray::fromBase64(
        QByteArray::fromStdString(body["certificado"]["archivoCertificado"].get<std::string>()));
    const QString password = QString::fromStdString(body["certificado"]["clave"].get<std::string>());
    EXPECT_EQ(p12, sim.certificate());
    EXPECT_TRUE(opens(p12, password));
    // One extra character must lock the file, which shows that the password sent along is really
    // needed.
    EXPECT_FALSE(opens(p12, password + u'x'));
}

TEST_F(AuthEndpointsTest, EnrolmentRefusals) {
    const QString admin = sim.config().adminPassword;
    struct Case {
        const char* name;
        Json body;
        const char* observacion;
    };
    Json wrongPassword = enrolment("155-1-2024", admin);
    // Breaks the rule that the password equals the tax number, while the administrator's password
    // stays right.
    wrongPassword["password"] = "otra";
    Json noBranch = enrolment("155-1-2024", admin);
    // A branch made only of a space counts as not given.
    noBranch["sucursal"] = " ";
    // Each case breaks one thing only. The unknown company, for instance, has a matching password
    // and the right administrator's password, so just its number can be refused.
    const Case cases[] = {
        {"wrong admin password", enrolment("155-1-2024", admin + u'x'),
         "La contraseña de administrador no es correcta."},
        {"unknown company", enrolment("8-123-456", admin),
         "La empresa con RUC 8-123-456 no está registrada."},
        {"password not the tax number", wrongPassword, "Usuario o contraseña incorrectos."},
        {"no branch", noBranch, "Debe indicar la sucursal y el punto de emisión."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpAnswer answer = postJson("/auth/synchronize", c.body);
        EXPECT_EQ(answer.status, 200);
        // The whole body is compared, so a refusal must not carry any company data beside its
        // reason.
        EXPECT_EQ(answer.json(), Json({{"observacion", c.observacion}}));
    }
    // Fields that are absent altogether give 400, unlike a blank branch, which is refused with 200
    // and a reason.
    EXPECT_EQ(postJson("/auth/synchronize", {{"username", "155-1-2024"}}).status, 400);
    // The enrolment sent next is valid, so its refusal can come only from the script, whose second
    // argument is returned as observacion.
    sim.script(endpoint::kSynchronize, Behaviour::refuse(nullptr, QStringLiteral("Empresa suspendida")));
    EXPECT_EQ(postJson("/auth/synchronize", enrolment("155-1-2024", admin)).json(),
              Json({{"observacion", "Empresa suspendida"}}));
}

class OpenEnrolmentTest : public SimulatorTest {};

TEST_F(OpenEnrolmentTest, AnyTaxNumberEnrolsAndAnEncodedOneStaysOneSegment) {
    const Json body = {{"username", "8-NT-1/2 3"},
                       {"password", "8-NT-1/2 3"},
                       {"passwordAdmin", sim.config().adminPassword.toStdString()},
                       {"ptoEmision", "002"},
                       {"sucursal", "001"}};
    ASSERT_TRUE(postJson("/auth/synchronize", body).json().contains("empresa"));
    // The slash in the number travels as %2F and the space as %20. The path has to be split before
    // it is decoded, or "8-NT-1" and "2 3" would become two segments and match no enrolled number.
    const HttpAnswer answer =
        call({"GET", "/auth/get-reset/8-NT-1%2F2%203", {{"Authorization", "Bearer " + login().toUtf8()}}});
    EXPECT_EQ(answer.body, "true");
    // The code is filed under the decoded number, the same text that was enrolled.
    EXPECT_TRUE(sim.recoveryCode(QStringLiteral("8-NT-1/2 3")));
}

TEST(TestCertificateTest, OpensWithItsPasswordInBothEncryptions) {
    // Runs the same checks for both encryptions; the flag is printed on failure to tell which one
    // broke.
    for (const bool legacy : {false, true}) {
        const QByteArray p12 =
            kestrova::sim::makeTestPkcs12(QStringLiteral("EMPRESA Ñ"), QStringLiteral("clave"), legacy);
        EXPECT_TRUE(opens(p12, QStringLiteral("clave"))) << legacy;
        EXPECT_FALSE(opens(p12, QStringLiteral("otra"))) << legacy;
    }
}

}  // namespace endpoints_auth_test
