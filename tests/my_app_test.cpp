/*
 * Starts the whole MyApp against a test database and checks what it does by itself at start-up.
 * The injected reachable hook takes the place of the real connectivity check, and each test spins
 * the event loop until finishedPasses() reports the pass or the dialog appears. The first test
 * follows the route and the online flag, the second the notices dialog, which depends on the
 * notices stored before the application is built.
 */
#include "my_app.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "model/collections.h"
#include "pages/asientos/avisos_dialog.h"
#include "routes/app_router.h"
#include "service/storage/stored_collections.h"
#include "support/db_fixture.h"
#include "utils/online_flag.h"

namespace my_app_test {

using kestrova::test::spinUntil;

class MyAppTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
};

TEST_F(MyAppTest, ShowsTheHomeRouteAndRunsOnePassAtStartUp) {
    // Start from a known value: the EXPECT_TRUE after the pass shows a change only if the flag was
    // false before it.
    isDeviceConnected().set(false);
    int checks = 0;
    ConnectivityPass::Hooks hooks;
    hooks.reachable = [&checks]() -> QCoro::Task<bool> {
        ++checks;
        co_return true;
    };
    MyApp app(hooks, false);
    EXPECT_EQ(app.router().location(), "/");
    EXPECT_EQ(app.router().routeAt(0)->name(), "HomeRoute");
    EXPECT_EQ(AppRouter::of(app.router().currentPage()), &app.router());
    EXPECT_FALSE(isDeviceConnected().value()) << "false until the first check has run";
    ASSERT_TRUE(spinUntil([&] { return app.connectivityPass().finishedPasses() == 1; }));
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(isDeviceConnected().value());
    isDeviceConnected().set(false);
}

TEST_F(MyAppTest, OpensTheNoticesOfWhatTheStartSettledOnlyWhileOneIsNotSeen) {
    ConnectivityPass::Hooks hooks;
    hooks.reachable = []() -> QCoro::Task<bool> { co_return false; };
    {
        // The inner scope destroys the first application before the notices are written, so the
        // second one reads them at its own start.
        MyApp app(hooks, false);
        app.show();
        ASSERT_TRUE(spinUntil([&] { return app.connectivityPass().finishedPasses() == 1; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(app.findChild<AvisosDialog*>());
    }
    onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] {
            // Two notices that differ in vistoEn: this one has it set and must stay out of the
            // dialog, the next leaves it unset.
            AvisoFiscalModel visto;
            visto.texto = QStringLiteral("Ya visto.");
            visto.creadoEn = QDateTime::currentDateTime();
            visto.vistoEn = QDateTime::currentDateTime();
            avisoFiscalModels(h).put(visto);
            AvisoFiscalModel aviso;
            aviso.tipo = IntentoModel::kFactura;
            aviso.numero = QStringLiteral("0000000042");
            aviso.texto =
                QStringLiteral("La factura 0000000042 fue autorizada y quedó guardada al reanudar.");
            aviso.creadoEn = QDateTime::currentDateTime();
            avisoFiscalModels(h).put(aviso);
        });
    });
    MyApp app(hooks, false);
    app.show();
    ASSERT_TRUE(spinUntil([&] { return app.findChild<AvisosDialog*>() != nullptr; }));
    AvisosDialog* dialogo = app.findChild<AvisosDialog*>();
    QStringList textos;
    for (const QLabel* l : dialogo->findChildren<QLabel*>(QStringLiteral("texto"))) textos << l->text();
    // Comparing the whole list also proves that "Ya visto." is not shown beside the pending
    // notice.
    EXPECT_EQ(textos, QStringList{"La factura 0000000042 fue autorizada y quedó guardada al reanudar."});
}

}  // namespace my_app_test
