#include "pages/customer/customer_list.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/cliente_controller.h"
#include "enum/estado_enum.h"
#include "pages/components/column_fit.h"
#include "pages/components/icons.h"
#include "pages/components/list_state.h"
#include "pages/components/paginator.h"
#include "pages/components/text_cell_delegate.h"
#include "routes/app_router.h"

namespace {

// A cell whose tooltip is its own text, so that a text cut to its column reads whole there and a
// new text is one change of the table, not two.
class Celda : public QTableWidgetItem {
  public:
    explicit Celda(const QString& texto) : QTableWidgetItem(texto) {
        setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    QVariant data(int role) const override {
        return QTableWidgetItem::data(role == Qt::ToolTipRole ? int(Qt::DisplayRole) : role);
    }
};

// A cell of the row shown, its item kept when it has one.
void ponerCelda(QTableWidget* table, int row, int column, const QString& texto) {
    if (QTableWidgetItem* item = table->item(row, column)) {
        if (item->text() != texto) item->setText(texto);
        return;
    }
    table->setItem(row, column, new Celda(texto));
}

}  // namespace

CustomerList::Timing& CustomerList::timing() {
    static Timing t;
    return t;
}

CustomerList::CustomerList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _buscar = new QLineEdit;
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setPlaceholderText(QStringLiteral("Buscar"));
    addFieldIcon(_buscar, QStringLiteral("search"), QLineEdit::LeadingPosition);
    _buscar->setText(clienteController().busqueda.value().value_or(QString()));
    layout->addWidget(_buscar);

    _content = new QWidget;
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(0, 0, 0, 0);
    _table = new QTableWidget(0, 8);
    _table->setObjectName(QStringLiteral("tabla"));
    _table->setHorizontalHeaderLabels({"Identificación", "Tipo Receptor", "Razon Social/Nombre", "Teléfono",
                                       "Descripción", "Correo", "Estado", "Editar"});
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->setVisible(false);
    // Each keystroke draws the page's cells anew: drawn with one text layout each.
    _table->setItemDelegate(new TextCellDelegate(_table));
    // The texts share the page's width, each title whole; the short codes and the edit arrow keep
    // what they need.
    _columnas = new ColumnFit(_table, {2, 0, 3, 2, 3, 3, 0, 0});
    _contentLayout->addWidget(_table, 1);
    _state = new ListState(_content, QStringLiteral("No hay información"));
    connect(_state, &ListState::retryRequested, this, [] { clienteController().paginaClientes.refresh(); });
    layout->addWidget(_state, 1);

    _debounce = new QTimer(this);
    _debounce->setSingleShot(true);
    _debounce->setInterval(timing().searchDebounce);
    connect(_debounce, &QTimer::timeout, this, [this] { buscar(_buscar->text()); });
    connect(_buscar, &QLineEdit::textChanged, this, [this] { _debounce->start(); });
    connect(&clienteController().paginaClientes, &ObservableBase::changed, this, &CustomerList::render);
    render();
}

void CustomerList::buscar(const QString& texto) {
    clienteController().buscar(texto);
}

int64_t CustomerList::pageIndex() const {
    const auto& pagina = clienteController().paginaClientes.value();
    return pagina ? pagina->page : 0;
}

void CustomerList::render() {
    const auto& clientes = clienteController().paginaClientes;
    if (clientes.isLoading()) {
        // The rows shown stay while the next search is read: the list does not blink per keystroke.
        if (_state->state() != ListState::State::content) _state->showLoading();
        return;
    }
    if (clientes.hasError()) {
        _state->showError(clientes.error());
        return;
    }
    if (!clientes.value() || clientes.value()->total == 0) {
        if (_paginator) _paginator->setPage(0, 1);
        _state->showEmpty();
        return;
    }
    fill(*clientes.value());
    _state->showContent();
}

void CustomerList::fill(const PagedResult<ClienteModel>& pagina) {
    // Each keystroke shows another page in the same rows and paginator: the cells take their new
    // texts and the edit buttons stay, so only what changed is drawn again. A shorter list (after a
    // delete) comes back on its new last page: the read clamps the page.
    _mostrados = pagina.items;
    _table->setRowCount(int(pagina.items.size()));
    for (int r = 0; r < int(pagina.items.size()); ++r) {
        const ClienteModel& c = pagina.items[size_t(r)];
        const QStringList cells{c.identificacion,
                                c.tipoReceptor,
                                c.nombre,
                                c.telefono.value_or(QStringLiteral("-")),
                                c.direccion.value_or(QStringLiteral("-")),
                                c.correo.value_or(QString()),
                                etiquetaEstado(c.estado)};
        for (int col = 0; col < cells.size(); ++col) ponerCelda(_table, r, col, cells[col]);
        if (_table->cellWidget(r, 7)) continue;
        auto* editar = new QToolButton;
        editar->setObjectName(QStringLiteral("editar"));
        setIcon(editar, QStringLiteral("forward"));
        editar->setAutoRaise(true);
        editar->setToolTip(QStringLiteral("Editar"));
        connect(editar, &QToolButton::clicked, this, [this, r] {
            if (r < int(_mostrados.size())) this->editar(_mostrados[size_t(r)]);
        });
        _table->setCellWidget(r, 7, editar);
    }
    _columnas->relayout();
    if (_paginator) {
        _paginator->setPage(pagina.page, pagina.totalPages, pagina.totalIsLowerBound);
        return;
    }
    _paginator = new Paginator(
        pagina.page, pagina.totalPages, [](int64_t page) { clienteController().irAPagina(page); }, nullptr,
        pagina.totalIsLowerBound);
    _paginator->setObjectName(QStringLiteral("paginator"));
    _contentLayout->addWidget(_paginator);
}

void CustomerList::editar(const ClienteModel& cliente) {
    clienteController().clienteSeleccionado.set(cliente);
    if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/customer/form"));
}
