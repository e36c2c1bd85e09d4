/*
 * Checks the router against a hand-written copy of the route table. The rows of kTable are
 * compared entry by entry with appRoutes(), and everyPath() flattens the same rows into full paths
 * that go and push are then driven through. A page is recognised by its class name, the stack by
 * the names of its routes from the bottom up. Replaced pages are deleted late, so the tests on
 * page lifetime hold QPointers and run flushDeletions() before they look for null.
 */
#include "routes/app_router.h"

#include <gtest/gtest.h>
#include <QPointer>

#include <QCoreApplication>
#include "pages/testing/testing_page.h"
#include "routes/app_routes.h"

namespace app_router_test {

// Runs the deletions that the router left for the next turn of the event loop.
void flushDeletions() {
    // The null receiver covers the objects of this thread, and the event type limits the call to
    // deferred deletes. No event loop runs in these tests, so without this call a dropped page
    // would stay alive and its QPointer would not turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One expected top-level route with at most one child. The three child fields are set together or
// all null; the code tests childClass alone, so a row must not fill only some of them.
struct RouteRow {
    const char* routeClass;
    const char* path;
    // Compared both with the route's pageName() and with the class name of the widget shown, so
    // the two have to agree.
    const char* page;
    const char* childClass;
    // Relative to the parent and without a leading slash, as the table itself holds it;
    // everyPath() joins it to the parent's path.
    const char* childPath;
    const char* childPage;
};

// The route table in the order the router receives it.
const std::vector<RouteRow> kTable = {
    {"SellingRoute", "/selling", "Selling", nullptr, nullptr, nullptr},
    {"HomeRoute", "/", "Home", "StoreRoute", "store", "Store"},
    {"UserLogsRoute", "/userlogs", "UserLogs", nullptr, nullptr, nullptr},
    {"FirmasRoute", "/firmas", "Firma", nullptr, nullptr, nullptr},
    {"InventoryRoute", "/inventory", "Inventory", "InventoryFormRoute", "form", "InventoryForm"},
    {"ReportRoute", "/report", "Report", nullptr, nullptr, nullptr},
    {"UserRoute", "/users", "Users", "UserFormRoute", "form", "UserForm"},
    {"CustomerRoute", "/customer", "Customer", "CustomerFormRoute", "form", "CustomerForm"},
    {"CsvPreviewRoute", "/csv-preview", "CsvPreview", nullptr, nullptr, nullptr},
    {"PrintSettingRoute", "/print-setting", "PrintSetting", nullptr, nullptr, nullptr},
    {"LoginRoute", "/login", "Login", nullptr, nullptr, nullptr},
    {"RegisterRoute", "/register", "Register", nullptr, nullptr, nullptr},
    {"RentRoute", "/rent", "Rent", "RentItemFormRoute", "form", "RentItemForm"},
    {"PresenceRoute", "/presence", "Presence", nullptr, nullptr, nullptr},
    {"ExpensesRoute", "/expenses", "Expanses", nullptr, nullptr, nullptr},
    {"SyncRoute", "/sync", "Sync", nullptr, nullptr, nullptr},
    {"ApiLogsRoute", "/apiLogs", "ApiLogs", nullptr, nullptr, nullptr},
    {"SalariesRoute", "/salaries", "Salaries", "SalariesFormRoute", "form", "SalariesForm"},
    {"DuePaymentRoute", "/due-payment", "DuePayment", "DuePaymentFormRoute", "form", "DuePaymentForm"},
    {"RequestRoute", "/request", "Request", "RequestFormRoute", "form", "RequestForm"},
    {"TestingRoute", "/testing", "TestingPage", nullptr, nullptr, nullptr},
    {"DevolucionesRoute", "/devoluciones", "Anulacion", nullptr, nullptr, nullptr},
    {"NotasCreditoRoute", "/notas-credito", "NotaCredito", nullptr, nullptr, nullptr},
    {"AsientosRoute", "/por-asentar", "AsientosPage", nullptr, nullptr, nullptr},
};

// Every path with the route classes of its pages after go, parent first.
struct PathCase {
    QString path;
    // Bottom of the stack first; its size is also the depth expected after go, and its last entry
    // the route expected on top after a push.
    QStringList classes;
    QString page;
};

// Gives 32 cases from the 24 rows, 8 of which have a child; a child's case comes right after its
// parent's.
std::vector<PathCase> everyPath() {
    std::vector<PathCase> all;
    for (const RouteRow& row : kTable) {
        all.push_back({row.path, {row.routeClass}, row.page});
        if (!row.childClass) continue;
        const QString parent = row.path;
        // The root already ends in a slash: "/" and "store" give "/store", where the general form
        // would give "//store". "/users" and "form" give "/users/form".
        const QString child = parent == "/" ? "/" + QString(row.childPath) : parent + "/" + row.childPath;
        all.push_back({child, {row.routeClass, row.childClass}, row.childPage});
    }
    return all;
}

// The page of the route is its own class: an empty frame that only carries the page's name, with
// the drawer and nothing else, is refused.
bool showsPage(const QWidget* page, const QString& name) {
    // The meta-object gives the exact class, so a subclass of the expected page does not match,
    // and a page class without Q_OBJECT would report its base's name. A null page gives false
    // instead of a crash.
    return page && QString::fromLatin1(page->metaObject()->className()) == name;
}

// An error page has no route, so its null entry is listed as "error" and keeps its place in the
// order.
QStringList classesOnStack(const AppRouter& router) {
    QStringList names;
    for (int i = 0; i < router.depth(); ++i)
        names << (router.routeAt(i) ? router.routeAt(i)->name() : "error");
    return names;
}

TEST(RouteTable, HoldsTheTwentyFourRoutesInOrderWithTheirChildren) {
    const std::vector<RouteEntry>& routes = appRoutes();
    // Fatal, because the loop below indexes routes with the positions of kTable.
    ASSERT_EQ(routes.size(), kTable.size());
    int children = 0;
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        const RouteRow& row = kTable[i];
        const RouteEntry& entry = routes[i];
        SCOPED_TRACE(row.routeClass);
        EXPECT_EQ(entry.path, row.path);
        const RouteClass& route = entry.factory(RouterState{row.path});
        EXPECT_EQ(route.name(), row.routeClass);
        EXPECT_EQ(route.pageName(), row.page);
        EXPECT_EQ(&route, &entry.factory(RouterState{row.path})) << "one constant instance per route class";
        if (!row.childClass) {
            EXPECT_TRUE(entry.routes.empty());
            continue;
        }
        // Fatal as well: routes[0] is read next and must exist.
        ASSERT_EQ(entry.routes.size(), 1u);
        ++children;
        EXPECT_EQ(entry.routes[0].path, row.childPath);
        const RouteClass& child = entry.routes[0].factory(RouterState{});
        EXPECT_EQ(child.name(), row.childClass);
        EXPECT_EQ(child.pageName(), row.childPage);
    }
    EXPECT_EQ(children, 8);
    AppRouter router(appRoutes());
    EXPECT_EQ(router.paths().size(), 32);
}

TEST(AppRouter, StartsAtTheHomePage) {
    AppRouter router(appRoutes());
    EXPECT_EQ(router.location(), "/");
    EXPECT_EQ(classesOnStack(router), QStringList({"HomeRoute"}));
    EXPECT_FALSE(router.canPop());
}

// One router serves all the cases, so each go also has to clear what the case before left on the
// stack.
TEST(AppRouter, GoShowsThePagesOfEveryPath) {
    AppRouter router(appRoutes());
    for (const PathCase& c : everyPath()) {
        SCOPED_TRACE(c.path.toStdString());
        router.go(c.path);
        EXPECT_EQ(router.location(), c.path);
        EXPECT_EQ(classesOnStack(router), c.classes);
        EXPECT_TRUE(showsPage(router.currentPage(), c.page));
        EXPECT_EQ(router.currentWidget(), router.currentPage());
        // Only a child path leaves something to pop: "/store" stands above "/", while "/report"
        // stands alone.
        EXPECT_EQ(router.canPop(), c.classes.size() == 2);
    }
}

// Unlike go, a push adds a single page even for a child path: "/users/form" over "/selling" makes
// two locations, with no Users page between them. Pushing "/selling" over itself also makes two.
TEST(AppRouter, PushPutsThePageOfEveryPathOnTopAndPopReturns) {
    AppRouter router(appRoutes());
    router.go("/selling");
    QWidget* selling = router.currentPage();
    for (const PathCase& c : everyPath()) {
        SCOPED_TRACE(c.path.toStdString());
        router.push(c.path);
        EXPECT_EQ(router.locations(), QStringList({"/selling", c.path}));
        EXPECT_EQ(router.routeAt(1)->name(), c.classes.last());
        EXPECT_TRUE(showsPage(router.currentPage(), c.page));
        router.pop();
        EXPECT_EQ(router.locations(), QStringList({"/selling"}));
        // Pointer equality: the page below is the same widget as before the push, not a rebuilt
        // one.
        EXPECT_EQ(router.currentPage(), selling);
    }
}

TEST(AppRouter, UserFormPushedFromTheUsersPageGoesBackToIt) {
    AppRouter router(appRoutes());
    router.go("/users");
    QWidget* users = router.currentPage();
    router.push("/users/form");
    EXPECT_TRUE(showsPage(router.currentPage(), "UserForm"));
    EXPECT_EQ(router.pageAt(0), users);
    router.pop();
    EXPECT_EQ(router.currentPage(), users);
    EXPECT_EQ(router.location(), "/users");
}

TEST(AppRouter, GoingHomeLeavesTheHomePageAlone) {
    AppRouter router(appRoutes());
    router.go("/store");
    QWidget* home = router.pageAt(0);
    EXPECT_EQ(router.locations(), QStringList({"/", "/store"}));
    router.pop();
    EXPECT_EQ(router.currentPage(), home);
    router.go("/report");
    router.push("/login");
    router.push("/customer/form");
    // Three pages are stacked here, none of them Home; go replaces them all instead of adding to
    // them.
    router.go("/");
    EXPECT_EQ(classesOnStack(router), QStringList({"HomeRoute"}));
    EXPECT_FALSE(router.canPop());
}

TEST(AppRouter, PopOnTheLastPageDoesNothing) {
    AppRouter router(appRoutes());
    QWidget* home = router.currentPage();
    router.pop();
    EXPECT_EQ(router.currentPage(), home);
    EXPECT_EQ(router.location(), "/");
}

TEST(AppRouter, FormPagesAreMadeAnewAtEveryBuildOtherPagesStay) {
    struct Case {
        const char* path;
        bool newPage;
    };
    for (const Case c :
         {Case{"/customer/form", true}, Case{"/rent/form", true}, Case{"/due-payment/form", true},
          Case{"/users/form", false}, Case{"/inventory/form", false}, Case{"/store", false}}) {
        SCOPED_TRACE(c.path);
        AppRouter router(appRoutes());
        router.go(c.path);
        QPointer<QWidget> parent = router.pageAt(0);
        QPointer<QWidget> form = router.pageAt(1);
        router.go(c.path);
        EXPECT_EQ(router.pageAt(0), parent) << "the parent's page stays in place";
        // Compared before the deletions run, while the old form still occupies its address and a
        // new page cannot be given the same one.
        EXPECT_EQ(router.pageAt(1) != form.data(), c.newPage);
        flushDeletions();
        // A replaced form is gone after the flush; a kept one is still alive.
        EXPECT_EQ(form.isNull(), c.newPage);
    }
}

TEST(AppRouter, DroppedPagesAreDeleted) {
    AppRouter router(appRoutes());
    router.go("/users/form");
    QPointer<QWidget> users = router.pageAt(0);
    QPointer<QWidget> form = router.pageAt(1);
    router.go("/report");
    flushDeletions();
    EXPECT_TRUE(users.isNull() && form.isNull());
    EXPECT_EQ(router.count(), 1);
}

TEST(AppRouter, AnUnknownPathShowsTheErrorPage) {
    AppRouter router(appRoutes());
    router.go("/no-existe");
    // The location stays the path asked for, although no route matches it.
    EXPECT_EQ(router.location(), "/no-existe");
    EXPECT_EQ(router.routeAt(0), nullptr);
    EXPECT_EQ(router.currentPage()->objectName(), AppRouter::kErrorPageName);
    // A known parent does not rescue an unknown child: the error page is shown, not Users.
    router.push("/users/nada");
    EXPECT_EQ(router.currentPage()->objectName(), AppRouter::kErrorPageName);
}

TEST(AppRouter, TheTestingRouteShowsTheTestingPage) {
    AppRouter router(appRoutes());
    router.go("/testing");
    EXPECT_NE(qobject_cast<TestingPage*>(router.currentPage()), nullptr);
}

TEST(AppRouter, APageGoesBackToThePageBelowElseHome) {
    AppRouter router(appRoutes());
    router.go("/selling");
    router.push("/print-setting");
    AppRouter::back(router.currentPage());
    EXPECT_EQ(router.locations(), QStringList({"/selling"}));
    // With nothing below "/selling", back goes home by replacing it, so the stack is "/" alone and
    // not "/selling" with "/" above.
    AppRouter::back(router.currentPage());
    EXPECT_EQ(router.locations(), QStringList({"/"}));
}

// Both routers are alive at once, so the first lookup succeeds only if it starts from the page and
// not from the newest router.
TEST(AppRouter, PagesFindTheirRouter) {
    AppRouter first(appRoutes());
    AppRouter second(appRoutes());
    EXPECT_EQ(AppRouter::of(first.currentPage()), &first);
    EXPECT_EQ(AppRouter::of(second.currentPage()), &second);
    QWidget loose;
    EXPECT_EQ(AppRouter::of(&loose), &second) << "outside any router: the newest one";
}

}  // namespace app_router_test
