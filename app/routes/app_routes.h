/*
 * Gives each screen a type of its own that carries its path, its names and the function that
 * builds its widget. Top-level paths begin with a slash and are matched as they stand; child paths
 * are bare words that the router joins to the parent's. Nesting is not visible in these structs:
 * the entry functions declared at the end set it, and appRoutes() sets the order. Screens find one
 * another by path text alone, so changing a kPath also means changing the places that open it.
 */
#pragma once

// The route table: every screen of the application by its path, in the order the router receives
// it. A route's page is made by its buildPage() in app_routes.cpp.

#include <vector>

#include "routes/route.h"

// Each route passes itself to its base as a template argument, which lets the base reach these
// static members without virtual calls.
struct SellingRoute final : Route<SellingRoute> {
    static constexpr const char* kName = "SellingRoute";
    // The leading slash is required at the top level: the router puts one in front of any location
    // that lacks it and then compares the whole text.
    static constexpr const char* kPath = "/selling";
    static constexpr const char* kPage = "Selling";
    static QWidget* buildPage();
};
struct StoreRoute final : Route<StoreRoute> {
    static constexpr const char* kName = "StoreRoute";
    // No leading slash, as this is a child of "/". The router adds a separator only where the
    // parent path does not end in one, which gives "/store".
    static constexpr const char* kPath = "store";
    static constexpr const char* kPage = "Store";
    static QWidget* buildPage();
};
struct HomeRoute final : Route<HomeRoute> {
    static constexpr const char* kName = "HomeRoute";
    // Also the router's default start, the target of the error page's button and the place back()
    // goes when no page lies below. Those use the literal "/", so this path cannot change alone.
    static constexpr const char* kPath = "/";
    static constexpr const char* kPage = "Home";
    static QWidget* buildPage();
};
struct UserLogsRoute final : Route<UserLogsRoute> {
    static constexpr const char* kName = "UserLogsRoute";
    // Matching respects case: "/userLogs" would show the error page.
    static constexpr const char* kPath = "/userlogs";
    static constexpr const char* kPage = "UserLogs";
    static QWidget* buildPage();
};
struct FirmasRoute final : Route<FirmasRoute> {
    static constexpr const char* kName = "FirmasRoute";
    static constexpr const char* kPath = "/firmas";
    static constexpr const char* kPage = "Firma";
    static QWidget* buildPage();
};
struct AsientosRoute final : Route<AsientosRoute> {
    static constexpr const char* kName = "AsientosRoute";
    // The path shares no word with the class name; code that opens this screen needs the path.
    static constexpr const char* kPath = "/por-asentar";
    static constexpr const char* kPage = "AsientosPage";
    static QWidget* buildPage();
};
struct InventoryFormRoute final : Route<InventoryFormRoute> {
    static constexpr const char* kName = "InventoryFormRoute";
    // Reached as "/inventory/form". The same word serves the other forms, each under its own
    // parent.
    static constexpr const char* kPath = "form";
    static constexpr const char* kPage = "InventoryForm";
    static QWidget* buildPage();
};
struct InventoryRoute final : Route<InventoryRoute> {
    static constexpr const char* kName = "InventoryRoute";
    static constexpr const char* kPath = "/inventory";
    static constexpr const char* kPage = "Inventory";
    static QWidget* buildPage();
};
struct ReportRoute final : Route<ReportRoute> {
    static constexpr const char* kName = "ReportRoute";
    static constexpr const char* kPath = "/report";
    static constexpr const char* kPage = "Report";
    static QWidget* buildPage();
};
struct UserFormRoute final : Route<UserFormRoute> {
    static constexpr const char* kName = "UserFormRoute";
    // The users page opens it as "/users/form", written out in two places there: the edit button
    // and the add button.
    static constexpr const char* kPath = "form";
    static constexpr const char* kPage = "UserForm";
    static QWidget* buildPage();
};
struct UserRoute final : Route<UserRoute> {
    static constexpr const char* kName = "UserRoute";
    // Renaming this path moves the child as well, because its full path is built from this one.
    static constexpr const char* kPath = "/users";
    static constexpr const char* kPage = "Users";
    static QWidget* buildPage();
};
// When go() reaches a form that is already open, the override below stops the router from keeping
// that page: it is dropped and built again, and whatever was typed in it is lost. The Customer
// page under it stays. push() builds a new page in any case, whatever the override says.
struct CustomerFormRoute final : Route<CustomerFormRoute> {
    static constexpr const char* kName = "CustomerFormRoute";
    static constexpr const char* kPath = "form";
    static constexpr const char* kPage = "CustomerForm";
    static QWidget* buildPage();
    // Made with its option labels at every build.
    bool newPageOnEveryBuild() const override { return true; }
};
struct CustomerRoute final : Route<CustomerRoute> {
    static constexpr const char* kName = "CustomerRoute";
    static constexpr const char* kPath = "/customer";
    static constexpr const char* kPage = "Customer";
    static QWidget* buildPage();
};
struct CsvPreviewRoute final : Route<CsvPreviewRoute> {
    static constexpr const char* kName = "CsvPreviewRoute";
    static constexpr const char* kPath = "/csv-preview";
    static constexpr const char* kPage = "CsvPreview";
    static QWidget* buildPage();
};
// Its buildPage() also connects the page's own back signal to the router.
struct PrintSettingRoute final : Route<PrintSettingRoute> {
    static constexpr const char* kName = "PrintSettingRoute";
    static constexpr const char* kPath = "/print-setting";
    static constexpr const char* kPage = "PrintSetting";
    static QWidget* buildPage();
};
struct LoginRoute final : Route<LoginRoute> {
    static constexpr const char* kName = "LoginRoute";
    // An ordinary entry: the router never redirects here by itself, so a signed-out user arrives
    // only when some code opens this path.
    static constexpr const char* kPath = "/login";
    static constexpr const char* kPage = "Login";
    static QWidget* buildPage();
};
struct RegisterRoute final : Route<RegisterRoute> {
    static constexpr const char* kName = "RegisterRoute";
    static constexpr const char* kPath = "/register";
    static constexpr const char* kPage = "Register";
    static QWidget* buildPage();
};
// Rebuilt at each go(), like CustomerForm; the Rent page below it can stay in place.
struct RentItemFormRoute final : Route<RentItemFormRoute> {
    static constexpr const char* kName = "RentItemFormRoute";
    static constexpr const char* kPath = "form";
    static constexpr const char* kPage = "RentItemForm";
    static QWidget* buildPage();
    // Made with its option labels at every build.
    bool newPageOnEveryBuild() const override { return true; }
};
struct RentRoute final : Route<RentRoute> {
    static constexpr const char* kName = "RentRoute";
    static constexpr const char* kPath = "/rent";
    static constexpr const char* kPage = "Rent";
    static QWidget* buildPage();
};
struct PresenceRoute final : Route<PresenceRoute> {
    static constexpr const char* kName = "PresenceRoute";
    static constexpr const char* kPath = "/presence";
    static constexpr const char* kPage = "Presence";
    static QWidget* buildPage();
};
struct ExpensesRoute final : Route<ExpensesRoute> {
    static constexpr const char* kName = "ExpensesRoute";
    static constexpr const char* kPath = "/expenses";
    // Follows the spelling of the page class, which differs from the path and the route name.
    static constexpr const char* kPage = "Expanses";
    static QWidget* buildPage();
};
struct SyncRoute final : Route<SyncRoute> {
    static constexpr const char* kName = "SyncRoute";
    static constexpr const char* kPath = "/sync";
    static constexpr const char* kPage = "Sync";
    static QWidget* buildPage();
};
struct ApiLogsRoute final : Route<ApiLogsRoute> {
    static constexpr const char* kName = "ApiLogsRoute";
    // The capital L counts, since the router compares paths with case; "/apilogs" is unknown to
    // it.
    static constexpr const char* kPath = "/apiLogs";
    static constexpr const char* kPage = "ApiLogs";
    static QWidget* buildPage();
};
struct SalariesFormRoute final : Route<SalariesFormRoute> {
    static constexpr const char* kName = "SalariesFormRoute";
    static constexpr const char* kPath = "form";
    static constexpr const char* kPage = "SalariesForm";
    static QWidget* buildPage();
};
struct SalariesRoute final : Route<SalariesRoute> {
    static constexpr const char* kName = "SalariesRoute";
    // A location with spaces around it or slashes at its end still matches: " /salaries/ " is
    // reduced to "/salaries" before the search.
    static constexpr const char* kPath = "/salaries";
    static constexpr const char* kPage = "Salaries";
    static QWidget* buildPage();
};
// Rebuilt at each go() too. The override affects this level and the pages above it, not the
// DuePayment page below.
struct DuePaymentFormRoute final : Route<DuePaymentFormRoute> {
    static constexpr const char* kName = "DuePaymentFormRoute";
    static constexpr const char* kPath = "form";
    static constexpr const char* kPage = "DuePaymentForm";
    static QWidget* buildPage();
    // Made with its option labels at every build.
    bool newPageOnEveryBuild() const override { return true; }
};
struct DuePaymentRoute final : Route<DuePaymentRoute> {
    static constexpr const char* kName = "DuePaymentRoute";
    static constexpr const char* kPath = "/due-payment";
    static constexpr const char* kPage = "DuePayment";
    static QWidget* buildPage();
};
struct RequestFormRoute final : Route<RequestFormRoute> {
    static constexpr const char* kName = "RequestFormRoute";
    // Full path "/request/form". Opened with go() it has the Request page beneath it; opened with
    // push() it has whatever page was on top.
    static constexpr const char* kPath = "form";
    static constexpr const char* kPage = "RequestForm";
    static QWidget* buildPage();
};
struct RequestRoute final : Route<RequestRoute> {
    static constexpr const char* kName = "RequestRoute";
    static constexpr const char* kPath = "/request";
    static constexpr const char* kPage = "Request";
    static QWidget* buildPage();
};
struct TestingRoute final : Route<TestingRoute> {
    static constexpr const char* kName = "TestingRoute";
    static constexpr const char* kPath = "/testing";
    static constexpr const char* kPage = "TestingPage";
    static QWidget* buildPage();
};
struct DevolucionesRoute final : Route<DevolucionesRoute> {
    static constexpr const char* kName = "DevolucionesRoute";
    // Path and page name differ: the screen built here is the class Anulacion.
    static constexpr const char* kPath = "/devoluciones";
    static constexpr const char* kPage = "Anulacion";
    static QWidget* buildPage();
};
struct NotasCreditoRoute final : Route<NotasCreditoRoute> {
    static constexpr const char* kName = "NotasCreditoRoute";
    static constexpr const char* kPath = "/notas-credito";
    static constexpr const char* kPage = "NotaCredito";
    static QWidget* buildPage();
};

// The entries of the top-level routes, each with its child; one operation per route.
RouteEntry sellingRoute();
// Brings StoreRoute along as its child, so Store has no entry function of its own.
RouteEntry homeRoute();
RouteEntry userLogsRoute();
RouteEntry firmasRoute();
// The form comes inside this entry, as do the forms of users, customer, rent, salaries, due
// payment and request. None of them is listed in appRoutes() separately.
RouteEntry inventoryRoute();
RouteEntry reportRoute();
RouteEntry userRoute();
RouteEntry customerRoute();
RouteEntry csvPreviewRoute();
RouteEntry printSettingRoute();
RouteEntry loginRoute();
RouteEntry registerRoute();
RouteEntry rentRoute();
RouteEntry presenceRoute();
RouteEntry expensesRoute();
RouteEntry syncRoute();
RouteEntry apiLogsRoute();
RouteEntry salariesRoute();
RouteEntry duePaymentRoute();
RouteEntry requestRoute();
RouteEntry testingRoute();
RouteEntry devolucionesRoute();
// Declaring an entry function here does not make its screen reachable; appRoutes() has to call it
// as well.
RouteEntry notasCreditoRoute();

// The 23 top-level routes in table order; the router is made from it once.
const std::vector<RouteEntry>& appRoutes();
