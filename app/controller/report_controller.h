#pragma once

#include <QDateTime>
#include <vector>

#include "model/agotados_del_tablero.h"
#include "model/producto_model.h"
#include "model/resumen_ventas.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The sales reports watched by the report page, its charts and cards.
class ReportController {
  public:
    ReportController();

    // The window start, then its end: the 31 days up to the controller's creation until a page sets
    // another; the clock does not move it.
    ObservableList<QDateTime> rangoFechas;
    // Whole records, read only once something reads them (the dashboard shows the figures below,
    // which the database computes, and reads the records of a list when one is opened).
    // The sales of rangoFechas, by id.
    Computed<std::vector<VentaModel>> reporte;
    // Today's and yesterday's sales; they re-run only when refreshed.
    Computed<std::vector<VentaModel>> reporteHoy;
    Computed<std::vector<VentaModel>> reporteAyer;
    // The sales of rangoFechas grouped by day.
    Computed<std::vector<VentasDelDia>> reporetIngresos;
    // Today's figures; re-run only when refreshed.
    Computed<ResumenVentas> resumenHoy;
    // The figures of rangoFechas per day with sales, in the order of reporetIngresos, computed by the
    // database.
    Computed<std::vector<ResumenDelDia>> resumenPorDia;
    // The figures of rangoFechas (revenue, credit notes apart): the sum of resumenPorDia's days, so one
    // read of the window serves both, and the window's sends held only by the journal, shown apart.
    // It follows that value (declared first), whose refresh reads again.
    Computed<ResumenVentas> resumen;
    // The five latest sales of rangoFechas (highest ids first, as the full list shows them), read
    // through the date index.
    Computed<std::vector<VentaModel>> ultimasVentas;
    // The two best-selling products of rangoFechas, summed by the database.
    Computed<std::vector<ProductItemModel>> masVendidos;
    // How many products have a stock below 1, with the first two by id; re-runs only when refreshed.
    Computed<AgotadosDelTablero> reporteAgotado;

    // Refreshes each value and waits until it has settled before the next.
    static QCoro::Task<> recalcularEnOrden(std::vector<ComputedBase*> valores);
    // What the dashboard shows, computed again after a stored sale changed (deleted, submitted);
    // with `agotados` the out-of-stock list too. The whole-record lists are read afresh when a list
    // opens.
    QCoro::Task<> recalcularTrasCambioDeVenta(bool agotados);

    // What a "Ver todo" list shows, read afresh for a window's end and start.
    static QCoro::Task<std::vector<ProductItemModel>> productosVendidos(QDateTime end, QDateTime start);
    static QCoro::Task<std::vector<VentaModel>> ventasDelRango(QDateTime end, QDateTime start);
    static QCoro::Task<std::vector<ProductoModel>> agotados();
    // The seller a sale names, for its header.
    static QCoro::Task<std::optional<UsuarioModel>> vendedor(int64_t usuario);

  private:
    static std::vector<QDateTime> ultimos31Dias();
    static QCoro::Task<std::vector<VentaModel>> fetchReporte(std::vector<QDateTime> rango);
    static QCoro::Task<std::vector<VentaModel>> fetchReporteHoy();
    static QCoro::Task<std::vector<VentaModel>> fetchReporteAyer();
    static QCoro::Task<std::vector<VentasDelDia>> fetchIngresos(std::vector<QDateTime> rango);
    static QCoro::Task<AgotadosDelTablero> fetchAgotados();
    // `porDia`, this controller's own value, is asked for its result before the first suspension.
    static QCoro::Task<ResumenVentas> sumarDias(Computed<std::vector<ResumenDelDia>>* porDia,
                                                std::vector<QDateTime> rango);
    static QCoro::Task<ResumenVentas> fetchResumenHoy();
    static QCoro::Task<std::vector<VentaModel>> fetchUltimas(std::vector<QDateTime> rango);
    static QCoro::Task<std::vector<ProductItemModel>> fetchMasVendidos(std::vector<QDateTime> rango);
    static QCoro::Task<std::vector<ResumenDelDia>> fetchResumenPorDia(std::vector<QDateTime> rango);
};

ReportController& reportController();
