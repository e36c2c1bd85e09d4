/*
 * Checks the printer settings page against a fake printing service, with the stored printer name
 * kept in the store record of a test database. The page takes its printers from the installed
 * service, the stored name from the database, and shares the printer in use with the selling
 * controller. The fixture therefore installs all of these before a page is built and removes the
 * page before them. Most tests open the page and wait for the list; those about loading use a
 * service that holds its answer back until a timer fires.
 */
#include "pages/print_setting/print_setting.h"

#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "controller/selling/selling_controller.h"
#include "pages/print_setting/printer_entry.h"
#include "service/backend/service_locator.h"
#include "support/db_fixture.h"
#include "support/fake_printing_service.h"

namespace print_setting_test {

using kestrova::test::FakePrintingService;
using kestrova::test::run;
using kestrova::test::settle;
using kestrova::test::spinUntil;

// A printing service whose list arrives only when the test opens the gate.
class GatedPrintingService : public FakePrintingService {
  public:
    QTimer gate;
    // Single shot, so one start(0) lets one round of waiting calls through and the next listing
    // waits again.
    GatedPrintingService() { gate.setSingleShot(true); }
    QCoro::Task<std::vector<Printer>> listPrinters() override {
        // Counted before the wait, so a call shows up in the count even while its answer is still
        // held back.
        ++listCalls;
        // Suspends until the timer fires, then goes on using this object's members. The service
        // must therefore outlive a pending call, even when the page that asked is already gone.
        co_await qCoro(&gate, &QTimer::timeout);
        // Copied after the gate opens, so the answer holds the printers as they are then, not as
        // they were at the call.
        co_return std::vector<Printer>(printers);
    }
};

class PrintSettingTest : public DbFixture {
  protected:
    // The store table is enough, because the chosen printer is a field of the store record.
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&TiendaModel::schema()}; }

    void SetUp() override {
        DbFixture::SetUp();
        // Cleared before registering, so each test gets a new selling controller, built on first
        // use with its initial printer name rather than the last test's choice.
        serviceLocator().resetForTesting();
        serviceLocator().registerLazySingleton<Database>([] { return std::make_unique<Database>(); });
        serviceLocator().registerLazySingleton<SellingController>(
            [] { return std::make_unique<SellingController>(); });
        useService(std::make_unique<FakePrintingService>());
        // Deliberately out of display order. The two flags are "default" and "available": c is the
        // default printer and A cannot be used.
        _fake->printers = {
            {"b", "ipp://localhost/printers/b", "Xprinter XP-T371U", "Caja 2", false, true},
            {"A", "ipp://localhost/printers/A", "", "", false, false},
            {"c", "ipp://localhost/printers/c", "", "Oficina", true, true},
        };
    }
    void TearDown() override {
        // The page goes first, while the service and the controllers it works with still exist.
        _page.reset();
        setPrintingService(nullptr);
        serviceLocator().resetForTesting();
        DbFixture::TearDown();
    }

    // Ownership moves on to the installed service; the returned pointer and _fake only borrow it.
    // The concrete type is returned so that a test can reach members such as the gate.
    template <class Service>
    Service* useService(std::unique_ptr<Service> service) {
        Service* raw = service.get();
        _fake = raw;
        setPrintingService(std::move(service));
        return raw;
    }

    // No value means a store without a printer, which the page treats differently from an empty
    // name.
    static void addStore(std::optional<QString> vimpresora) {
        TiendaModel t;
        t.id = 1;
        t.razonSocial = "Kestrova S.A.";
        t.identificacion = "155-1-2024";
        t.secuencial = "001-001-1";
        t.vimpresora = std::move(vimpresora);
        run(Database().agregarTienda(t));
    }

    // Opens the page and waits until the list and the stored name are in.
    PrintSetting& open() {
        // On a repeated call the new page is built before the assignment destroys the old one.
        _page = std::make_unique<PrintSetting>();
        _page->show();
        EXPECT_TRUE(spinUntil([&] { return !_page->loading(); }));
        settle();  // the stored name arrives from the database handle
        return *_page;
    }

    // Searched anew on each call, so tests ask again after a refresh or a choice. The order found
    // is taken as the display order.
    QList<PrinterEntry*> entries() const { return _page->findChildren<PrinterEntry*>(); }
    QLabel* label(const char* name) const { return _page->findChild<QLabel*>(name); }
    // The printer in use, as the rest of the application sees it. It can differ from the page's
    // selectedName() when nothing is stored.
    static QString impresora() { return serviceLocator().get<SellingController>().impresora.value(); }

    FakePrintingService* _fake = nullptr;
    std::unique_ptr<PrintSetting> _page;
};

TEST_F(PrintSettingTest, ListsTheDefaultFirstThenByCharacterCode) {
    PrintSetting& page = open();
    EXPECT_EQ(label("title")->text(), "Print Settings");
    EXPECT_EQ(label("heading")->text(), "Impresoras conectadas");
    EXPECT_EQ(label("refreshLabel")->text(), "Actualizar");

    struct Expected {
        const char* name;
        const char* subtitle;
        bool enabled;
    } expected[] = {
        {"c", "Oficina - Predeterminada", true},
        {"A", "No disponible", false},
        {"b", "Xprinter XP-T371U - Caja 2", true},
    };
    const auto shown = entries();
    // Stops here on a wrong count, since the loop would otherwise read past the three expected
    // rows.
    ASSERT_EQ(shown.size(), 3);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(shown[i]->nameText(), expected[i].name);
        EXPECT_EQ(shown[i]->subtitleText(), expected[i].subtitle);
        EXPECT_EQ(shown[i]->isEnabled(), expected[i].enabled);
        // Nothing is stored, so no row is marked, although the model text of b equals the
        // controller's initial printer name.
        EXPECT_FALSE(shown[i]->isSelected());
        EXPECT_EQ(shown[i]->trailingText(), "");
        EXPECT_TRUE(shown[i]->isVisible());
    }
    EXPECT_EQ(page.printers().front().name, "c");
    EXPECT_EQ(page.errorText(), std::nullopt);

    // Every subtitle part, in order, and none when there is nothing to say.
    EXPECT_EQ(PrinterEntry::subtitleOf({"x", "", "M", "L", true, false}),
              "M - L - Predeterminada - No disponible");
    EXPECT_EQ(PrinterEntry::subtitleOf({"x", "", "", "", false, true}), "");
}

TEST_F(PrintSettingTest, MarksTheStoredPrinterAsStored) {
    addStore("  b ");
    PrintSetting& page = open();
    // Kept as stored, compared trimmed.
    EXPECT_EQ(page.selectedName(), "  b ");
    EXPECT_EQ(impresora(), "  b ");
    const auto shown = entries();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_FALSE(shown[0]->isSelected());
    // The rows run c, A, b, so index 2 is the stored printer.
    EXPECT_TRUE(shown[2]->isSelected());
    EXPECT_EQ(shown[2]->trailingText(), "Seleccionada");
    EXPECT_TRUE(shown[2]->findChild<QLabel*>("printerIcon")->property("checkMark").toBool());
    EXPECT_FALSE(shown[0]->findChild<QLabel*>("printerIcon")->property("checkMark").toBool());
}

TEST_F(PrintSettingTest, StoredNameIsTakenEvenWhenEmpty) {
    // An empty name still counts as stored and replaces the controller's initial one. Compare the
    // next test, where a missing name leaves it alone.
    addStore(QString(""));
    open();
    EXPECT_EQ(_page->selectedName(), "");
    EXPECT_EQ(impresora(), "");
}

TEST_F(PrintSettingTest, NothingStoredKeepsTheCurrentPrinter) {
    addStore(std::nullopt);
    open();
    EXPECT_EQ(_page->selectedName(), "");
    EXPECT_EQ(impresora(), "Xprinter XP-T371U");
}

TEST_F(PrintSettingTest, ChoosingAPrinterStoresIt) {
    addStore("b");
    open();
    QTest::mouseClick(entries()[0], Qt::LeftButton);  // c
    EXPECT_EQ(_page->selectedName(), "c");
    EXPECT_EQ(impresora(), "c");
    // The choice is in use at once but written in the background, so the database is asked
    // repeatedly until it answers "c".
    EXPECT_TRUE(spinUntil([] { return run(Database().obtenerImpresora()) == QString("c"); }));
    const auto shown = entries();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0]->isSelected());
    EXPECT_FALSE(shown[2]->isSelected());

    // An unavailable printer cannot be chosen.
    QTest::mouseClick(shown[1], Qt::LeftButton);
    EXPECT_EQ(_page->selectedName(), "c");
    EXPECT_EQ(impresora(), "c");
}

TEST_F(PrintSettingTest, ChoosingWithoutAStoreChangesOnlyThePrinterInUse) {
    open();
    QTest::mouseClick(entries()[2], Qt::LeftButton);  // b
    EXPECT_EQ(impresora(), "b");
    // Gives a stray write time to land before checking that there is none.
    settle();
    EXPECT_EQ(run(Database().obtenerImpresora()), std::nullopt);
    // Choosing a printer must not create a store record as a side effect.
    EXPECT_EQ(run(Database().obtenerTienda()), std::nullopt);
}

TEST_F(PrintSettingTest, EmptyAndErrorStates) {
    struct Case {
        const char* name;
        // Each case changes one thing in a service that otherwise offers one available printer, so
        // the last two show their error although a printer exists.
        std::function<void(FakePrintingService&)> setUp;
        const char* shown;  // the one label in place of the list
        QString text;
    } cases[] = {
        {"no printers", [](FakePrintingService& f) { f.printers.clear(); }, "empty",
         "No se encontraron impresoras conectadas."},
        {"cannot list", [](FakePrintingService& f) { f.capabilities.canListPrinters = false; }, "error",
         "Esta computadora no permite listar impresoras."},
        {"list fails", [](FakePrintingService& f) { f.listFailure = "servicio caído"; }, "error",
         "No se pudieron cargar las impresoras: servicio caído"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fake = useService(std::make_unique<FakePrintingService>());
        fake->printers = {{"Caja", "", "", "", false, true}};
        c.setUp(*fake);
        open();
        EXPECT_TRUE(entries().empty());
        EXPECT_TRUE(label(c.shown)->isVisible());
        EXPECT_EQ(label(c.shown)->text(), c.text);
        // Wrapped in std::string because comparing two char pointers would compare addresses, not
        // text.
        EXPECT_FALSE(label(std::string(c.shown) == "empty" ? "error" : "empty")->isVisible());
        // The button stays usable, so the user can try again after any of these outcomes.
        EXPECT_TRUE(_page->findChild<QPushButton*>("refresh")->isEnabled());
    }
}

TEST_F(PrintSettingTest, RefreshShowsProgressAndReadsTheListAgain) {
    auto* gated = useService(std::make_unique<GatedPrintingService>());
    gated->printers = {{"Caja", "", "", "", false, true}};
    // Built by hand because open() waits for the loading to end, and the gate is still closed.
    _page = std::make_unique<PrintSetting>();
    _page->show();
    auto* refresh = _page->findChild<QPushButton*>("refresh");
    // Loading with an empty list: a centred progress indicator, the button busy and disabled.
    EXPECT_TRUE(_page->loading());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_TRUE(refresh->findChild<QProgressBar*>()->isVisible());
    EXPECT_FALSE(label("empty")->isVisible());
    EXPECT_FALSE(label("error")->isVisible());

    // The timer fires only once events are processed, which happens inside the wait below.
    gated->gate.start(0);
    ASSERT_TRUE(spinUntil([&] { return !_page->loading(); }));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(refresh->findChild<QProgressBar*>()->isVisible());
    ASSERT_EQ(entries().size(), 1);

    // Changes only the service. The page learns of the new printer by asking again.
    gated->printers.push_back({"Bodega", "", "", "", false, true});
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_TRUE(_page->loading());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(entries().size(), 1);  // the old list stays while the new one loads
    gated->gate.start(0);
    ASSERT_TRUE(spinUntil([&] { return !_page->loading(); }));
    EXPECT_EQ(gated->listCalls, 2);
    ASSERT_EQ(entries().size(), 2);
    // Added last but shown first, since "B" (66) sorts before "C" (67) and neither printer is the
    // default.
    EXPECT_EQ(entries()[0]->nameText(), "Bodega");
}

TEST_F(PrintSettingTest, ClosedBeforeTheAnswer) {
    auto* gated = useService(std::make_unique<GatedPrintingService>());
    _page = std::make_unique<PrintSetting>();
    // Destroyed while its listing is still held at the gate.
    _page.reset();
    gated->gate.start(0);
    ASSERT_TRUE(spinUntil([&] { return !gated->gate.isActive(); }));
    settle();  // the late answer finds no page and changes nothing
    // The one call came from the constructor: this page was never shown.
    EXPECT_EQ(gated->listCalls, 1);
}

TEST_F(PrintSettingTest, BackAction) {
    open();
    int backs = 0;
    QObject::connect(_page.get(), &PrintSetting::backRequested, [&] { ++backs; });
    QTest::mouseClick(_page->findChild<QToolButton*>("back"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

}  // namespace print_setting_test
