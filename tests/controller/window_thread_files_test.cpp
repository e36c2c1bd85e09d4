// While a road a user takes runs, the window's thread touches no file: what needs the disk runs on
// the storage or the worker thread. ctest preloads the probe (tools/file_probe) that records the
// window's thread's calls; run by hand without it, the test is skipped.

#include <QByteArray>
#include <functional>
#include <memory>

#include "controller/controller_fixture.h"
#include "controller/product_operations.h"
#include "controller/sale_deletion.h"
#include "service/backend/supabase_helper.h"
#include "service/database/database.h"
#include "service/printing/cups_printing_service.h"
#include "service/workbook/producto_workbook.h"
#include "support/cups_test_server.h"
#include "support/hosted_db_env.h"
#include "support/window_thread_files.h"

namespace window_thread_files_test {

using kestrova::test::CupsTestServer;
using kestrova::test::run;

class WindowThreadFilesTest : public ControllerFixture {
  protected:
    void SetUp() override {
        if (!WindowThreadFiles::available()) GTEST_SKIP() << "the file probe is not preloaded";
        ControllerFixture::SetUp();
    }
};

TEST_F(WindowThreadFilesTest, TheRoadsThatNeedTheDiskLeaveItToTheOtherThreads) {
    // A deletion password and a hosted database that the roads below read from the settings.
    kestrova::test::useInstallationSettings(
        "[general]\nprofile=production\n[sales]\ndeletePassword=123456\n[hosteddb]\nhost=127.0.0.1\n"
        "port=1\ndatabase=d\nuser=u\npassword=p\n");
    std::unique_ptr<CupsTestServer> cups;
    if (!CupsTestServer::unavailableReason()) {
        cups = std::make_unique<CupsTestServer>(std::vector<CupsTestServer::Queue>{{"caja", "", ""}});
        QString error;
        ASSERT_TRUE(cups->start(&error)) << error.toStdString();
    }

    // Found before the watch: finding the folder reads the user's folders file.
    const QString libro = Database::documentsFolder() + QStringLiteral("/productos.xlsx");
    struct Caso {
        const char* nombre;
        std::function<void()> camino;
    };
    const std::vector<Caso> casos{
        {"backup", [] { run(Database().createBackUp()); }},
        {"products to CSV",
         [] {
             EXPECT_EQ(run(exportarProductosCsv(std::nullopt)).resultado,
                       ExportacionDeProductos::Resultado::exportada);
         }},
        {"products to a workbook", [libro] { EXPECT_TRUE(run(ProductoWorkbook::exportFile(libro)).ok()); }},
        // The settings are read again for the password before anything else is looked at.
        {"sale deletion's password",
         [] {
             EXPECT_EQ(run(eliminarVentaConClave(1, "123456")).resultado,
                       BorradoDeVenta::Resultado::sinUsuario);
         }},
        {"hosted database's address",
         [] { EXPECT_EQ(run(SupabaseHelper::serverAddressAside()), QString("u@127.0.0.1:1/d")); }},
        {"printers and a print",
         [&cups] {
             if (!cups) return;
             CupsPrintingService printing(cups->socket());
             const std::vector<Printer> printers = run(printing.listPrinters());
             ASSERT_EQ(printers.size(), 1u);
             EXPECT_TRUE(run(printing.printPdf(printers.front(), "%PDF-1.4\n%%EOF\n", "recibo")).printed);
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const WindowThreadFiles watch;
        caso.camino();
        const QStringList calls = watch.taken();
        EXPECT_TRUE(calls.isEmpty()) << calls.join(u'\n').toStdString();
    }
}

}  // namespace window_thread_files_test
