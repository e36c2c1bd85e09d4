// A new shop's first day, through the real router, the simulator and the real signer: the settings
// the run command writes (sandbox profile, a service account drawn at random, no signer setting),
// the store's enrolment, then a sale while the service cannot be reached, signed locally on the
// build's own Java runtime and checked by an independent verifier.

#include <QProcess>
#include <QSettings>

#include "model/venta_model.h"
#include "pages/selling/sandbox_fixture.h"
#include "routes/app_routes.h"
#include "service/fiscal/estado_documento.h"

namespace sandbox_walk_test {

using namespace std::chrono_literals;
using kestrova::test::run;
using kestrova::test::spinUntil;

// The value of KEY=VALUE lines of a file.
QHash<QString, QString> sandboxWalkEnvFile(const QString& path) {
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype at = line.indexOf('=');
        if (at > 0) values.insert(QString::fromUtf8(line.left(at)), QString::fromUtf8(line.mid(at + 1)));
    }
    return values;
}

class SandboxWalkTest : public selling_test::SandboxFixture {
  protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        BackendTimeouts::current().invoice = 3s;
        // The folder of build/kestrova: the application finds its signer beside it.
        DocumentIssuer::options().signer = SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)};
    }

    QTemporaryDir home;
};

TEST_F(SandboxWalkTest, RunCommandSettingsEnrolmentAndAnOfflineSaleSignedLocally) {
    // The run command's own settings, written by its own script.
    const QString settings = home.path() + "/config/Kestrova/kestrova/kestrova.ini";
    const QString secrets = home.path() + "/config/Kestrova/kestrova/sandbox-simulator.env";
    ASSERT_EQ(QProcess::execute("bash", {QStringLiteral(KESTROVA_SOURCE_DIR) + "/scripts/sandbox-settings.sh",
                                         settings, secrets}),
              0);
    InstallationSettings::reloadForTesting(settings);
    const InstallationSettings& installed = InstallationSettings::instance();
    ASSERT_TRUE(installed.isSandbox());
    EXPECT_FALSE(installed.signerRuntimeDir().has_value());
    EXPECT_EQ(QFile::permissions(settings) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The simulator as the run command starts it: the file's service account, the secrets beside it;
    // the company's certificate has an accented password.
    const QHash<QString, QString> env = sandboxWalkEnvFile(secrets);
    kestrova::sim::SimConfig config = kestrova::sim::SimConfig::withRandomSecrets();
    config.serviceUser = installed.serviceUser().value_or(QString());
    config.servicePassword = installed.servicePassword().value_or(QString());
    config.serviceSystemCode = installed.serviceSystemCode().value_or(QString());
    config.subscriptionKey = env.value("KESTROVA_SIM_API_KEY");
    config.adminPassword = env.value("KESTROVA_SIM_ADMIN_PASSWORD");
    ASSERT_FALSE(config.serviceUser.isEmpty() || config.adminPassword.isEmpty());
    config.certificatePassword = QString::fromUtf8("contraseña");
    config.certificateP12 =
        kestrova::test::makePkcs12(kestrova::test::Pkcs12Kind::modern, config.certificatePassword);
    backend = std::make_unique<kestrova::sim::BackendSimulator>(config);
    backend->start();
    // The run command's simulator listens on the sandbox's default address; this one on a free port.
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.trimmed().endsWith(config.serviceSystemCode.toUtf8()));  // [backend] comes last
    const QString withAddress = home.path() + "/kestrova-at-port.ini";
    QFile copy(withAddress);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner));
    copy.write(text + "baseUrl=" + backend->baseUrl().toEncoded() + "\n");
    copy.close();
    InstallationSettings::reloadForTesting(withAddress);

    // The owner enrols the store from its page.
    const UsuarioModel duena = SandboxFixture::duena();
    ASSERT_TRUE(run(Database().registrarUsuarioConClave(duena)));
    AuthModel sesion;
    sesion.id = 1;
    sesion.user.value = duena;
    authController().setSesion(sesion);
    router = show(new AppRouter(appRoutes(), "/store"));
    auto* store = qobject_cast<Store*>(router->currentPage());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(storeFormShown(store));
    typeEnrolment(store, "155596713-2-2015", "1");
    probe::click(probe::button(store, "Guardar"));
    ASSERT_TRUE(spinUntil(
        [] {
            return run(Database().obtenerFirma()).has_value() &&
                   run(Database().obtenerTienda())->razonSocial == QStringLiteral("EMPRESA DE PRUEBA, S.A.");
        },
        20s));
    tiendaController().tienda.refresh();

    // The service goes away; the cashier sells and agrees to sign locally.
    backend.reset();
    const std::unique_ptr<QSignalSpy> finished = sendOneSale();
    ASSERT_NE(finished, nullptr);
    Dialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = Dialog::current()) != nullptr; }, 30s))
        << toastTitles().join(", ").toStdString();
    ASSERT_EQ(dialog->buttonTexts(), (QStringList{"No", "Sí"})) << dialog->text().toStdString();
    dialog->choose("Sí");
    ASSERT_TRUE(spinUntil([&] { return !finished->isEmpty(); }, 60s));

    const std::vector<VentaModel> ventas = run(Database().obtenerReportes(
        QDateTime::currentDateTime().addDays(1), QDateTime::currentDateTime().addDays(-1)));
    ASSERT_EQ(ventas.size(), 1u) << toastTitles().join(", ").toStdString();
    const VentaModel& v = ventas[0];
    EXPECT_EQ(v.estado, almacenado(EstadoDocumento::pendiente));
    EXPECT_EQ(v.numeroFactura, QString("0000000001"));
    ASSERT_TRUE(v.xmlFirmadoUint8());
    EXPECT_TRUE(QString::fromUtf8(*v.xmlFirmadoUint8()).contains(v.cufe));
    EXPECT_NE(toast("Factura guardada localmente"), nullptr);

    const QString signedFile = home.path() + "/firmado.xml";
    QFile out(signedFile);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(*v.xmlFirmadoUint8());
    out.close();
    QProcess verifier;
    verifier.start("xmlsec1",
                   {"--verify", "--trusted-pem", kestrova::test::certificatePemPath(), signedFile});
    ASSERT_TRUE(verifier.waitForFinished(60000));
    EXPECT_EQ(verifier.exitCode(), 0) << verifier.readAllStandardError().toStdString();
}

}  // namespace sandbox_walk_test
