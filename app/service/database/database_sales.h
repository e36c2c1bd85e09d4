#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "model/resumen_ventas.h"
#include "service/storage/db_handle.h"

struct BusquedaVentas;
struct ProductItemModel;
struct VentaModel;
struct VentasDelDia;

// The sales and credit notes, and the reports read from them.
//
// Every write of a sale records a fiscal fact: it finishes after commit and its failure reaches
// the caller. Date windows take whole local days, the window's end first and its start second.
class DatabaseSales {
  public:
    // synchronous write: stores the sale as its caller set it (the synchronisation flag included); a
    // sale whose id is none is numbered by the database. Yields the stored sale, carrying its id.
    QCoro::Task<VentaModel> agregarVenta(VentaModel venta);
    // The sale half of storing a sale or credit note: puts it inside the write transaction the caller
    // holds, writing its new id back, so the invoice-sequence advance can commit with it or not at all.
    static void putVentaIn(DbHandle& h, VentaModel& venta);
    // synchronous write, one transaction: stores a sale or credit note and advances the store's
    // invoice sequence, so a document number is consumed exactly when its document is stored. Fails
    // with nothing stored when either half fails. Yields the stored document, carrying its id.
    QCoro::Task<VentaModel> agregarVentaConSecuencial(VentaModel venta);
    // asynchronous write, awaited: replaces the sale with its id, else inserts it.
    QCoro::Task<void> actualizarVenta(VentaModel venta);
    // asynchronous write, awaited, one transaction: the outcome of a submission or a cancellation on
    // the document as stored at that moment (its state; with `enviada`, also marked as sent with the
    // time of the change). A document no longer stored is not brought back: false.
    QCoro::Task<bool> registrarEstadoVenta(int64_t id, int64_t estado, bool enviada);
    // asynchronous write, awaited: an id that is not stored removes nothing.
    QCoro::Task<void> eliminarVenta(int64_t id);
    // read
    QCoro::Task<std::optional<VentaModel>> obtenerVentaPorId(int64_t id);
    // read: the sales whose esSincronizado is false (not none), by id.
    QCoro::Task<std::vector<VentaModel>> obtenerVentasNoSincronizadas();
    // read: authorised sales (estado 1 or 3, or 13 while a cancellation awaits confirmation), newest
    // fechaCreacion first, found by invoice number when one
    // is given (the customer name is then ignored), else by customer name; both blank finds nothing.
    QCoro::Task<BusquedaVentas> buscarVentas(std::optional<QString> numeroFactura = std::nullopt,
                                             std::optional<QString> clienteNombre = std::nullopt);
    // read: the credit notes that still credit `factura` (neither refused nor cancelled), by id: those
    // that name its id, and those stored before notes named their invoice (with the credit note's
    // document type or with none) whose text names its number.
    QCoro::Task<std::vector<VentaModel>> notasDeCredito(VentaModel factura);
    // The figures of the sales of whole local days from start's day to end's day, computed by the
    // database from the date index without reading the sales' lines.
    QCoro::Task<ResumenVentas> resumenVentas(QDateTime end, QDateTime start);
    // The same per local day, days with a sale only, in the order in which they first occur among the
    // sales by id.
    QCoro::Task<std::vector<ResumenDelDia>> resumenPorDia(QDateTime end, QDateTime start);
    // The sends of the same days held only by the attempt journal, without a known outcome (only the
    // figures' *Inciertas fields are set); resumenVentas includes them.
    QCoro::Task<ResumenVentas> resumenInciertos(QDateTime end, QDateTime start);
    // read: every sale of the window, whatever its state, by id.
    QCoro::Task<std::vector<VentaModel>> obtenerReportes(QDateTime end, QDateTime start);
    // The products sold in the window: per product id a copy of its first line (sales by id, lines in
    // order) whose `cantidad` is the quantity summed over every line. Refused, cancelled and
    // credit-note documents sold nothing; lines without a product id are passed over. In order of
    // first occurrence, or, with `masVendidos`, only that many, most sold first (ties by first
    // occurrence). Summed by the database from per-line data it keeps beside the sales.
    QCoro::Task<std::vector<ProductItemModel>> productosVendidos(
        QDateTime end, QDateTime start, std::optional<int> masVendidos = std::nullopt);
    // The window's `cuantas` latest sales (highest ids first), whatever their state.
    QCoro::Task<std::vector<VentaModel>> ultimasVentas(QDateTime end, QDateTime start, int cuantas);
    // read: the sales of the window grouped by local day, the days in the order of their first sale.
    QCoro::Task<std::vector<VentasDelDia>> obtenerVentasPorFecha(QDateTime end, QDateTime start);
    // read: the sales of now's local day.
    QCoro::Task<std::vector<VentaModel>> obtenerReporteHoy(QDateTime now = QDateTime::currentDateTime());
    // read: the sales of the calendar day before now's day.
    QCoro::Task<std::vector<VentaModel>> obtenerReporteAyer(QDateTime now = QDateTime::currentDateTime());
    // read: the window's sales made by that user (0 when none), by id.
    QCoro::Task<std::vector<VentaModel>> obtenerReportePorId(QDateTime end, QDateTime start,
                                                             std::optional<int64_t> usuario);

  protected:
    // Reached through Database, which opens the shared handle.
    DatabaseSales() = default;
};
