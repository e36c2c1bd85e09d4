/*
 * Builds the rows and pages of the report's full lists, and the sums behind the best-seller list.
 * Each page constructor keeps the data it is given in a const member and fills one column from it,
 * with a divider after each entry and a stretch at the end. Rows come from filaDeLista, except a
 * sale's header, which has its own frame and gets the seller's name later from a coroutine.
 * productosVendidos merges the lines of many sales into one entry per product, and
 * porCantidadVendida ranks such entries.
 */
#include "pages/report/report_lists.h"

#include <qcoro/qcorotask.h>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

#include "controller/producto_controller.h"
#include "controller/report_controller.h"
#include "invoice/totales.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/icons.h"
#include "pages/components/tone.h"
#include "routes/app_router.h"
#include "service/fiscal/estado_documento.h"
#include "utils/constant.h"
#include "utils/date_utils.h"

namespace {

// A label of a row; `ajusta` wraps it (a description) at the row's width. Wrapping is costly to lay out,
// so the short texts of a sale's header stay on one line.
QLabel* etiquetaDeLista(const QString& objectName, const QString& texto, const QString& estilo = {},
                        bool ajusta = true) {
    auto* l = new QLabel(texto);
    l->setObjectName(objectName);
    // Plain text makes a description such as "<b>X</b>" appear as typed; by default a QLabel would
    // take it for rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(ajusta);
    if (!estilo.isEmpty()) l->setStyleSheet(estilo);
    return l;
}

// A row of a list: title over subtitle on the left, the trailing text on the right.
QWidget* filaDeLista(const QString& objectName, const QString& titulo, const QString& subtitulo,
                     const QString& final, QHBoxLayout** extra = nullptr) {
    auto* fila = new QWidget;
    fila->setObjectName(objectName);
    auto* l = new QHBoxLayout(fila);
    l->setContentsMargins(0, 4, 0, 4);
    auto* textos = new QVBoxLayout;
    textos->addWidget(etiquetaDeLista(QStringLiteral("titulo"), titulo));
    textos->addWidget(etiquetaDeLista(QStringLiteral("subtitulo"), subtitulo, mutedTextStyle()));
    // The stretch of 1 gives the texts the spare width, so the trailing label stays at the right
    // edge. `extra` hands out the row's layout, and a widget added to it lands after that label.
    l->addLayout(textos, 1);
    l->addWidget(etiquetaDeLista(QStringLiteral("final"), final));
    if (extra) *extra = l;
    return fila;
}

// Replaces the "Admin" of a header once the seller is found. A QCoro task starts at once and runs
// on after the caller drops it, so the parameters are held by value, and the QPointer turns null
// if the label is destroyed during the wait.
QCoro::Task<> nombrarVendedor(QPointer<QLabel> etiqueta, QString numero, int64_t usuario) {
    std::optional<UsuarioModel> vendedor;
    try {
        vendedor = co_await ReportController::vendedor(usuario);
    } catch (...) {
        co_return;  // the header keeps "Admin"
    }
    if (etiqueta && vendedor) etiqueta->setText(numero + QStringLiteral(" - ") + vendedor->nombre);
}

// The suffix after a sale's product count. The state goes first: one that is not recognised, or
// that seMarcaEnListas picks, shows its label even on a credit note. An ordinary sale gets an
// empty string.
QString clase(const VentaModel& v) {
    const std::optional<EstadoDocumento> estado = estadoDocumento(v.estado);
    if (!estado || seMarcaEnListas(*estado)) return QStringLiteral(" · ") + etiquetaEstadoDocumento(v.estado);
    if (v.esNotaCredito()) return QStringLiteral(" · Nota de crédito");
    return {};
}

// The state alone does not decide: a credit note is passed over whatever its state.
bool vendio(const VentaModel& v) {
    return almacenadoCuentaComoIngreso(v.estado) && !v.esNotaCredito();
}

}  // namespace

QWidget* reportSaleHeader(const VentaModel& v) {
    auto* caja = new QFrame;
    caja->setObjectName(QStringLiteral("ventaCabecera"));
    caja->setProperty("sincronizado", v.esSincronizado == true);
    if (v.esSincronizado != true) {
        caja->setAttribute(Qt::WA_StyledBackground, true);
        // The id selector keeps the fill and the corners on the frame; a declaration without a
        // selector would reach the labels inside as well.
        caja->setStyleSheet(
            QStringLiteral("#ventaCabecera { %1 border-radius: 8px; }").arg(toneFillStyle(Tone::warning)));
    }
    auto* l = new QVBoxLayout(caja);
    l->setContentsMargins(8, 8, 8, 8);
    const QString numero = v.numeroFactura.value_or(QString());
    auto* vendedor =
        etiquetaDeLista(QStringLiteral("vendedor"), numero + QStringLiteral(" - Admin"), {}, false);
    l->addWidget(vendedor);
    nombrarVendedor(vendedor, numero, v.usuario);
    auto* segunda = new QHBoxLayout;
    // For 3 products on a credit note in an unmarked state, this is the total followed by "(3) ·
    // Nota de crédito".
    segunda->addWidget(etiquetaDeLista(QStringLiteral("total"),
                                       QStringLiteral("%1 (%2)%3")
                                           .arg(currency().format(v.precioTotal),
                                                QString::number(v.productoTotal), clase(v)),
                                       {}, false),
                       1);
    segunda->addWidget(etiquetaDeLista(QStringLiteral("fecha"), dateDayWithTime().format(v.fechaCreacion),
                                       v.esSincronizado == true ? mutedTextStyle() : QString(), false));
    l->addLayout(segunda);
    return caja;
}

QWidget* reportSaleLineRow(const ProductItemModel& linea) {
    // The amounts the invoice says: the one computation of the sale, its unit discount applied.
    const TotalesLinea total = totalesLineaNota(linea);
    const double precio = linea.precioUnitario.value_or(0);
    const double descuento = linea.descuentoUnitario.value_or(0);
    // Quantity 1 gives the tax of a single unit for the parentheses. With quantity 3, price 10 and
    // discount 2 the subtitle reads "3 x 10 - 2" in currency format and then that tax, while the
    // trailing text is the total of all 3.
    const TotalesLinea unidad = totalesLinea(precio, descuento, 1, linea.itbms.value_or(0));
    const QString conDescuento =
        descuento > 0 ? currency().format(precio) + QStringLiteral(" - ") + currency().format(descuento)
                      : currency().format(precio);
    return filaDeLista(
        QStringLiteral("lineaDeVenta"),
        linea.descripcion.value_or(QString()) + QStringLiteral(" - ") +
            linea.codigoPrincipal.value_or(QString()),
        QStringLiteral("%1 x %2 (%3)")
            .arg(QString::number(linea.cantidad.value_or(0)), conDescuento, currency().format(unidad.itbms)),
        currency().format(total.total));
}

QPushButton* reportEditProductButton(const ProductoModel& producto) {
    auto* abrir = makeButton(QString(), ButtonVariant::ghost, nullptr, QStringLiteral("abrir"));
    setIcon(abrir, QStringLiteral("forward"));
    abrir->setToolTip(QStringLiteral("Editar producto"));
    // The handler holds its own copy of the product, so it does not depend on the list that made
    // the button. The selection is set before the route changes, so that the form finds it. The
    // router is looked up on the click because the button has no parent yet when it is made.
    QObject::connect(abrir, &QPushButton::clicked, abrir, [abrir, producto] {
        productoController().productoSeleccionado.set(producto);
        if (AppRouter* router = AppRouter::of(abrir)) router->go(QStringLiteral("/inventory/form"));
    });
    return abrir;
}

std::vector<ProductItemModel> productosVendidos(const std::vector<VentaModel>& ventas) {
    std::vector<ProductItemModel> productos;
    // Product id to index in `productos`: the vector keeps the order of first occurrence, the map
    // only finds an entry again.
    std::unordered_map<int64_t, std::size_t> posicion;
    for (const VentaModel& v : ventas) {
        if (!vendio(v)) continue;
        for (const ProductItemModel& linea : v.items) {
            if (!linea.id) continue;
            const int64_t cantidad = linea.cantidad.value_or(0);
            // Offers the index the next entry would get, and changes nothing if the id is known.
            // Lines of id 7 with 2, id 9 with 1 and id 7 with 3 give two entries: 7 with 5, then 9
            // with 1.
            auto [it, nuevo] = posicion.try_emplace(*linea.id, productos.size());
            if (nuevo) {
                productos.push_back(linea);
                // Set even when the line had no quantity, so the sum below can dereference it
                // without a check.
                productos.back().cantidad = cantidad;
            } else {
                productos[it->second].cantidad = *productos[it->second].cantidad + cantidad;
            }
        }
    }
    return productos;
}

std::vector<ProductItemModel> porCantidadVendida(std::vector<ProductItemModel> productos) {
    // Only a stable sort keeps ties in order: quantities 2, 5, 2 become 5 and then the two 2s as
    // they came.
    std::stable_sort(productos.begin(), productos.end(),
                     [](const ProductItemModel& a, const ProductItemModel& b) {
                         return a.cantidad.value_or(0) > b.cantidad.value_or(0);
                     });
    return productos;
}

ReportListPage::ReportListPage(const QString& title, QWidget* parent) : AppScaffold(title, parent) {
    QPushButton* atras =
        addTitleButton(QStringLiteral("Atrás"), ButtonVariant::ghost, QStringLiteral("back"));
    markBackControl(atras);
    connect(atras, &QPushButton::clicked, this, [this] { AppRouter::back(this); });
    auto* body = new QWidget;
    _rows = new QVBoxLayout(body);
    _rows->setContentsMargins(20, 20, 20, 20);
    _rows->setSpacing(4);
    setBody(body, /*scrollable*/ true);
}

void ReportListPage::addDivider() {
    auto* linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFrameShadow(QFrame::Sunken);
    _rows->addWidget(linea);
}

ReportSales::ReportSales(std::vector<VentaModel> ventas, QWidget* parent)
    : ReportListPage(QStringLiteral("Ventas Totales"), parent), _ventas(std::move(ventas)) {
    setObjectName(QStringLiteral("ReportSales"));
    // Shows the sales in the order given and passes none over, unlike productosVendidos.
    for (std::size_t i = 0; i < _ventas.size(); ++i) {
        auto* bloque = new QWidget;
        bloque->setObjectName(QStringLiteral("venta:%1").arg(i));
        auto* l = new QVBoxLayout(bloque);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(reportSaleHeader(_ventas[i]));
        l->addSpacing(8);
        for (const ProductItemModel& linea : _ventas[i].items) l->addWidget(reportSaleLineRow(linea));
        rows()->addWidget(bloque);
        addDivider();
    }
    rows()->addStretch();
}

ReportVisitorAll::ReportVisitorAll(std::vector<ResumenDelDia> dias, QWidget* parent)
    : ReportListPage(QStringLiteral("Clientes Totales"), parent), _dias(std::move(dias)) {
    setObjectName(QStringLiteral("ReportVisitorAll"));
    int n = 0;
    // Walks from the back, so `dias` must come in ascending order for the latest day to be on top;
    // "dia:0" is its last element.
    for (auto it = _dias.rbegin(); it != _dias.rend(); ++it, ++n) {
        const ResumenVentas& r = it->resumen;
        QString takings = currency().format(r.neto());
        // Sales of 100 with 20 in credit notes read "80 (ventas 100, notas de crédito -20)", each
        // amount in currency format. A day without credit notes shows the net amount alone.
        if (r.notasCredito > 0)
            takings += QStringLiteral(" (ventas %1, notas de crédito -%2)")
                           .arg(currency().format(r.ingresos()), currency().format(r.totalNotasCredito()));
        rows()->addWidget(
            filaDeLista(QStringLiteral("dia:%1").arg(n),
                        dateWithoutTime().format(QDateTime(it->dia, QTime(0, 0), Qt::LocalTime)), takings,
                        QString::number(r.ventas) + QStringLiteral(" Personas")));
        addDivider();
    }
    rows()->addStretch();
}

ReportBestSellerAll::ReportBestSellerAll(std::vector<ProductItemModel> productos, QWidget* parent)
    : ReportListPage(QStringLiteral("Productos vendidos"), parent), _productos(std::move(productos)) {
    setObjectName(QStringLiteral("ReportBestSellerAll"));
    // Sorts a copy, so _productos keeps the order it came in. The index in a row's name is its
    // rank: "producto:0" sold most.
    const std::vector<ProductItemModel> orden = porCantidadVendida(_productos);
    for (std::size_t i = 0; i < orden.size(); ++i) {
        const ProductItemModel& p = orden[i];
        rows()->addWidget(filaDeLista(QStringLiteral("producto:%1").arg(i), p.descripcion.value_or(QString()),
                                      currency().format(p.precioUnitario.value_or(0)) +
                                          QStringLiteral(" - ") + p.codigoPrincipal.value_or(QString()),
                                      QStringLiteral(" %1 Vendidos").arg(p.cantidad.value_or(0))));
        addDivider();
    }
    rows()->addStretch();
}

ReportOutOfStock::ReportOutOfStock(std::vector<ProductoModel> productos, QWidget* parent)
    : ReportListPage(QStringLiteral("Productos Agotados"), parent), _productos(std::move(productos)) {
    setObjectName(QStringLiteral("ReportOutOfStock"));
    for (std::size_t i = 0; i < _productos.size(); ++i) {
        const ProductoModel& p = _productos[i];
        QHBoxLayout* fila = nullptr;
        rows()->addWidget(
            filaDeLista(QStringLiteral("producto:%1").arg(i), p.descripcion,
                        currency().format(p.precioUnitario) + QStringLiteral(" - ") + p.codigoPrincipal,
                        QStringLiteral(" %1").arg(p.cantidadProducto), &fila));
        // filaDeLista has set `fila` by now; the arrow goes to the right of the stock quantity.
        fila->addWidget(reportEditProductButton(p));
        addDivider();
    }
    rows()->addStretch();
}
