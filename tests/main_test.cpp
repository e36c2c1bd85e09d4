/*
 * Drives the application's start-up against a test database and checks the order of its steps, the
 * progress shown while an older database is upgraded, and how a failing step ends the process.
 * Each test takes the functions from steps(), wraps or replaces some of them and lets run() carry
 * startApplication to its end, so expectations inside a wrapper see the state between two steps.
 * Initializer, logger and database keep process-wide state: the fixture resets it around each
 * test, and a test that starts twice has to repeat the resets itself.
 */
#include "main.h"
#include "service/backend/service_locator.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include "app_initializer.h"
#include "controller/selling/selling_services.h"
#include "controller/usuario_controller.h"
#include "model/collections.h"
#include "my_app.h"
#include "pages/components/database_upgrade_progress.h"
#include "routes/app_router.h"
#include "support/db_fixture.h"
#include "support/previous_version_db.h"
#include "utils/logger.h"

namespace main_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// Looks the box up by object name among the visible top-level widgets. Null also means "not shown
// yet", so spinUntil can poll this.
QMessageBox* failureBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == kStartupFailureBoxName && w->isVisible()) return qobject_cast<QMessageBox*>(w);
    return nullptr;
}

// A root view that runs no connectivity pass of its own.
QWidget* quietRootView() {
    ConnectivityPass::Hooks none;
    // Should the hook be asked, it answers false without sending a request.
    none.reachable = []() -> QCoro::Task<bool> { co_return false; };
    // The raw pointer passes to the caller; the tests find the widget again below view, which then
    // destroys it.
    return new MyApp(none, false);
}

// Holds the window widget and the recorded exit codes. Progress and root view are placed below
// view, so findChild on it tells which of them is present at a given moment.
class StartupTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    void SetUp() override {
        DbFixture::SetUp();
        // Both keep state for the whole process, so an earlier test's start would otherwise count
        // as this one's.
        AppInitializer::resetForTesting();
        AppLogger::resetForTesting();
        // A leftover file would already begin with the start mark, and the check on the log's
        // first bytes would pass without a new line.
        QFile::remove(AppLogger::_logsDir() + "/app.log");
        // Starting from the C locale, the es_ES seen later can only come from the start-up.
        QLocale::setDefault(QLocale::c());
        view = std::make_unique<QWidget>();
    }
    void TearDown() override {
        // The widgets go first, while the logger and the database fixture are still in place.
        view.reset();
        AppLogger::resetForTesting();
        DbFixture::TearDown();
        // The unwritable-folder case leaves a plain file at this path. mkpath cannot make a folder
        // over it, so the file is removed first and later tests find the folder again.
        if (QFileInfo(Database::documentsFolder()).isFile()) QFile::remove(Database::documentsFolder());
        QDir().mkpath(Database::documentsFolder());
    }

    // The real steps, except that the process is not ended and the root view stays quiet.
    StartupSteps steps() {
        StartupSteps s = StartupSteps::standard();
        s.rootView = quietRootView;
        // Records the code instead of ending the test run. It captures the fixture, so these steps
        // must not outlive it.
        s.exit = [this](int code) { exitCodes.push_back(code); };
        return s;
    }
    // Null until the start-up has put the root view below view.
    MyApp* rootView() const { return view->findChild<MyApp*>(); }

    std::unique_ptr<QWidget> view;
    // Codes passed to exit, in order; empty means that nothing has asked the process to end.
    std::vector<int> exitCodes;
};

TEST_F(StartupTest, RunsItsStepsInOrderAndShowsTheHomeRoute) {
    StartupSteps s = steps();
    QStringList seen;
    // Copied before the fields are replaced: calling through s would reach the wrapper again,
    // without end.
    const auto real = s;
    s.initialize = [&, real]() -> QCoro::Task<void> {
        // The services are registered and the locale is set; nothing is seeded, no log, no view yet.
        seen << "initialize";
        EXPECT_TRUE(serviceLocator().isRegistered<Database>());
        EXPECT_TRUE(serviceLocator().isRegistered<UsuarioController>());
        EXPECT_TRUE(serviceLocator().isRegistered<CartService>());
        EXPECT_TRUE(serviceLocator().isRegistered<SellingController>());
        EXPECT_EQ(QLocale().name(), "es_ES");
        EXPECT_TRUE(AppLogger::logFilePath().isEmpty());
        EXPECT_EQ(rootView(), nullptr);
        return real.initialize();
    };
    s.startLog = [&, real]() -> QCoro::Task<void> {
        seen << "startLog";
        const QStringList tables = tablesOf(databaseFile());
        // The records' 17, the deleted products' codes, the attempts' journal and the notices of
        // what its settling did.
        EXPECT_EQ(collectionSchemas().size(), 20u);
        for (const SchemaInfo* schema : collectionSchemas()) EXPECT_TRUE(tables.contains(schema->name()));
        EXPECT_EQ(rootView(), nullptr);
        return real.startLog();
    };
    s.rootView = [&] {
        seen << "rootView";
        EXPECT_FALSE(AppLogger::logFilePath().isEmpty());
        return quietRootView();
    };
    EXPECT_TRUE(run(startApplication(view.get(), s)));
    EXPECT_EQ(seen, QStringList({"initialize", "startLog", "rootView"}));

    ASSERT_NE(rootView(), nullptr);
    EXPECT_EQ(rootView()->router().location(), "/");
    EXPECT_EQ(rootView()->router().routeAt(0)->name(), "HomeRoute");
    // The test adds no payment types, so these five come from the start-up's seeding.
    EXPECT_EQ(run(Database().getTiposPago()).size(), 5u);
    // Flushed so that the start line is on disk before the file is read back.
    AppLogger::flush();
    QFile log(AppLogger::logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("--- App start "));
    EXPECT_TRUE(exitCodes.empty());
}

TEST_F(StartupTest, AnUpgradeOfTheDatabaseShowsItsProgressBeforeTheRootView) {
    // The older database has to be on disk before anything opens it, as the upgrade takes place on
    // opening.
    PreviousVersionDb{2000, 2000}.write();
    StartupSteps s = steps();
    const auto real = s;
    bool shownBeforeRoot = false;
    // This lambda is itself a coroutine: its captures live in the lambda object, not in the
    // coroutine's frame, so that object must last until the task has ended.
    s.initialize = [&, real]() -> QCoro::Task<void> {
        // Opening the database ahead of the real step gives a point where the upgrade is done but
        // no root view exists yet.
        co_await Database().db();
        // The last progress report reached the window's thread before the opening's end did.
        const auto* shown = view->findChild<DatabaseUpgradeProgress*>();
        // ASSERT_NE would expand to a plain return, which a coroutine does not allow; hence
        // EXPECT_NE followed by an if.
        EXPECT_NE(shown, nullptr);
        if (shown) {
            EXPECT_EQ(shown->text(), QStringLiteral("Actualizando la base de datos…"));
            EXPECT_EQ(shown->percent(), 100);
            shownBeforeRoot = rootView() == nullptr;
        }
        co_await real.initialize();
    };
    EXPECT_TRUE(run(startApplication(view.get(), s)));
    EXPECT_TRUE(shownBeforeRoot);
    EXPECT_EQ(view->findChild<DatabaseUpgradeProgress*>(), nullptr);
    EXPECT_NE(rootView(), nullptr);
}

TEST_F(StartupTest, AnUpToDateDatabaseShowsNoProgress) {
    // Has the database made in its present form, then drops the open handle, so the start-up opens
    // an existing file that needs no upgrade.
    DbFixture::handle();
    Database::resetForTesting();
    StartupSteps s = steps();
    const auto real = s;
    s.initialize = [&, real]() -> QCoro::Task<void> {
        co_await Database().db();
        EXPECT_EQ(view->findChild<DatabaseUpgradeProgress*>(), nullptr);
        co_await real.initialize();
    };
    EXPECT_TRUE(run(startApplication(view.get(), s)));
}

TEST_F(StartupTest, TheLocatorHandsOutTheProcessWideUsersController) {
    registerServices();
    registerServices();  // a second start in the same process changes nothing
    EXPECT_EQ(&serviceLocator().get<UsuarioController>(), &usuarioController());
    EXPECT_NO_THROW(serviceLocator().get<Database>());
    // The same address from two lookups: one shared controller, not a new one per call.
    EXPECT_EQ(&serviceLocator().get<SellingController>(), &serviceLocator().get<SellingController>());
}

TEST_F(StartupTest, ASecondStartSeedsNothing) {
    ASSERT_TRUE(run(startApplication(view.get(), steps())));
    const std::vector<TipoPagoModel> first = run(Database().getTiposPago());
    // As the next process would: same database, a new start.
    AppInitializer::resetForTesting();
    AppLogger::resetForTesting();
    Database::resetForTesting();
    // A fresh window, since the first one still holds its own root view.
    auto second = std::make_unique<QWidget>();
    ASSERT_TRUE(run(startApplication(second.get(), steps())));
    // A second seeding that added rows would make this list longer than the first.
    EXPECT_EQ(run(Database().getTiposPago()), first);
}

struct FailureCase {
    // Becomes the end of the test's name, for which GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    // May change the steps it is given, or leave them alone and spoil the disk instead.
    std::function<void(StartupSteps&)> breakIt;
    // Text that the box's informative part has to contain.
    QString detail;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, ShowsWhyAndEndsTheProcessWithOne) {
    StartupSteps s = steps();
    GetParam().breakIt(s);
    // Returns false while the box is still open, so the start-up does not wait for the user's
    // answer.
    EXPECT_FALSE(run(startApplication(view.get(), s)));
    EXPECT_EQ(rootView(), nullptr) << "no root view after a failed start";
    ASSERT_TRUE(spinUntil([] { return failureBox() != nullptr; }));
    QMessageBox* box = failureBox();
    EXPECT_EQ(box->text(), "Kestrova no pudo iniciarse.");
    EXPECT_TRUE(box->informativeText().contains(GetParam().detail)) << box->informativeText().toStdString();
    EXPECT_TRUE(exitCodes.empty()) << "the process waits until the user has read the message";
    box->button(QMessageBox::Ok)->click();
    // The exit follows from the click through the event loop, so it is waited for; the list then
    // shows that it came once, with code 1.
    ASSERT_TRUE(spinUntil([&] { return !exitCodes.empty(); }));
    EXPECT_EQ(exitCodes, std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupFailureTest,
                         ::testing::Values(FailureCase{"initializerFails",
                                                       [](StartupSteps& s) {
                                                           // Without a co_ keyword in its body this is a plain
                                                           // function, so the exception leaves at the call
                                                           // itself and not when the task is awaited.
                                                           s.initialize = []() -> QCoro::Task<void> {
                                                               throw std::runtime_error("siembra rota");
                                                           };
                                                       },
                                                       "siembra rota"},
                                           FailureCase{"logFails",
                                                       [](StartupSteps& s) {
                                                           s.startLog = []() -> QCoro::Task<void> {
                                                               throw std::runtime_error("sin registro");
                                                           };
                                                       },
                                                       "sin registro"},
                                           FailureCase{
                                               "documentsFolderUnwritable",
                                               [](StartupSteps&) {
                                                   // A file where the documents folder should be: the
                                                   // database cannot be made.
                                                   QDir(Database::documentsFolder()).removeRecursively();
                                                   QFile blocker(Database::documentsFolder());
                                                   // Opening for writing creates the empty file that
                                                   // blocks the folder.
                                                   blocker.open(QIODevice::WriteOnly);
                                               },
                                               Database::documentsFolder()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace main_test
