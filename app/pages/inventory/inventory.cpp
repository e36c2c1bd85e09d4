/*
 * Shows the product list with its search field, pages and menus, and starts the operations on
 * products. The data lives in the controller: typing or choosing a page changes the query there,
 * and the list redraws through render() when the result arrives. The forms and the CSV preview get
 * their input the same way, so a value is set in the controller before the page changes. The
 * longer operations are coroutines that hold their page through a QPointer and test it after
 * waiting, since the user may have left.
 */
#include "pages/inventory/inventory.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/product_operations.h"
#include "controller/producto_controller.h"
#include "enum/estado_enum.h"
#include "pages/components/column_fit.h"
#include "pages/components/dialog.h"
#include "pages/components/file_dialogs.h"
#include "pages/components/icons.h"
#include "pages/components/list_parts.h"
#include "pages/components/list_state.h"
#include "pages/components/paginator.h"
#include "pages/components/snack_bar.h"
#include "pages/components/toast.h"
#include "pages/inventory/product_workbook_actions.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "routes/app_router.h"
#include "service/backend/api/producto_sincro.h"
#include "utils/json_text.h"
#include "utils/logger.h"

namespace {

// A widget without a router gets no navigation and no error.
void navigate(QWidget* from, const QString& path, bool push) {
    AppRouter* router = AppRouter::of(from);
    if (!router) return;
    if (push)
        router->push(path);
    else
        router->go(path);
}

}  // namespace

// The amount goes through a JSON value, so textFormQ decides how its digits are written; nothing
// is rounded here.
QString montoTexto(double value) {
    return textFormQ(ordered_json(value));
}

// Shared by the list and the notice of the CSV preview, so both name a missing rate in the same
// words.
QString sinTasaTexto() {
    return QStringLiteral("sin tasa: 0 %");
}

InventoryList::InventoryList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    _buscar = new QLineEdit;
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setPlaceholderText(QStringLiteral("Buscar"));
    addFieldIcon(_buscar, QStringLiteral("search"), QLineEdit::LeadingPosition);
    // The list keeps the filter last typed; the field shows it.
    _buscar->setText(productoController().busqueda.value().value_or(QString()));
    row->addWidget(_buscar, 1);
    _mas = new QToolButton;
    _mas->setObjectName(QStringLiteral("masOpciones"));
    _mas->setText(QStringLiteral("⋮"));
    setIcon(_mas, QStringLiteral("more-vertical"));
    _mas->setToolTip(QStringLiteral("Más opciones"));
    _mas->setPopupMode(QToolButton::InstantPopup);
    _mas->setProperty("moreMenu", true);
    auto* menu = new QMenu(_mas);
    QAction* descargar = menu->addAction(QStringLiteral("Descargar"));
    descargar->setData(QStringLiteral("download"));
    setIcon(descargar, QStringLiteral("download"));
    QAction* cargar = menu->addAction(QStringLiteral("Cargar"));
    cargar->setData(QStringLiteral("upload"));
    setIcon(cargar, QStringLiteral("upload"));
    // choose() compares the data string of the action, not its label, so a label can change freely
    // but the strings must stay equal in both places.
    connect(menu, &QMenu::triggered, this, [this](QAction* a) { choose(a->data().toString()); });
    _mas->setMenu(menu);
    row->addWidget(_mas);
    layout->addLayout(row);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _table = new QTableWidget(0, 8);
    _table->setObjectName(QStringLiteral("tabla"));
    _table->setHorizontalHeaderLabels({"Código Principal", "Código Auxiliar", "Decripción", "Precio Unitario",
                                       "Desc. Unitario", "Cantidad", "Estado", "Editar"});
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->setVisible(false);
    _table->verticalHeader()->setMaximumSectionSize(80);
    // The codes and the description share the page's width, each title whole; the amounts, the
    // state and the edit button keep what they need.
    _columnas = new ColumnFit(_table, {2, 2, 4, 0, 0, 0, 0, 0});
    contentLayout->addWidget(_table, 1);
    _pager = new QVBoxLayout;
    contentLayout->addLayout(_pager);

    _state = new ListState(content, QStringLiteral("No hay información"));
    _state->setKeepContentWhileLoading(true);
    Computed<PagedResult<ProductoModel>>* productos = &productoController().productos;
    // Emptiness is judged by the total of the result and not by the items of the page shown. A
    // result that has not arrived yet counts as empty too.
    _state->follow(
        *productos, [productos] { return !productos->value() || productos->value()->total == 0; },
        [this] { render(); });
    layout->addWidget(_state, 1);

    // Connected after the field has been filled with the kept filter, so that restoring the text
    // does not start a search.
    connect(_buscar, &QLineEdit::textChanged, this,
            [](const QString& texto) { productoController().buscar(texto); });
    // The controller lives for the whole process: products written since it last ran show at once.
    QTimer::singleShot(0, this, [] { productoController().productos.refresh(); });
}

// Fills the table from the controller's current page, reusing rows, cells and buttons, and
// replaces the paginator only when its numbers have changed. Without a result it leaves everything
// as it stands.
void InventoryList::render() {
    const auto& value = productoController().productos.value();
    if (!value) return;
    const PagedResult<ProductoModel>& page = *value;
    // Each keystroke shows another page in the same rows: the cells take their new texts and the
    // edit buttons stay, so only what changed is drawn again.
    _mostrados = page.items;
    // Shrinking removes the surplus rows with their cells and buttons; growing adds empty rows,
    // which the loop below fills.
    _table->setRowCount(int(page.items.size()));
    for (int r = 0; r < int(page.items.size()); ++r) {
        const ProductoModel& p = page.items[std::size_t(r)];
        // Seven texts for columns 0 to 6, in the order of the header labels; column 7 holds the
        // edit button. A product without a rate carries the note after its description, as in
        // "Café (sin tasa: 0 %)".
        const QStringList cells{
            p.codigoPrincipal,
            p.codigoAuxiliar.value_or(QStringLiteral("-")),
            p.itbms ? p.descripcion : p.descripcion + QStringLiteral(" (") + sinTasaTexto() + u')',
            montoTexto(p.precioUnitario),
            montoTexto(p.descuentoUnitario),
            QString::number(p.cantidadProducto),
            etiquetaEstado(p.estado)};
        for (int c = 0; c < cells.size(); ++c) {
            if (QTableWidgetItem* item = _table->item(r, c)) {
                // Equal text is skipped, so the item sends no change and its cell is not painted
                // again.
                if (item->text() == cells[c]) continue;
                item->setText(cells[c]);
                item->setToolTip(cells[c]);
                continue;
            }
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);  // whole where its column cuts it
            _table->setItem(r, c, item);
        }
        auto* boton = qobject_cast<QToolButton*>(_table->cellWidget(r, 7));
        if (!boton) {
            boton = new QToolButton;
            boton->setText(QStringLiteral("⋯"));
            setIcon(boton, QStringLiteral("more-horizontal"));
            boton->setToolTip(QStringLiteral("Editar"));
            boton->setAutoRaise(true);
            // The button remembers its row number and not a product, because it outlives the page
            // it was made for. The click looks up whatever _mostrados holds in that row now: after
            // moving to page 2, the button of row 0 edits the first product of page 2. The bound
            // covers a row that the list no longer has.
            connect(boton, &QToolButton::clicked, this, [this, r] {
                if (r < int(_mostrados.size())) editar(_mostrados[std::size_t(r)]);
            });
            _table->setCellWidget(r, 7, boton);
        }
        // Set on every pass, since a reused button may now belong to another product.
        boton->setObjectName(QStringLiteral("editar:") + p.codigoPrincipal);
    }
    _columnas->relayout();
    // With the same page, page count and lower-bound mark the paginator stays, so typing that
    // changes only the rows does not disturb it.
    if (_paginator && _paginator->page() == page.page && _paginator->totalPages() == page.totalPages &&
        _paginatorMore == page.totalIsLowerBound)
        return;
    // A page button pressed keeps the focus on the new paginator's same button: hiding the old one
    // would send it along the page to whatever takes it next (the drawer's button).
    QWidget* foco = QApplication::focusWidget();
    // Read before the old paginator is hidden, because hiding moves the focus and the answer would
    // be lost.
    const bool conFoco = _paginator && foco && _paginator->isAncestorOf(foco);
    const bool enSiguiente = conFoco && foco == _paginator->nextButton();
    // The old paginator may be the one whose button asked for this page: it goes once its click has ended.
    while (QLayoutItem* item = _pager->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, so it is deleted here, apart from its
        // widget.
        delete item;
    }
    _paginatorMore = page.totalIsLowerBound;
    _paginator = new Paginator(
        page.page, page.totalPages, [](int64_t pagina) { productoController().irAPagina(pagina); }, nullptr,
        page.totalIsLowerBound);
    _pager->addWidget(_paginator);
    // If the focus was elsewhere, for instance in the search field, it is left there.
    if (!conFoco) return;
    // Shown now instead of when the layout gets to it, so that the button is visible when it
    // receives the focus.
    _paginator->show();
    // Any focus inside the old paginator other than its next button is treated as being on the
    // previous one.
    QPushButton* igual = enSiguiente ? _paginator->nextButton() : _paginator->previousButton();
    QPushButton* otro = enSiguiente ? _paginator->previousButton() : _paginator->nextButton();
    // The same button is tried first. If it is disabled, as when next has led to a page with
    // nothing after it, the other one takes the focus; if neither can, the focus stays where
    // hiding sent it.
    for (QPushButton* boton : {igual, otro}) {
        if (boton && boton->isEnabled()) {
            boton->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// The product reaches the form through the controller, so it is set before navigating. The add
// button sets nullopt there instead.
void InventoryList::editar(const ProductoModel& producto) {
    productoController().productoSeleccionado.set(producto);
    navigate(this, QStringLiteral("/inventory/form"), false);
}

void InventoryList::choose(const QString& value) {
    if (value == QLatin1String("download")) descargar(QPointer<InventoryList>(this));
    if (value == QLatin1String("upload")) cargar(QPointer<InventoryList>(this));
}

QCoro::Task<void> InventoryList::descargar(QPointer<InventoryList> self) {
    InventoryController& c = productoController();
    // Nothing is exported while the list is loading, before a first result, or when the total is
    // 0.
    if (c.productos.isLoading() || !c.productos.value() || c.productos.value()->total == 0) co_return;
    // The export receives the filter and not the rows on display, so it does not depend on which
    // page is open.
    QCoro::Task<ExportacionDeProductos> exportacion = exportarProductosCsv(c.busqueda.value());
    const ExportacionDeProductos hecha = co_await std::move(exportacion);
    // The export has already ended by now; if the list is gone only its message and signals are
    // left out.
    if (!self) co_return;
    if (hecha.resultado == ExportacionDeProductos::Resultado::exportada) {
        Toast::show(self, ToastKind::success, QStringLiteral("Exportación CSV exitosa!"),
                    QStringLiteral("Archivo CSV ya en su carpeta de descargas"));
        emit self->csvExported(hecha.copia);
    } else {
        Toast::show(self, ToastKind::error, QStringLiteral("No se pudo exportar el CSV"), hecha.detalle);
        emit self->csvExportFailed(hecha.detalle);
    }
}

QCoro::Task<void> InventoryList::cargar(QPointer<InventoryList> self) {
    QCoro::Task<std::optional<QString>> pick =
        FileDialogs::openFile(self, QStringLiteral("Cargar CSV"), QString());
    const std::optional<QString> path = co_await std::move(pick);
    // A cancelled dialog gives no path, and the file chosen earlier stays in the controller.
    if (!path) co_return;
    // Set before navigating, because the preview reads this value as soon as it is built.
    productoController().archivoImportado.set(*path);
    // The dialog may close after the user has moved to another page; a list that is gone or hidden
    // must not push the preview over it.
    if (self && self->isVisible()) navigate(self, QStringLiteral("/csv-preview"), true);
}

Inventory::Inventory(QWidget* parent) : AppScaffold(QStringLiteral("Productos"), parent) {
    QPushButton* refrescarBoton =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescarBoton, &QPushButton::clicked, this, [this] { refrescar(QPointer<Inventory>(this)); });
    QPushButton* menuBoton = addTitleButton(QString(), ButtonVariant::ghost, QStringLiteral("more-vertical"));
    menuBoton->setToolTip(QStringLiteral("Más opciones"));
    menuBoton->setProperty("moreMenu", true);  // the ⋮ says it opens a menu: no arrow beside it
    auto* menu = new QMenu(menuBoton);
    QAction* borrar = menu->addAction(QStringLiteral("Borrar"));
    borrar->setData(QStringLiteral("clear"));
    setIcon(borrar, QStringLiteral("clear-all"));
    connect(menu, &QMenu::triggered, this, [this](QAction* a) { choose(a->data().toString()); });
    menuBoton->setMenu(menu);
    // A function is passed and not a drawer, so each call makes a new one.
    setDrawer([] { return new NavDrawer; });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    _progreso = new QProgressBar;
    _progreso->setObjectName(QStringLiteral("progresoImportacion"));
    _progreso->hide();
    layout->addWidget(_progreso);
    _list = new InventoryList;
    layout->addWidget(_list, 1);

    auto* fabs = new QVBoxLayout;
    fabs->setSpacing(16);
    QToolButton* agregar =
        floatingButton(QStringLiteral("agregar"), QStringLiteral("Agregar"), QStringLiteral("add"));
    connect(agregar, &QToolButton::clicked, this, [this] {
        // Clears the product left by an earlier edit, so the form does not open with it.
        productoController().productoSeleccionado.set(std::nullopt);
        navigate(this, QStringLiteral("/inventory/form"), true);
    });
    QToolButton* cargar = floatingButton(QStringLiteral("cargarExcel"), QStringLiteral("Cargar Excel"),
                                         QStringLiteral("upload"));
    connect(cargar, &QToolButton::clicked, this, [this] { cargarExcel(QPointer<Inventory>(this)); });
    QToolButton* exportar = floatingButton(QStringLiteral("exportarExcel"), QStringLiteral("Exportar Excel"),
                                           QStringLiteral("download"));
    connect(exportar, &QToolButton::clicked, this, [this] { exportarExcel(QPointer<Inventory>(this)); });
    for (QToolButton* b : {agregar, cargar, exportar}) fabs->addWidget(b);
    auto* fabRow = new QHBoxLayout;
    fabRow->addStretch();
    fabRow->addLayout(fabs);
    layout->addLayout(fabRow);
    setBody(body);
}

void Inventory::choose(const QString& value) {
    if (value == QLatin1String("clear")) limpiar(QPointer<Inventory>(this));
}

// Asks the server for products and reports the outcome. An exception is turned into text inside
// the catch, and success and failure then share the rest of the path.
QCoro::Task<void> Inventory::refrescar(QPointer<Inventory> self) {
    QString fallo;
    RefrescoResultado r;
    try {
        QCoro::Task<RefrescoResultado> pedido = ProductoSincro::refrescarDesdeApi();
        r = co_await std::move(pedido);
    } catch (const std::exception& e) {
        fallo = errorText(e);
    }
    // Runs after a failure as well, and before the page is tested: the list belongs to the
    // controller, which outlives the page.
    productoController().productos.refresh();
    if (!self) co_return;
    if (!fallo.isEmpty()) {
        SnackBar::show(self, Tone::error,
                       QStringLiteral("No se pudo actualizar desde el servidor: ") + fallo);
    } else {
        QString texto = QStringLiteral("Productos actualizados: %1 nuevos").arg(r.guardados);
        // Skipped products are mentioned only if there are some: 3 stored and 2 skipped gives
        // "Productos actualizados: 3 nuevos, 2 omitidos (ya existían).", and none skipped ends
        // after "nuevos".
        if (r.omitidos >= 1) texto += QStringLiteral(", %1 omitidos (ya existían)").arg(r.omitidos);
        SnackBar::show(self, Tone::success, texto + u'.');
    }
    emit self->operationFinished();
}

QCoro::Task<void> Inventory::limpiar(QPointer<Inventory> self) {
    QCoro::Task<bool> pregunta = Dialog::confirm(self, QStringLiteral("¿Estás seguro?"),
                                                 QStringLiteral("Esta acción borrara tus datos localles"),
                                                 QStringLiteral("Cancelar"), QStringLiteral("Continuar"));
    const bool seguir = co_await std::move(pregunta);
    // Nothing is deleted unless the user confirms and the page is still there when the answer
    // comes.
    if (!seguir || !self) co_return;
    QCoro::Task<BorradoDeProductos> vaciando = limpiarProducto();
    const BorradoDeProductos vaciado = co_await std::move(vaciando);
    // A failed deletion is reported and the user stays on this page; only success leads on to "/".
    if (self && vaciado.resultado == BorradoDeProductos::Resultado::fallido) {
        SnackBar::show(self, Tone::error,
                       QStringLiteral("No se pudieron borrar los productos: ") + vaciado.detalle);
        co_return;
    }
    if (!self) co_return;
    // Sent before navigating, while this page is still the one in use.
    emit self->operationFinished();
    navigate(self, QStringLiteral("/"), false);
}

// The guarded pointers are named and the task started before it is awaited: GCC 12 destroys the
// temporaries of a co_await expression twice (here a QPointer, whose second destruction releases
// the progress bar's guard once more than it was taken and leaves the heap corrupted).
QCoro::Task<void> Inventory::cargarExcel(QPointer<Inventory> self) {
    QPointer<QWidget> anchor(self.data());
    // The bar is guarded separately from the page, and a page already gone gives a null guard
    // instead of being read.
    QPointer<QProgressBar> progreso(self ? self->_progreso : nullptr);
    QCoro::Task<void> importing = product_workbook_actions::importar(anchor, progreso);
    co_await std::move(importing);
    // The import can outlast the page, so the signal is sent only if the page still exists.
    if (self) emit self->operationFinished();
}

// Works as cargarExcel() does, with the anchor named and the task started before the wait, but
// hands over no progress bar.
QCoro::Task<void> Inventory::exportarExcel(QPointer<Inventory> self) {
    QPointer<QWidget> anchor(self.data());
    QCoro::Task<void> exporting = product_workbook_actions::exportar(anchor);
    co_await std::move(exporting);
    if (self) emit self->operationFinished();
}
