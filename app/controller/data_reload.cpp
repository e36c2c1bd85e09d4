/*
 * Brings the controllers in line with a database that was replaced or emptied. It first drops the
 * selected records, then asks the controllers' values to refresh, and last waits for the session
 * to set the seller. Only the session is awaited here, so other lists may still be loading when
 * the task ends.
 */
#include "controller/data_reload.h"

#include <qcoro/qcorotask.h>

#include "controller/api_log_controller.h"
#include "controller/auth_controller.h"
#include "controller/cliente_controller.h"
#include "controller/expenses_controller.h"
#include "controller/firma_controller.h"
#include "controller/metodo_pago_controller.h"
#include "controller/presence_controller.h"
#include "controller/producto_controller.h"
#include "controller/rent_controller.h"
#include "controller/report_controller.h"
#include "controller/salary_controller.h"
#include "controller/selling/selling_controller.h"
#include "controller/tienda_controller.h"
#include "controller/user_log_controller.h"
#include "controller/usuario_controller.h"
#include "service/backend/service_locator.h"
#include "utils/logger.h"

namespace {

// Waits for the session's value and then copies its user, or none, to the sales counter. A failed
// read is logged and goes no further, so the operation that changed the database is not reported
// as failed for it.
QCoro::Task<void> vendedorDeLaSesion() {
    try {
        co_await authController().sesion.result();
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer la sesión tras cambiar la base"), errorText(e));
    }
    // The selling controller is looked up only when it is registered; without one there is no
    // seller to set.
    if (serviceLocator().isRegistered<SellingController>())
        serviceLocator().get<SellingController>().usuarioSeleccionado.set(authController().usuarioEnSesion());
}

}  // namespace

QCoro::Task<void> releerTrasCambioDeBase() {
    // Selections go before the refreshes, so that no new list arrives beside a record picked from
    // the old data.
    productoController().productoSeleccionado.set(std::nullopt);
    clienteController().clienteSeleccionado.set(std::nullopt);
    usuarioController().usuarioSeleccionado.set(std::nullopt);
    duePaymentController().metodoPagoSeleccionado.set(std::nullopt);
    rentController().selectedRentItem.set(std::nullopt);
    salaryController().selectedUser.set(std::nullopt);
    if (serviceLocator().isRegistered<SellingController>()) {
        SellingController& venta = serviceLocator().get<SellingController>();
        venta.clienteSeleccionado.set(std::nullopt);
        venta.tipoPagoSeleccionado.set(std::nullopt);
    }

    // Has to come before vendedorDeLaSesion, which would otherwise wait for the session read from
    // the old database.
    authController().sesion.refresh();
    usuarioController().existenUsuarios.refresh();
    usuarioController().usuarios.refresh();
    userLogController().userLogs.refresh();
    tiendaController().tienda.refresh();
    firmaController().firmas.refresh();
    apiLogController().apiLogs.refresh();
    productoController().productos.refresh();
    clienteController().paginaClientes.refresh();
    clienteController().clientes.refresh();
    ReportController& r = reportController();
    // The reports hold values of different types; their common base lets one loop refresh them.
    for (ComputedBase* c : std::initializer_list<ComputedBase*>{
             &r.reporte, &r.reporteHoy, &r.reporteAyer, &r.reporetIngresos, &r.resumen, &r.resumenHoy,
             &r.resumenPorDia, &r.ultimasVentas, &r.masVendidos, &r.reporteAgotado})
        c->refresh();
    expensesController().expenses.refresh();
    presenceController().presences.refresh();
    duePaymentController().metodosPago.refresh();
    rentController().rentItems.refresh();
    rentController().rents.refresh();
    salaryController().salaries.refresh();
    salaryController().userSales.refresh();
    co_await vendedorDeLaSesion();
}
