// Every back-end client and the enrolment together: whatever they log, at any level and before the
// log writer's masking, holds none of the secrets they handle.

#include "service/backend/api/admin_auth_service.h"
#include "service/backend/api/cliente_sincro.h"
#include "service/backend/api/producto_sincro.h"
#include "service/backend/api/recuperar_clave_service.h"
#include "service/backend/api/sync_service.h"
#include "support/backend_sim_env.h"
#include "utils/id_generator.h"

namespace no_secrets_in_log_test {

using namespace kestrova::test;

// The shop stored below, the enrolment and the recovery all use this one company, so their calls
// meet the same simulator records.
const QString kRuc = QStringLiteral("155-1-2024");

class NoSecretsInLogTest : public BackendTest {};

TEST_F(NoSecretsInLogTest, NoTokenPasswordKeyCodeOrCertificateIsLogged) {
    run(Database().agregarTienda(companyStore(kRuc, QStringLiteral("001-002-1"))));
    const SimConfig& config = sim.config();

    // Enrolment: refused, failed, then done.
    EXPECT_NE(run(SyncService::validateCompany(kRuc, "001", "002", "no-es-la-clave-9271")), "exito");
    // The password of the next call is right, so its "error" comes from the unreadable answer
    // alone. The script is then used up and the same call succeeds.
    sim.script(endpoint::kSynchronize, Behaviour::garbage(), 1);
    EXPECT_EQ(run(SyncService::validateCompany(kRuc, "001", "002", config.adminPassword)), "error");
    EXPECT_EQ(run(SyncService::validateCompany(kRuc, "001", "002", config.adminPassword)), "exito");

    // Recovery with a stale token, and a code that is wrong before the right one.
    run(AdminAuthService::instance().getToken());
    // The token fetched just before is now stale, so the recovery request runs into a 401 and logs
    // in again, passing through the code that handles tokens.
    sim.expireTokens();
    EXPECT_TRUE(run(RecuperarClaveService::instance().solicitarReset(kRuc)));
    const QString code = *sim.recoveryCode(kRuc);
    // One digit too many, so it can never match. It also contains the real code, so the search at
    // the end would find this attempt in the log as well.
    EXPECT_FALSE(run(RecuperarClaveService::instance().confirmarReset(kRuc, code + "0")));
    EXPECT_TRUE(run(RecuperarClaveService::instance().confirmarReset(kRuc, code)));

    // Synchronisation: a stale token, two 401s in a row, a refused record, a failed login.
    sim.expireTokens();
    ClienteModel cliente;
    cliente.id = nextClockId();
    cliente.nombre = QStringLiteral("Ana");
    cliente.identificacion = QStringLiteral("8-1-1");
    cliente.tipoReceptor = QStringLiteral("01");
    run(Database().agregarCliente(cliente));
    EXPECT_EQ(run(ClienteSincro::procesarCliente(cliente)), "sincronizado");
    // Two answers, because the first 401 leads to a new login and a repeat; the second one is
    // final and its message becomes the result.
    sim.script(endpoint::kRegistroCliente, Behaviour::errorStatus(401, {{"message", "Token inválido"}}), 2);
    EXPECT_EQ(run(ClienteSincro::procesarCliente(cliente)), QString::fromUtf8("Token inválido"));
    ProductoModel producto;
    producto.id = nextClockId();
    producto.codigoPrincipal = QStringLiteral("P-1");
    producto.estado = QStringLiteral("ACT");
    run(Database().agregarProducto(producto));
    // The result is not looked at here or in the calls below; they run for what they log.
    sim.script(endpoint::kRegistroProducto, Behaviour::refuse(nullptr, "No"), 1);
    run(ProductoSincro::procesarProducto(producto));
    // Drops the login state so that the next send has to log in and meets the scripted refusal.
    AdminAuthService::resetForTesting();
    sim.script(endpoint::kLogin, Behaviour::refuse(nullptr, "Credenciales inválidas"), 1);
    run(ProductoSincro::procesarProducto(producto));
    run(ClienteSincro::refrescarDesdeApi());

    // The subscription key is split at the semicolon so that either half is found on its own. For
    // the certificate the first 48 Base64 characters, which stand for 36 bytes, are enough to
    // recognise it.
    QStringList secrets = {config.servicePassword,
                           config.serviceSystemCode,
                           config.adminPassword,
                           "no-es-la-clave-9271",
                           config.subscriptionKey.section(u';', 0, 0),
                           config.subscriptionKey.section(u';', 1, 1),
                           config.certificatePassword,
                           QString::fromLatin1(sim.certificate().toBase64().left(48)),
                           code};
    for (const RecordedRequest& request : sim.requests()) {
        // Skips the seven characters of "Bearer " to leave the bare token.
        if (const auto header = request.header("Authorization")) secrets << QString::fromUtf8(header->mid(7));
    }
    // Nine entries are fixed, so twelve means that at least three requests carried a token.
    ASSERT_GE(secrets.size(), 12);  // several tokens were issued

    const QString log = logged.join('\n');
    // The search below would pass on an empty log; lines at all three levels show that ordinary,
    // warning and severe paths were really recorded.
    ASSERT_FALSE(loggedAt("FINE").isEmpty());
    ASSERT_FALSE(loggedAt("WARNING").isEmpty());
    ASSERT_FALSE(loggedAt("SEVERE").isEmpty());
    for (const QString& secret : secrets) {
        // Any text contains the empty string, so an unset secret would be reported below as a
        // leak; this names the true cause.
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(log.contains(secret)) << "logged: " << secret.toStdString();
    }
}

}  // namespace no_secrets_in_log_test
