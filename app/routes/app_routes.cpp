/*
 * Builds the route table that AppRouter searches. Each buildPage() creates one screen, each entry
 * function wraps a route class and its children in a RouteEntry, and appRoutes() gathers the
 * entries into one vector. For a location the router walks the entries depth first, joins child
 * paths to their parent's, and builds the pages of the chain it finds. The pages are made without
 * a parent here; the router adopts them when it adds them to its stack.
 */
#include "routes/app_routes.h"

#include "pages/anulacion/anulacion.h"
#include "pages/asientos/asientos_page.h"
#include "pages/customer/customer.h"
#include "pages/customer/customer_form.h"
#include "pages/due_payment/due_payment.h"
#include "pages/due_payment/due_payment_form.h"
#include "pages/expenses/expanses.h"
#include "pages/home/home.h"
#include "pages/inventory/csv_preview.h"
#include "pages/inventory/inventory.h"
#include "pages/inventory/inventory_form.h"
#include "pages/login/login.h"
#include "pages/logs/api_logs.h"
#include "pages/logs/firma_page.h"
#include "pages/logs/user_logs.h"
#include "pages/nota_credito/nota_credito.h"
#include "pages/presence/presence.h"
#include "pages/print_setting/print_setting.h"
#include "pages/register/register.h"
#include "pages/rent/rent_item_form.h"
#include "pages/rent/rent_page.h"
#include "pages/report/report.h"
#include "pages/request/request_form.h"
#include "pages/request/request_page.h"
#include "pages/salaries/salaries_form.h"
#include "pages/salaries/salaries_page.h"
#include "pages/selling/selling.h"
#include "pages/store/store_page.h"
#include "pages/sync/sync_page.h"
#include "pages/testing/testing_page.h"
#include "pages/users/user_form.h"
#include "pages/users/users_page.h"
#include "routes/app_router.h"

namespace {

// A page with a back action of its own (its backRequested signal) goes back in the router.
template <typename Page>
QWidget* withBackAction(Page* page) {
    // The router is looked up when the signal fires, by climbing the parents of the page, so the
    // page need not be inside a router yet. back() then pops the page, or goes to "/" when nothing
    // lies below. The page is also the context, so the connection ends with it.
    QObject::connect(page, &Page::backRequested, page, [page] { AppRouter::back(page); });
    return page;
}

}  // namespace

// One line per page: the route makes its page's own class.
// clang-format off
QWidget* SellingRoute::buildPage() { return new Selling; }
QWidget* HomeRoute::buildPage() { return new Home; }
QWidget* StoreRoute::buildPage() { return new Store; }
QWidget* UserLogsRoute::buildPage() { return new UserLogs; }
QWidget* FirmasRoute::buildPage() { return new Firma; }
QWidget* AsientosRoute::buildPage() { return new AsientosPage; }
QWidget* InventoryRoute::buildPage() { return new Inventory; }
QWidget* InventoryFormRoute::buildPage() { return new InventoryForm; }
QWidget* ReportRoute::buildPage() { return new Report; }
QWidget* UserRoute::buildPage() { return new Users; }
QWidget* UserFormRoute::buildPage() { return new UserForm; }
QWidget* CustomerRoute::buildPage() { return new Customer; }
QWidget* CustomerFormRoute::buildPage() { return new CustomerForm; }
QWidget* CsvPreviewRoute::buildPage() { return new CsvPreview; }
// The one page wired through withBackAction. For pages that are or contain an AppScaffold, the
// router connects the back signal itself when they come on top.
QWidget* PrintSettingRoute::buildPage() { return withBackAction(new PrintSetting); }
QWidget* LoginRoute::buildPage() { return new Login; }
QWidget* RegisterRoute::buildPage() { return new Register; }
QWidget* RentRoute::buildPage() { return new Rent; }
QWidget* RentItemFormRoute::buildPage() { return new RentItemForm; }
QWidget* PresenceRoute::buildPage() { return new Presence; }
// The page class is spelled Expanses, unlike its route.
QWidget* ExpensesRoute::buildPage() { return new Expanses; }
QWidget* SyncRoute::buildPage() { return new Sync; }
QWidget* ApiLogsRoute::buildPage() { return new ApiLogs; }
QWidget* SalariesRoute::buildPage() { return new Salaries; }
QWidget* SalariesFormRoute::buildPage() { return new SalariesForm; }
QWidget* DuePaymentRoute::buildPage() { return new DuePayment; }
QWidget* DuePaymentFormRoute::buildPage() { return new DuePaymentForm; }
QWidget* RequestRoute::buildPage() { return new Request; }
QWidget* RequestFormRoute::buildPage() { return new RequestForm; }
QWidget* TestingRoute::buildPage() { return new TestingPage; }
// The route and the page have different names here: /devoluciones shows Anulacion.
QWidget* DevolucionesRoute::buildPage() { return new Anulacion; }
QWidget* NotasCreditoRoute::buildPage() { return new NotaCredito; }
// clang-format on

RouteEntry sellingRoute() {
    return routeEntry<SellingRoute>();
}
RouteEntry homeRoute() {
    // The parent path already ends in a slash, so "/" and "store" join as "/store". Going there
    // stacks Home with Store on top, and going back from Store shows Home.
    return routeEntry<HomeRoute>({routeEntry<StoreRoute>()});
}
RouteEntry userLogsRoute() {
    return routeEntry<UserLogsRoute>();
}
RouteEntry firmasRoute() {
    return routeEntry<FirmasRoute>();
}
RouteEntry asientosRoute() {
    return routeEntry<AsientosRoute>();
}
RouteEntry inventoryRoute() {
    // "/inventory" and "form" join as "/inventory/form". go() to it gives a stack of two pages,
    // while push() adds the form alone on top of the current page.
    return routeEntry<InventoryRoute>({routeEntry<InventoryFormRoute>()});
}
RouteEntry reportRoute() {
    return routeEntry<ReportRoute>();
}
RouteEntry userRoute() {
    // UserList and its add button open this child by its full path, "/users/form".
    return routeEntry<UserRoute>({routeEntry<UserFormRoute>()});
}
RouteEntry customerRoute() {
    // A second go() to "/customer/form" keeps the Customer page in place and builds only the form
    // anew, because that route asks for a new page every time.
    return routeEntry<CustomerRoute>({routeEntry<CustomerFormRoute>()});
}
RouteEntry csvPreviewRoute() {
    return routeEntry<CsvPreviewRoute>();
}
RouteEntry printSettingRoute() {
    return routeEntry<PrintSettingRoute>();
}
RouteEntry loginRoute() {
    return routeEntry<LoginRoute>();
}
RouteEntry registerRoute() {
    return routeEntry<RegisterRoute>();
}
RouteEntry rentRoute() {
    return routeEntry<RentRoute>({routeEntry<RentItemFormRoute>()});
}
RouteEntry presenceRoute() {
    return routeEntry<PresenceRoute>();
}
RouteEntry expensesRoute() {
    return routeEntry<ExpensesRoute>();
}
RouteEntry syncRoute() {
    return routeEntry<SyncRoute>();
}
RouteEntry apiLogsRoute() {
    return routeEntry<ApiLogsRoute>();
}
RouteEntry salariesRoute() {
    // Several children are called "form"; only the parent path tells them apart. As a top-level
    // entry "form" would never match, since the locations searched for begin with a slash.
    return routeEntry<SalariesRoute>({routeEntry<SalariesFormRoute>()});
}
RouteEntry duePaymentRoute() {
    return routeEntry<DuePaymentRoute>({routeEntry<DuePaymentFormRoute>()});
}
RouteEntry requestRoute() {
    return routeEntry<RequestRoute>({routeEntry<RequestFormRoute>()});
}
RouteEntry testingRoute() {
    return routeEntry<TestingRoute>();
}
RouteEntry devolucionesRoute() {
    return routeEntry<DevolucionesRoute>();
}
RouteEntry notasCreditoRoute() {
    return routeEntry<NotasCreditoRoute>();
}

const std::vector<RouteEntry>& appRoutes() {
    // Filled at the first call and shared by later ones. The first entry whose full path equals
    // the location wins, so of two equal paths the later would never be shown; the order is also
    // that of AppRouter::paths().
    static const std::vector<RouteEntry> routes = {
        sellingRoute(), homeRoute(),         userLogsRoute(),     firmasRoute(),     inventoryRoute(),
        reportRoute(),  userRoute(),         customerRoute(),     csvPreviewRoute(), printSettingRoute(),
        loginRoute(),   registerRoute(),     rentRoute(),         presenceRoute(),   expensesRoute(),
        syncRoute(),    apiLogsRoute(),      salariesRoute(),     duePaymentRoute(), requestRoute(),
        testingRoute(), devolucionesRoute(), notasCreditoRoute(), asientosRoute(),
    };
    return routes;
}
