// A shop resets all its data and enrols its store again as a new shop would, through the real
// router, the real store page and the simulated back-end: the store may not start again at a number
// already issued (the page names the next free one), the next invoice takes the number after the
// highest issued, and the first invoice's PDF stays as it was.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "helper/password_hash.h"
#include "helper/password_storage.h"
#include "model/venta_model.h"
#include "pages/components/app_scaffold.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/selling/sandbox_fixture.h"
#include "routes/app_routes.h"
#include "service/fiscal/estado_documento.h"

namespace reset_reenrol_test {

using namespace std::chrono_literals;
using kestrova::test::run;
using kestrova::test::spinUntil;

const QString kRuc = QStringLiteral("155596713-2-2015");

class ResetReenrolTest : public selling_test::SandboxFixture {
  protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        PasswordStorage::setIterationsForTesting(1000);
        BackendTimeouts::current().invoice = 5s;
        kestrova::sim::SimConfig config = kestrova::sim::SimConfig::withRandomSecrets();
        config.companyRuc = kRuc;
        backend = std::make_unique<kestrova::sim::BackendSimulator>(config);
        backend->start();
        selling_test::useSettings(backend->baseUrl().toString());
        router = show(new AppRouter(appRoutes(), "/"));
    }
    void TearDown() override {
        PasswordStorage::setIterationsForTesting(PasswordStorage::kIterations);
        SandboxFixture::TearDown();
    }

    // The owner, signed in and selling.
    void signInOwner() {
        const UsuarioModel owner = duena();
        ASSERT_TRUE(run(Database().registrarUsuarioConClaveInicial(owner, hashPassword("clave"))));
        ASSERT_TRUE(run(authController().iniciarSesion(*owner.correo, hashPassword("clave"))));
        controller().usuarioSeleccionado.set(owner);
    }

    Store* storePage() {
        router->go("/store");
        auto* store = qobject_cast<Store*>(router->currentPage());
        EXPECT_NE(store, nullptr);
        if (!store) return nullptr;
        EXPECT_TRUE(storeFormShown(store));
        return store;
    }
    void fill(Store* store, const QString& secuencia) { typeEnrolment(store, kRuc, secuencia); }
    static bool enrolled() {
        return run(Database().obtenerFirma()).has_value() && run(Database().obtenerTienda()).has_value() &&
               !run(Database().obtenerTienda())->subscriptionKey.isEmpty();
    }

    // One invoice through the sales counter; the stored documents afterwards.
    std::vector<VentaModel> sell() {
        tiendaController().tienda.refresh();
        const std::unique_ptr<QSignalSpy> finished = sendOneSale();
        if (!finished) return {};
        EXPECT_TRUE(spinUntil([&] { return !finished->isEmpty(); }, 30s));
        return run(Database().obtenerReportes(QDateTime::currentDateTime().addDays(1),
                                              QDateTime::currentDateTime().addDays(-1)));
    }
};

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(ResetReenrolTest, AfterAResetTheStoreCannotStartAgainAtAnIssuedNumber) {
    signInOwner();
    Store* store = storePage();
    ASSERT_NE(store, nullptr);
    fill(store, "1");
    probe::click(probe::button(store, "Guardar"));
    ASSERT_TRUE(spinUntil(enrolled, 20s));
    std::vector<VentaModel> ventas = sell();
    ASSERT_EQ(ventas.size(), 1u) << toastTitles().join(", ").toStdString();
    EXPECT_EQ(ventas[0].numeroFactura, QString("0000000001"));
    const QString firstPdf = pdfs.filePath("0000000001.pdf");
    const QByteArray firstBytes = contents(firstPdf);
    ASSERT_FALSE(firstBytes.isEmpty());

    // "Resetear" from the drawer, with the owner's password.
    router->go("/report");
    auto* scaffold = qobject_cast<AppScaffold*>(router->currentPage());
    ASSERT_NE(scaffold, nullptr);
    scaffold->openDrawer();
    auto* drawer = qobject_cast<NavDrawer*>(scaffold->drawer());
    ASSERT_NE(drawer, nullptr);
    ASSERT_TRUE(drawer->choose("clear"));
    Dialog* dialog = Dialog::current();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("resetClave")->setText("clave");
    ASSERT_TRUE(dialog->choose("Continuar"));
    ASSERT_TRUE(spinUntil([&] { return Dialog::current() == nullptr && router->location() == "/"; }, 20s));
    EXPECT_FALSE(run(Database().obtenerTienda()).has_value());
    EXPECT_EQ(run(Database().getTiposPago()).size(), 5u);

    // Enrolled again as a new shop, with the field's own placeholder: refused, naming the next number.
    store = storePage();
    ASSERT_NE(store, nullptr);
    fill(store, "1");
    probe::click(probe::button(store, "Guardar"));
    const auto said = [&] {
        for (const QLabel* l : store->findChildren<QLabel*>())
            if (l->isVisibleTo(store) && l->text().contains("siguiente secuencia libre es 2")) return true;
        return false;
    };
    ASSERT_TRUE(spinUntil(said));
    EXPECT_FALSE(run(Database().obtenerTienda()).has_value());
    fill(store, "2");
    probe::click(probe::button(store, "Guardar"));
    ASSERT_TRUE(spinUntil(enrolled, 20s));

    signInOwner();
    ventas = sell();
    ASSERT_EQ(ventas.size(), 1u) << toastTitles().join(", ").toStdString();
    EXPECT_EQ(ventas[0].numeroFactura, QString("0000000002"));
    EXPECT_EQ(ventas[0].estado, almacenado(EstadoDocumento::autorizada));
    EXPECT_EQ(contents(firstPdf), firstBytes);
    EXPECT_FALSE(contents(pdfs.filePath("0000000002.pdf")).isEmpty());
}

}  // namespace reset_reenrol_test
