#include "controller/report_controller.h"

#include <stdexcept>

#include "service/database.h"

namespace {

constexpr qint64 kTreintaYUnDias = 2678400;

void requireRango(const std::vector<QDateTime>& rango) {
    if (rango.empty()) throw std::invalid_argument("El rango de fechas del reporte está vacío");
}

}  // namespace

ReportController::ReportController()
    : rangoFechas(ultimos31Dias()),
      reporte([this] { return fetchReporte(rangoFechas.items()); }, {&rangoFechas}),
      reporteHoy([] { return fetchReporteHoy(); }),
      reporteAyer([] { return fetchReporteAyer(); }),
      reporetIngresos([this] { return fetchIngresos(rangoFechas.items()); }, {&rangoFechas}),
      reporteAgotado([] { return fetchAgotados(); }) {}

std::vector<QDateTime> ReportController::ultimos31Dias() {
    const QDateTime now = QDateTime::currentDateTime();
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

QCoro::Task<std::vector<ProductoModel>> ReportController::fetchAgotados() {
    co_return co_await Database().obtenerProdcutoSinStock();
}

ReportController& reportController() {
    static auto* c = new ReportController;
    return *c;
}
