#pragma once

#include <vector>

#include "model/producto_model.h"
#include "model/resumen_ventas.h"
#include "model/venta_model.h"
#include "pages/components/app_scaffold.h"

class QPushButton;

// The full lists that the report dashboard opens with its "Ver todo" buttons. Each is pushed with a
// snapshot of the dashboard's data at the moment of the tap and does not follow later changes.

// A sale's header: invoice number and seller on the first line, total, product count and date on
// the second; filled orange while the sale is not synchronised. Refused, cancelled and credit-note
// documents say so, since none of them is revenue. The seller reads "Admin" until it is found, and
// when it is not.
QWidget* reportSaleHeader(const VentaModel& venta);
// One line of a sale: description and code, quantity x unit price (tax per unit), and the line's
// total with tax. A missing price, rate or quantity counts 0.
QWidget* reportSaleLineRow(const ProductItemModel& linea);

// The right arrow of an out-of-stock product's row: it makes the product the one the product form
// edits and goes to "/inventory/form", which replaces the report and its pages.
QPushButton* reportEditProductButton(const ProductoModel& producto);

// The products sold in `ventas`: one entry per product id in order of first occurrence, a copy of
// its first line with `cantidad` the quantity summed over every line. Refused, cancelled and
// credit-note documents sold nothing and are passed over; lines without a product id too.
std::vector<ProductItemModel> productosVendidos(const std::vector<VentaModel>& ventas);
// `productos` by quantity sold, most first; ties keep their order.
std::vector<ProductItemModel> porCantidadVendida(std::vector<ProductItemModel> productos);

// A list page: a title bar with a back button, a scrolling body with a margin of 20.
class ReportListPage : public AppScaffold {
    Q_OBJECT

  public:
    explicit ReportListPage(const QString& title, QWidget* parent = nullptr);

  protected:
    // The rows' column; each page fills it once, in its constructor.
    QVBoxLayout* rows() const { return _rows; }
    void addDivider();

  private:
    QVBoxLayout* _rows;
};

// "Ventas Totales": the window's sales, newest first, each its header and lines.
class ReportSales : public ReportListPage {
    Q_OBJECT

  public:
    explicit ReportSales(std::vector<VentaModel> ventas, QWidget* parent = nullptr);

  private:
    const std::vector<VentaModel> _ventas;
};

// "Clientes Totales": the window's days with sales, latest first, with their exact takings (credit
// notes subtracted and shown apart) and their number of sales.
class ReportVisitorAll : public ReportListPage {
    Q_OBJECT

  public:
    explicit ReportVisitorAll(std::vector<ResumenDelDia> dias, QWidget* parent = nullptr);

  private:
    const std::vector<ResumenDelDia> _dias;
};

// "Productos vendidos": the products sold in the window, by quantity sold.
class ReportBestSellerAll : public ReportListPage {
    Q_OBJECT

  public:
    explicit ReportBestSellerAll(std::vector<ProductItemModel> productos, QWidget* parent = nullptr);

  private:
    const std::vector<ProductItemModel> _productos;
};

// "Productos Agotados": the products out of stock; each row's arrow opens the product form on it.
class ReportOutOfStock : public ReportListPage {
    Q_OBJECT

  public:
    explicit ReportOutOfStock(std::vector<ProductoModel> productos, QWidget* parent = nullptr);

  private:
    const std::vector<ProductoModel> _productos;
};
