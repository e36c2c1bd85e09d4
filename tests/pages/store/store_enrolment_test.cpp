// The store page's "Sincronizar" against the simulated back-end over loopback.

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "backend_sim/backend_simulator.h"
#include "backend_sim/endpoint_names.h"
#include "pages/admin_page_fixture.h"
#include "pages/store/store_page.h"
#include "service/backend/api/backend_timeouts.h"
#include "support/test_certificates.h"
#include "utils/installation_settings.h"

namespace store_enrolment_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

namespace sim = kestrova::sim;

// Shared by the simulated back-end and the saved store, so the two agree on the company. Without
// its dashes it reads 15512024, the usuarioId expected of the stored certificate.
const QString kRuc = QStringLiteral("155-1-2024");

// The secrets differ on each call, so a test has to take passwords and keys from the configuration
// its simulator was started with. Only the tax number is fixed.
sim::SimConfig companyConfig() {
    sim::SimConfig config = sim::SimConfig::withRandomSecrets();
    config.companyRuc = kRuc;
    return config;
}

class StoreEnrolmentTest : public AdminPageFixture {
  protected:
    // The page is given the real enrolment here, with its own time limit, and the simulator is
    // started last. A test that needs another configuration calls startBackend() again.
    void SetUp() override {
        AdminPageFixture::SetUp();
        BackendTimeouts::current().enrolment = std::chrono::milliseconds(5000);
        Store::setEnrolment({});  // the back-end's own enrolment
        startBackend(companyConfig());
    }
    // The limits go back to their defaults and the simulator is destroyed before the base fixture
    // is taken down.
    void TearDown() override {
        BackendTimeouts::resetForTesting();
        backend.reset();
        AdminPageFixture::TearDown();
    }

    // May be called again within a test: the assignment destroys the simulator before it, and the
    // new settings file carries the new address.
    void startBackend(sim::SimConfig config) {
        backend = std::make_unique<sim::BackendSimulator>(std::move(config));
        // Started before its address is written to the settings file below.
        backend->start();
        // A file of its own each time: Qt caches a settings file by size and modification time.
        const QString path = _settings.path() + QStringLiteral("/kestrova-%1.ini").arg(++_files);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[general]\nprofile=production\n[backend]\nbaseUrl=%1\n")
                       .arg(backend->baseUrl().toString())
                       .toUtf8());
        // Closing flushes the text to disk; reloading earlier could read an incomplete file.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        InstallationSettings::reloadForTesting(path);
    }

    // A store saved with the tax number the back-end knows, and its page open on it.
    static std::unique_ptr<Store> storeAndPage() {
        TiendaModel t;
        t.id = 1700000000000002;
        t.identificacion = kRuc;
        // Branch, point of issue and sequence in one text. The success test meets them again as
        // "0001" and "001" in the request and "7" in the form.
        t.secuencial = "0001-001-7";
        run(Database().agregarTienda(t));
        auto page = std::make_unique<Store>();
        page->show();
        // EXPECT_TRUE, because the ASSERT macros can't be used in a function that returns a value.
        EXPECT_TRUE(spinUntil([&] { return page->findChild<QLineEdit*>("identificacion")->text() == kRuc; }));
        return page;
    }
    // Returns right after the press; the caller waits for the toast that tells the outcome.
    static void sincronizar(Store* page, const QString& password) {
        auto* field = probe::named<QLineEdit>(page, "password");
        field->clear();
        probe::typeText(field, password);
        probe::click(probe::button(page, "Sincronizar"));
    }

    std::unique_ptr<sim::BackendSimulator> backend;

  private:
    // Lives as long as the fixture, so each settings file stays in place while a test runs.
    QTemporaryDir _settings;
    int _files = 0;
};

TEST_F(StoreEnrolmentTest, SuccessFillsTheStoreAndStoresTheCertificate) {
    auto page = storeAndPage();
    const sim::SimConfig& config = backend->config();
    sincronizar(page.get(), config.adminPassword);
    SPIN_UNTIL(probe::toast(page.get(), "Sincronización exitosa"));
    // The toast and the refill need not come together, so one refilled field is awaited before the
    // others are read.
    SPIN_UNTIL(probe::named<QLineEdit>(page.get(), "razonSocial")->text() == config.razonSocial);

    EXPECT_EQ(probe::named<QLineEdit>(page.get(), "digitoVerificador")->text(), config.digitoVerificador);
    EXPECT_EQ(probe::named<QLineEdit>(page.get(), "correo")->text(), config.correo);
    EXPECT_EQ(probe::named<QComboBox>(page.get(), "tipoContribuyente")->currentText(), "Jurídico");
    EXPECT_EQ(probe::named<QLineEdit>(page.get(), "secuencia")->text(), "7");
    EXPECT_EQ(probe::named<QLineEdit>(page.get(), "password")->text(),
              config.adminPassword);  // left as typed

    // Read from the simulator's record, which shows what was really sent: the first two parts of
    // the stored sequence.
    const sim::RecordedRequest sent = backend->requestsTo(sim::endpoint::kSynchronize).value(0);
    const auto body = sim::Json::parse(sent.body.toStdString());
    EXPECT_EQ(body["sucursal"], "0001");
    EXPECT_EQ(body["ptoEmision"], "001");
    const TiendaModel t = *run(Database().obtenerTienda());
    EXPECT_EQ(t.subscriptionKey, config.subscriptionKey);
    EXPECT_EQ(t.passwordAdmin, config.adminPassword);
    EXPECT_EQ(t.secuencial, "0001-001-7");
    const std::optional<FirmaModel> firma = run(Database().obtenerFirma());
    ASSERT_TRUE(firma);
    EXPECT_EQ(firma->usuarioId, 15512024);
    // An optional within an optional: the outer one says that a value was loaded, the inner one
    // that a store exists. Both are checked before the double dereference below.
    ASSERT_TRUE(tiendaController().tienda.value() && *tiendaController().tienda.value());
    EXPECT_EQ((*tiendaController().tienda.value())->razonSocial, config.razonSocial);
}

TEST_F(StoreEnrolmentTest, AWrongAdminPasswordShowsTheBackendsObservationAndStoresNothing) {
    auto page = storeAndPage();
    sincronizar(page.get(), "no-es-la-clave");
    SPIN_UNTIL(probe::toast(page.get(),
                            "Error en la sincronización: La contraseña de administrador no es correcta."));
    // The store was saved without a company name, so a name here would mean that the refused
    // enrolment had written something.
    EXPECT_TRUE(run(Database().obtenerTienda())->razonSocial.isEmpty());
    EXPECT_FALSE(run(Database().obtenerFirma()));
    // The busy indicator is gone: the button shows its label again.
    EXPECT_EQ(probe::named<QPushButton>(page.get(), "sincronizar")->text(), "Sincronizar");
}

TEST_F(StoreEnrolmentTest, ACertificateThatCannotBeStoredIsReportedAsAFailure) {
    sim::SimConfig config = companyConfig();
    config.certificatePassword = "clave-p12";
    config.certificateP12 =
        kestrova::test::makePkcs12(kestrova::test::Pkcs12Kind::modernWithoutKey, "clave-p12");
    // Replaces the simulator from SetUp(). The secrets in this configuration are new, so the
    // password typed below has to come from it.
    startBackend(config);

    auto page = storeAndPage();
    sincronizar(page.get(), config.adminPassword);
    const QString failure = "Error en la sincronización: El certificado recibido no es válido; no se guardó.";
    // Waits for either toast, so a wrong success ends the wait at once and fails in the checks
    // below.
    SPIN_UNTIL(Toast::find(page.get(), "Sincronización exitosa") || Toast::find(page.get(), failure));
    EXPECT_TRUE(probe::toast(page.get(), failure));
    EXPECT_FALSE(probe::toast(page.get(), "Sincronización exitosa"));
    EXPECT_FALSE(run(Database().obtenerFirma()));
}

TEST_F(StoreEnrolmentTest, TheFirstSaveEnrolsWithoutWaitingAndTheStoreFillsInLater) {
    // No store is saved beforehand, unlike in storeAndPage(), which makes this save the first one.
    auto page = std::make_unique<Store>();
    page->show();
    SPIN_UNTIL(page->findChild<QLineEdit*>("identificacion")->isVisibleTo(page.get()));
    for (const auto& [name, text] :
         std::vector<std::pair<const char*, QString>>{{"identificacion", kRuc},
                                                      {"password", backend->config().adminPassword},
                                                      {"tienda", "0001"},
                                                      {"punto", "001"},
                                                      {"secuencia", "1"}})
        probe::typeText(probe::named<QLineEdit>(page.get(), name), text);
    probe::click(probe::button(page.get(), "Guardar"));
    SPIN_UNTIL(closed == 1);
    EXPECT_TRUE(probe::toast(page.get(), "Tienda guardada exitosamente"));
    page.reset();  // the page closes; the enrolment runs on
    // Certificate and company name are both awaited, as one may be stored before the other.
    SPIN_UNTIL(run(Database().obtenerFirma()).has_value() &&
               run(Database().obtenerTienda())->razonSocial == backend->config().razonSocial);
    EXPECT_EQ(run(Database().obtenerTienda())->secuencial, "0001-001-1");
}

}  // namespace store_enrolment_test
