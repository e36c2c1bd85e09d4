/*
 * Shows the rows of the chosen CSV file, each with a tick box, and stores the ticked ones. The
 * constructor builds the widgets and then starts load(), which reads the file, has the rows
 * checked and hands them to the controller's selection, where the page and its table model look
 * them up. A tick goes from the view through setData() and toggleRow() to the selection, whose
 * change signal leads back to render(). exportar() saves the choice. Both coroutines hold the page
 * through a QPointer and test it after waiting, because the page can close meanwhile.
 */
#include "pages/inventory/csv_preview.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/product_operations.h"
#include "controller/producto_controller.h"
#include "pages/components/back_control.h"
#include "pages/components/icons.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "pages/inventory/inventory.h"
#include "routes/app_router.h"
#include "service/workbook/producto_csv.h"
#include "utils/csv.h"
#include "utils/logger.h"
#include "utils/worker_thread.h"

namespace {

// The height of the refused rows' list before it scrolls, in lines.
constexpr int kInformeLineas = 6;

// The position of a title is its column number, so the order here must match the cases of texto(),
// and the length is what columnCount() reports. Column 0, the tick box, has an empty title. The
// two "Cantidad" columns show different fields: 5 is cantidadProducto and 8 is cantidad.
const QStringList& encabezados() {
    static const QStringList titulos{
        "",         "Descrición", "Código Principal", "Código Auxiliar", "Precio Unitario",
        "Cantidad", "Medida",     "Estado",           "Cantidad"};
    return titulos;
}

// An optional field without a value gives an empty cell. Column 0 falls to the default, as its box
// is drawn from the check state and not from a text.
QString texto(const ProductoModel& p, int columna) {
    switch (columna) {
        case 1:
            return p.descripcion;
        case 2:
            return p.codigoPrincipal;
        case 3:
            return p.codigoAuxiliar.value_or(QString());
        case 4:
            return producto_csv::precioTexto(p.precioUnitario);
        case 5:
            return QString::number(p.cantidadProducto);
        case 6:
            return p.medida.value_or(QString());
        case 7:
            return p.estado;
        case 8:
            return QString::number(p.cantidad);
        default:
            return {};
    }
}

// Starts a line of the refusal report: a row with code A1 gives "código A1", one with an empty
// code gives "sin código".
QString codigoTexto(const RechazoProducto& r) {
    return r.codigoPrincipal.isEmpty() ? QStringLiteral("sin código")
                                       : QStringLiteral("código ") + r.codigoPrincipal;
}

// The rows() methods return a reference, so they need a list that still exists after the call when
// there is nothing to show. The static one lives as long as the program.
const std::vector<ProductoModel>& sinFilas() {
    static const std::vector<ProductoModel> vacias;
    return vacias;
}

// How often the bar shows how far the worker has read the file.
constexpr int kAvanceMs = 100;

}  // namespace

// The selection is kept by reference, so it must outlive the model; the page passes the
// controller's. The toggle callback is the model's only way to change the choice.
CsvPreviewModel::CsvPreviewModel(const SeleccionDeFilas& seleccion, std::function<void(int)> toggle,
                                 QObject* parent)
    : QAbstractTableModel(parent), _seleccion(seleccion), _toggle(std::move(toggle)) {}

// The refused rows are handed to freeOnWorker, as setRefused() does with a replaced set, so that
// this thread does not spend its time taking down a long list.
CsvPreviewModel::~CsvPreviewModel() {
    freeOnWorker(std::move(_refused));
}

// The reference points into the block the selection holds at this moment. Ask again after the
// selection has been given other rows instead of keeping it.
const std::vector<ProductoModel>& CsvPreviewModel::rows() const {
    return _seleccion.filas() ? _seleccion.filas()->filas : sinFilas();
}

// Answers with the count taken at the last reset(), not the current size of the list, so the view
// never sees the number change outside a model reset. A valid parent has no children, since the
// table is flat.
int CsvPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _rowCount;
}

int CsvPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(encabezados().size());
}

// The row is checked against both the count and the list: the selection can drop its rows before
// reset() brings the count down, and an index from the older count would then read past the end.
// Column 0 returns early, so the error colour and the tooltip with the reason apply to the text
// columns.
QVariant CsvPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rowCount || index.row() >= int(rows().size())) return {};
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole) return isChosen(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole) return texto(rows()[std::size_t(index.row())], index.column());
    if (const RechazoProducto* r = _refused ? _refused->de(std::size_t(index.row())) : nullptr) {
        if (role == Qt::ForegroundRole) return toneColor(Tone::error);
        if (role == Qt::ToolTipRole) return r->motivo;
    }
    return {};
}

QVariant CsvPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < encabezados().size())
        return encabezados()[section];
    return {};
}

// No cell is selectable or editable; column 0 can only be ticked, which the view reports through
// setData().
Qt::ItemFlags CsvPreviewModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (index.column() == 0) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled;
}

// The callback flips the row instead of setting it, so it is called only when the wanted state
// differs from the present one. Ticking a row already chosen would otherwise clear it. No
// dataChanged is sent here: the redraw comes from the selection's change signal, through render().
bool CsvPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    const bool quiere = value.value<Qt::CheckState>() == Qt::Checked;
    if (quiere != isChosen(index.row())) _toggle(index.row());
    return true;
}

// The count is replaced between the begin and end calls, as Qt requires for a model whose rows
// change all at once. It must run after the selection has received or dropped its rows, because it
// reads their number from there.
void CsvPreviewModel::reset() {
    beginResetModel();
    _rowCount = int(rows().size());
    endResetModel();
}

// Covers column 0 and the check state only, so a change of choice does not make the view ask for
// the texts again. With no rows there is no valid index to send.
void CsvPreviewModel::choiceChanged() {
    if (_rowCount > 0) emit dataChanged(index(0, 0), index(_rowCount - 1, 0), {Qt::CheckStateRole});
}

// The new set takes its place first and the old one goes to freeOnWorker. All columns are
// announced, as the colour and tooltip concern the whole row. The count must be current by now,
// which is why load() calls this after showRows().
void CsvPreviewModel::setRefused(std::shared_ptr<const RechazosDeFilas> refused) {
    freeOnWorker(std::exchange(_refused, std::move(refused)));
    if (_rowCount > 0) emit dataChanged(index(0, 0), index(_rowCount - 1, columnCount() - 1));
}

void CsvPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        AppRouter::back(this);
        return;
    }
    AppScaffold::keyPressEvent(event);
}

// An index out of range counts as not chosen, so the selection is never asked about a row the
// model does not have.
bool CsvPreviewModel::isChosen(int row) const {
    return row >= 0 && row < _rowCount && _seleccion.marcada(std::size_t(row));
}

CsvPreview::CsvPreview(QWidget* parent) : AppScaffold(QString(), parent) {
    QPushButton* atras =
        addTitleButton(QStringLiteral("Atrás"), ButtonVariant::ghost, QStringLiteral("back"));
    markBackControl(atras);
    connect(atras, &QPushButton::clicked, this, [this] { AppRouter::back(this); });
    QPushButton* exportarBoton =
        addTitleButton(QStringLiteral("Exportar"), ButtonVariant::primary, QStringLiteral("upload"));
    connect(exportarBoton, &QPushButton::clicked, this, [this] { exportar(QPointer<CsvPreview>(this)); });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);

    buildReport(layout);
    buildTable(layout);

    setBody(body);

    _avanceReloj = new QTimer(this);
    _avanceReloj->setInterval(kAvanceMs);
    connect(_avanceReloj, &QTimer::timeout, this, &CsvPreview::showProgress);

    InventoryController& c = productoController();
    // clicked comes from the user and not from setChecked(), so render() can update this box
    // without starting another choice of all rows.
    connect(_todos, &QCheckBox::clicked, this, [this](bool on) {
        if (_loading) return;
        InventoryController& c = productoController();
        c.seleccionarTodos.set(on);
        c.productosSeleccionados.elegirTodas(on);
    });
    connect(&c.productosSeleccionados, &ObservableBase::changed, this, &CsvPreview::render);
    connect(&c.seleccionarTodos, &ObservableBase::changed, this, &CsvPreview::render);
    // Started last: load() runs at once up to its first wait and by then already uses the model,
    // the progress bar and the timer.
    load(QPointer<CsvPreview>(this));
}

void CsvPreview::buildReport(QVBoxLayout* layout) {
    _progreso = new QProgressBar;
    _progreso->setObjectName(QStringLiteral("progresoImportacion"));
    _progreso->hide();
    layout->addWidget(_progreso);
    _informe = new QLabel;
    _informe->setObjectName(QStringLiteral("informe"));
    _informe->setWordWrap(true);
    _informe->setStyleSheet(toneTextStyle(Tone::error));
    // A long list of refused rows scrolls inside a few lines' height, leaving the table its room.
    _informeScroll = new QScrollArea;
    _informeScroll->setObjectName(QStringLiteral("informeScroll"));
    _informeScroll->setWidgetResizable(true);
    _informeScroll->setFrameShape(QFrame::NoFrame);
    _informeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Six text lines plus 8 pixels: with a line spacing of 16 the list grows to 104 pixels and
    // scrolls beyond that.
    _informeScroll->setMaximumHeight(_informe->fontMetrics().lineSpacing() * kInformeLineas + 8);
    _informeScroll->setWidget(_informe);
    _informeScroll->hide();
    layout->addWidget(_informeScroll);
}

void CsvPreview::buildTable(QVBoxLayout* layout) {
    _stack = new QStackedWidget;
    // Being the first page of the stack, this message is what shows until showRows() switches to
    // the table.
    _mensaje = new QLabel(QStringLiteral("No hay información"));
    _mensaje->setObjectName(QStringLiteral("mensaje"));
    _mensaje->setAlignment(Qt::AlignCenter);
    _mensaje->setWordWrap(true);
    _stack->addWidget(_mensaje);
    _content = new QWidget;
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The file carries no ITBMS rate: the owner is told before storing what the products sell at.
    _sinTasa = new QLabel(QStringLiteral("ITBMS: el archivo no trae tasas; los productos se guardan ") +
                          sinTasaTexto() + QStringLiteral(" hasta que se les asigne una en Productos."));
    _sinTasa->setObjectName(QStringLiteral("sinTasa"));
    _sinTasa->setWordWrap(true);
    _sinTasa->setStyleSheet(toneTextStyle(Tone::warning));
    contentLayout->addWidget(_sinTasa);
    _todos = new QCheckBox(QStringLiteral("Seleccionar todos"));
    _todos->setObjectName(QStringLiteral("seleccionarTodos"));
    contentLayout->addWidget(_todos);
    _model = new CsvPreviewModel(
        productoController().productosSeleccionados, [this](int r) { toggleRow(r); }, this);
    _table = new QTableView;
    _table->setObjectName(QStringLiteral("tabla"));
    _table->setModel(_model);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->setVisible(false);
    // Widths from the header and the rows in sight, not from every row of a long file.
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    _table->horizontalHeader()->setResizeContentsPrecision(50);
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    contentLayout->addWidget(_table, 1);
    _stack->addWidget(_content);
    layout->addWidget(_stack, 1);
}

// Setting detener asks a reading still under way to stop; the progress object is shared, so it
// outlives the page for the reader. The selection is emptied only if it still holds the block this
// page read, so rows put there by another page stay.
CsvPreview::~CsvPreview() {
    if (_avance) _avance->detener = true;
    SeleccionDeFilas& seleccion = productoController().productosSeleccionados;
    if (_leidas && seleccion.filas().get() == _leidas) seleccion.mostrar(nullptr);
}

// _leidas is only compared, never followed, so it does no harm once its block is gone. While the
// file is being read, or when the selection holds another block, the answer is the empty list.
const std::vector<ProductoModel>& CsvPreview::rows() const {
    const SeleccionDeFilas::Filas& filas = productoController().productosSeleccionados.filas();
    return _leidas && filas.get() == _leidas ? filas->filas : sinFilas();
}

void CsvPreview::showProgress() {
    const int64_t total = _avance ? _avance->total.load() : 0;
    // Until a total is known the bar keeps the 0 to 0 range set by load(), which Qt draws as a
    // busy indicator.
    if (total <= 0) return;
    // The bar counts in thousandths: a file's characters do not fit an int.
    _progreso->setRange(0, 1000);
    // The multiplication is done in 64 bits before the division: 2,500,000 of 10,000,000
    // characters gives 250 of 1000. Only the result is narrowed to int.
    _progreso->setValue(int(1000 * _avance->hecho.load() / total));
}

// Read, checked and grouped on the worker thread: however long or hostile the file, the window only
// draws the bar, then takes the rows over by a pointer.
QCoro::Task<void> CsvPreview::load(QPointer<CsvPreview> self) {
    InventoryController& c = productoController();
    self->_loading = true;
    self->_leidas = nullptr;
    // The old rows leave the selection before the model resets, so the reset counts none and the
    // table is empty during the reading.
    c.productosSeleccionados.mostrar(nullptr);
    self->_model->reset();
    auto avance = std::make_shared<AvanceDeLectura>();
    self->_avance = avance;
    self->_progreso->setRange(0, 0);
    self->_progreso->show();
    self->_avanceReloj->start();
    const std::optional<QString> path = c.archivoImportado.value();
    SeleccionDeFilas::Filas filas;
    QString error;
    try {
        if (!path) throw CsvError(QStringLiteral("No se eligió ningún archivo"));
        // The call stands on its own line so that the copy of avance made for it is not a
        // temporary of the co_await expression; the note above cargarExcel() in inventory.cpp
        // tells why that matters.
        QCoro::Task<SeleccionDeFilas::Filas> reading = leerFilasDeImportacion(*path, avance);
        filas = co_await std::move(reading);
    } catch (const producto_csv::CsvLecturaDetenida&) {
        // Reading ends this way after the destructor has set detener, so nothing of the page is
        // touched here.
        co_return;
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!self) {
        freeOnWorker(std::move(filas));
        co_return;
    }
    // Before anything is stored, the rows the import would refuse (a code already stored or repeated
    // in the file), found by the import's own rule.
    std::shared_ptr<const RechazosDeFilas> rechazos;
    if (error.isEmpty() && filas && !filas->filas.empty()) {
        // From here the bar counts rows. Left running, the timer would set it back to the
        // thousandths of the reading.
        self->_avanceReloj->stop();
        QPointer<QProgressBar> barra = self->_progreso;
        try {
            QCoro::Task<std::shared_ptr<const RechazosDeFilas>> probando =
                rechazosDeImportacion(filas, [barra](std::size_t hechos, std::size_t total) {
                    if (!barra) return;
                    barra->setRange(0, int(total));
                    barra->setValue(int(hechos));
                });
            rechazos = co_await std::move(probando);
        } catch (const std::exception& e) {
            // A failed check does not block the preview: it is logged, rechazos stays null and the
            // rows are shown without marks.
            appLog().severe(QStringLiteral("No se pudo comprobar el CSV antes de importarlo"), errorText(e));
        }
    }
    if (!self) {
        freeOnWorker(std::move(filas));
        freeOnWorker(std::move(rechazos));
        co_return;
    }
    self->_avanceReloj->stop();
    self->_avance.reset();
    // Taken before the move empties filas, and set before the selection announces the rows, so
    // that rows() already recognises them. After a failed reading both are null.
    self->_leidas = filas.get();
    c.productosSeleccionados.mostrar(std::move(filas));
    self->_loading = false;
    self->_progreso->hide();
    self->showRows(error);
    // The lines are copied out first because the next statement gives the refused rows to the
    // model.
    const QStringList lineas = rechazos ? rechazos->lineas : QStringList{};
    self->_model->setRefused(std::move(rechazos));
    self->showReport(QStringLiteral("Estas filas no se pueden guardar; una importación que incluya alguna "
                                    "no guarda ningún producto:"),
                     lineas);
    emit self->loaded();
}

void CsvPreview::showReport(const QString& intro, const QStringList& lineas) {
    if (lineas.isEmpty()) {
        _informeScroll->hide();
        return;
    }
    _informe->setText(intro + u'\n' + lineas.join(u'\n'));
    _informeScroll->show();
}

void CsvPreview::showRows(const QString& error) {
    // A reading error and a file without rows both leave the message in view; only the error adds
    // its text. The model keeps the zero rows load() gave it.
    if (!error.isEmpty() || rows().empty()) {
        _mensaje->setText(error.isEmpty() ? QStringLiteral("No hay información")
                                          : QStringLiteral("No hay información ") + error);
        _stack->setCurrentWidget(_mensaje);
        return;
    }
    _model->reset();
    const std::vector<ProductoModel>& filas = rows();
    // One product without a rate is enough to show the notice.
    _sinTasa->setVisible(
        std::any_of(filas.begin(), filas.end(), [](const ProductoModel& p) { return !p.itbms; }));
    _table->resizeColumnsToContents();
    _stack->setCurrentWidget(_content);
    render();
}

void CsvPreview::render() {
    _todos->setChecked(productoController().seleccionarTodos.value());
    _model->choiceChanged();
}

// While the file loads rows() is empty, so a tap is ignored. The box is redrawn when the selection
// signals the change, not here.
void CsvPreview::toggleRow(int row) {
    if (row < 0 || row >= int(rows().size())) return;
    productoController().productosSeleccionados.alternar(std::size_t(row));
}

QCoro::Task<void> CsvPreview::exportar(QPointer<CsvPreview> self) {
    InventoryController& c = productoController();
    // _busy keeps a second click from starting another save while one is running; nothing happens
    // either during loading or with an empty selection.
    if (self->_busy || self->_loading || c.productosSeleccionados.empty()) co_return;
    self->_busy = true;
    const SeleccionDeFilas& seleccion = c.productosSeleccionados;
    self->_progreso->setRange(0, int(seleccion.size()));
    self->_progreso->setValue(0);
    self->_progreso->show();
    self->_informeScroll->hide();
    QPointer<QProgressBar> barra = self->_progreso;
    QCoro::Task<ImportacionDeSeleccion> guardando =
        importarSeleccion(seleccion.filas(), seleccion.indices(), [barra](std::size_t hechos, std::size_t) {
            if (!barra) return;
            barra->setValue(int(hechos));
            barra->update();
        });
    ImportacionDeSeleccion resultado = co_await std::move(guardando);
    // Closing the page does not cancel the save: the import goes on and only its report is
    // dropped.
    if (!self) co_return;
    self->_busy = false;
    self->_progreso->hide();
    emit self->importFinished();
    using R = ImportacionDeSeleccion::Resultado;
    if (resultado.resultado == R::fallida) {
        SnackBar::show(self, Tone::error,
                       QStringLiteral("No se guardó ningún producto: ") + resultado.detalle);
        co_return;
    }
    if (resultado.resultado == R::guardada) {
        SnackBar::show(self, Tone::success,
                       QStringLiteral("Productos guardados: %1.").arg(resultado.guardados));
        AppRouter::back(self);
        co_return;
    }
    QStringList lineas;
    for (const RechazoProducto& r : resultado.rechazados) {
        // Past the limit one closing line gives the remainder: with a limit of 3 and 5 refused
        // rows, three are named and the fourth line reads "y 2 más".
        if (std::size_t(lineas.size()) == RechazosDeFilas::kLineasNombradas) {
            lineas << QStringLiteral("y %1 más")
                          .arg(resultado.rechazados.size() - RechazosDeFilas::kLineasNombradas);
            break;
        }
        lineas << codigoTexto(r) + QStringLiteral(": ") + r.motivo;
    }
    // Counted before the list is moved away, since both messages below need the number.
    const std::size_t rechazados = resultado.rechazados.size();
    freeOnWorker(std::make_shared<std::vector<RechazoProducto>>(std::move(resultado.rechazados)));
    self->showReport(QStringLiteral("No se guardó ningún producto. Rechazados: %1.").arg(rechazados), lineas);
    SnackBar::show(self, Tone::error,
                   QStringLiteral("No se guardó ningún producto: %1 rechazados.").arg(rechazados));
}
