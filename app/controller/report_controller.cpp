/*
 * Computes the sales reports, dashboard figures and out-of-stock list from database queries and
 * holds them as observed values. Those that depend on rangoFechas run again when the window
 * changes; the others wait for a refresh. The window's total is not queried as a whole but added
 * up from the per-day figures, so the two are tied and must be refreshed in that order. After a
 * sale changes, the dashboard's values are recomputed one at a time, while the full lists are read
 * separately on request.
 */
#include "controller/report_controller.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

#include "service/database/database.h"

namespace {

// 31 days in seconds, the unit addSecs takes: 31 × 86400 = 2678400.
constexpr qint64 kTreintaYUnDias = 2678400;
// The out-of-stock products the card names.
constexpr int64_t kAgotadosEnTarjeta = 2;

// Guards front() and back(), which are undefined on an empty vector. The callers are coroutines,
// so the exception comes out where their result is awaited.
void requireRango(const std::vector<QDateTime>& rango) {
    if (rango.empty()) throw std::invalid_argument("El rango de fechas del reporte está vacío");
}

}  // namespace

// Members are built in declaration order, so rangoFechas and resumenPorDia must stay declared
// before the values that name them as dependencies. The fetchers take the window by value, so
// changing it during a read does not alter the read under way.
ReportController::ReportController()
    : rangoFechas(ultimos31Dias()),
      reporte([this] { return fetchReporte(rangoFechas.items()); }, {&rangoFechas},
              ComputedBase::StartOn::firstRead),
      reporteHoy([] { return fetchReporteHoy(); }, {}, ComputedBase::StartOn::firstRead),
      reporteAyer([] { return fetchReporteAyer(); }, {}, ComputedBase::StartOn::firstRead),
      reporetIngresos([this] { return fetchIngresos(rangoFechas.items()); }, {&rangoFechas},
                      ComputedBase::StartOn::firstRead),
      resumenHoy([] { return fetchResumenHoy(); }),
      resumenPorDia([this] { return fetchResumenPorDia(rangoFechas.items()); }, {&rangoFechas}),
      resumen([this] { return sumarDias(&resumenPorDia, rangoFechas.items()); }, {&resumenPorDia}),
      ultimasVentas([this] { return fetchUltimas(rangoFechas.items()); }, {&rangoFechas}),
      masVendidos([this] { return fetchMasVendidos(rangoFechas.items()); }, {&rangoFechas}),
      reporteAgotado([] { return fetchAgotados(); }) {}

QCoro::Task<std::vector<VentaModel>> ReportController::fetchUltimas(std::vector<QDateTime> rango) {
    requireRango(rango);
    // The queries take the end first, while the list holds the start first; hence back() before
    // front() here and in the other fetchers.
    co_return co_await Database().ultimasVentas(rango.back(), rango.front(), 5);
}

QCoro::Task<std::vector<ProductItemModel>> ReportController::fetchMasVendidos(std::vector<QDateTime> rango) {
    requireRango(rango);
    co_return co_await Database().productosVendidos(rango.back(), rango.front(), 2);
}

QCoro::Task<ResumenVentas> ReportController::sumarDias(Computed<std::vector<ResumenDelDia>>* porDia,
                                                       std::vector<QDateTime> rango) {
    requireRango(rango);
    // Each day's figures are whole cents of the same sales, so their sum is the window's exactly.
    const std::vector<ResumenDelDia> dias = co_await porDia->result();
    // With no sales days the loop adds nothing, and the total holds only the sends read below.
    ResumenVentas total;
    for (const ResumenDelDia& d : dias) total.sumar(d.resumen);
    // The sends held only by the journal belong to no sales day: read for the window itself.
    QCoro::Task<ResumenVentas> inciertos = Database().resumenInciertos(rango.back(), rango.front());
    total.sumar(co_await std::move(inciertos));
    co_return total;
}

// The same clock reading is passed as end and start, so the two cannot fall on different sides of
// midnight.
QCoro::Task<ResumenVentas> ReportController::fetchResumenHoy() {
    const QDateTime now = QDateTime::currentDateTime();
    co_return co_await Database().resumenVentas(now, now);
}

QCoro::Task<std::vector<ResumenDelDia>> ReportController::fetchResumenPorDia(std::vector<QDateTime> rango) {
    requireRango(rango);
    co_return co_await Database().resumenPorDia(rango.back(), rango.front());
}

std::vector<QDateTime> ReportController::ultimos31Dias() {
    const QDateTime now = QDateTime::currentDateTime();
    // Start first, then end, as the fetchers expect: at 10:00 on 31 May the start is 10:00 on 30
    // April. Seconds count elapsed time, so a daylight-saving change in between shifts the start's
    // clock time.
    return {now.addSecs(-kTreintaYUnDias), now};
}

QCoro::Task<std::vector<VentaModel>> ReportController::fetchReporte(std::vector<QDateTime> rango) {
    requireRango(rango);
    co_return co_await Database().obtenerReportes(rango.back(), rango.front());
}

QCoro::Task<std::vector<VentaModel>> ReportController::fetchReporteHoy() {
    const QDateTime now = QDateTime::currentDateTime();
    co_return co_await Database().obtenerReporteHoy(now);
}

QCoro::Task<std::vector<VentaModel>> ReportController::fetchReporteAyer() {
    const QDateTime now = QDateTime::currentDateTime();
    co_return co_await Database().obtenerReporteAyer(now);
}

QCoro::Task<std::vector<VentasDelDia>> ReportController::fetchIngresos(std::vector<QDateTime> rango) {
    requireRango(rango);
    co_return co_await Database().obtenerVentasPorFecha(rango.back(), rango.front());
}

QCoro::Task<AgotadosDelTablero> ReportController::fetchAgotados() {
    co_return co_await Database().agotadosDelTablero(kAgotadosEnTarjeta);
}

// Running one value at a time keeps a dependent value from being refreshed before the one it reads
// has settled. The loading state is tested before each wait, so a value that has already settled
// is not waited on for a signal that may not come, and a change that leaves it loading leads to
// another wait.
QCoro::Task<> ReportController::recalcularEnOrden(std::vector<ComputedBase*> valores) {
    for (ComputedBase* v : valores) {
        v->refresh();
        while (v->isLoading()) co_await qCoro(v, &ObservableBase::changed);
    }
}

QCoro::Task<> ReportController::recalcularTrasCambioDeVenta(bool agotados) {
    // resumenPorDia comes before resumen, which adds up its result.
    std::vector<ComputedBase*> valores{&resumenPorDia, &resumen, &resumenHoy, &ultimasVentas, &masVendidos};
    if (agotados) valores.push_back(&reporteAgotado);
    QCoro::Task<> recalculo = recalcularEnOrden(std::move(valores));
    co_await std::move(recalculo);
}

// Passes no limit, unlike fetchMasVendidos, which asks for 2.
QCoro::Task<std::vector<ProductItemModel>> ReportController::productosVendidos(QDateTime end,
                                                                               QDateTime start) {
    co_return co_await Database().productosVendidos(end, start);
}

QCoro::Task<std::vector<VentaModel>> ReportController::ventasDelRango(QDateTime end, QDateTime start) {
    co_return co_await Database().obtenerReportes(end, start);
}

QCoro::Task<std::vector<ProductoModel>> ReportController::agotados() {
    co_return co_await Database().obtenerProdcutoSinStock();
}

QCoro::Task<std::optional<UsuarioModel>> ReportController::vendedor(int64_t usuario) {
    co_return co_await Database().obtenerUserPorId(usuario);
}

ReportController& reportController() {
    // Created on the first call and not deleted, so the `this` and member addresses held by its
    // lambdas stay valid for the life of the process.
    static auto* c = new ReportController;
    return *c;
}
