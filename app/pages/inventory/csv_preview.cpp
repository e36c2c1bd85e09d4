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
#include "service/producto_csv.h"
#include "utils/csv.h"
#include "utils/logger.h"

namespace {

constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// The height of the refused rows' list before it scrolls, in lines.
constexpr int kInformeLineas = 6;

const QStringList& encabezados() {
    static const QStringList titulos{
        "",         "Descrición", "Código Principal", "Código Auxiliar", "Precio Unitario",
        "Cantidad", "Medida",     "Estado",           "Cantidad"};
    return titulos;
}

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

QString codigoTexto(const RechazoProducto& r) {
    return r.codigoPrincipal.isEmpty() ? QStringLiteral("sin código")
                                       : QStringLiteral("código ") + r.codigoPrincipal;
}

}  // namespace

CsvPreviewModel::CsvPreviewModel(const std::vector<ProductoModel>& rows, std::function<void(int)> toggle,
                                 QObject* parent)
    : QAbstractTableModel(parent), _rows(rows), _toggle(std::move(toggle)) {}

int CsvPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

int CsvPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(encabezados().size());
}

QVariant CsvPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return {};
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole) return isChosen(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole) return texto(_rows[std::size_t(index.row())], index.column());
    if (const auto motivo = _refused.constFind(index.row()); motivo != _refused.constEnd()) {
        if (role == Qt::ForegroundRole) return toneColor(Tone::error);
        if (role == Qt::ToolTipRole) return *motivo;
    }
    return {};
}

QVariant CsvPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < encabezados().size())
        return encabezados()[section];
    return {};
}

Qt::ItemFlags CsvPreviewModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (index.column() == 0) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled;
}

bool CsvPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    const bool quiere = value.value<Qt::CheckState>() == Qt::Checked;
    if (quiere != isChosen(index.row())) _toggle(index.row());
    return true;
}

void CsvPreviewModel::reset() {
    beginResetModel();
    endResetModel();
}

void CsvPreviewModel::setChosen(QSet<QString> codes) {
    _chosen = std::move(codes);
    if (!_rows.empty()) emit dataChanged(index(0, 0), index(int(_rows.size()) - 1, 0), {Qt::CheckStateRole});
}

void CsvPreviewModel::setRefused(QHash<int, QString> refused) {
    _refused = std::move(refused);
    if (!_rows.empty()) emit dataChanged(index(0, 0), index(int(_rows.size()) - 1, columnCount() - 1));
}

void CsvPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        AppRouter::back(this);
        return;
    }
    AppScaffold::keyPressEvent(event);
}

bool CsvPreviewModel::isChosen(int row) const {
    return row >= 0 && row < int(_rows.size()) && _chosen.contains(_rows[std::size_t(row)].codigoPrincipal);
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
    _informeScroll->setMaximumHeight(_informe->fontMetrics().lineSpacing() * kInformeLineas + 8);
    _informeScroll->setWidget(_informe);
    _informeScroll->hide();
    layout->addWidget(_informeScroll);

    _stack = new QStackedWidget;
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
        _rows, [this](int r) { toggleRow(r); }, this);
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
    setBody(body);

    InventoryController& c = productoController();
    connect(_todos, &QCheckBox::clicked, this, [this](bool on) {
        if (_loading) return;
        InventoryController& c = productoController();
        c.seleccionarTodos.set(on);
        c.productosSeleccionados.replaceAll(on ? _rows : std::vector<ProductoModel>{});
    });
    connect(&c.productosSeleccionados, &ObservableBase::changed, this, &CsvPreview::render);
    connect(&c.seleccionarTodos, &ObservableBase::changed, this, &CsvPreview::render);
    load(QPointer<CsvPreview>(this));
}

// Read in pieces: a file of many thousand rows must not freeze the window while it is parsed.
QCoro::Task<void> CsvPreview::load(QPointer<CsvPreview> self) {
    self->_loading = true;
    self->_rows.clear();
    self->_progreso->setRange(0, 0);
    self->_progreso->show();
    const std::optional<QString> path = productoController().archivoImportado.value();
    std::vector<ProductoModel> rows;
    QString error;
    try {
        if (!path) throw CsvError(QStringLiteral("No se eligió ningún archivo"));
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) throw CsvError(file.errorString());
        if (file.size() > kMaxFileBytes) throw CsvError(QStringLiteral("El archivo es demasiado grande"));
        QCoro::Task<std::vector<ProductoModel>> reading = producto_csv::leerAparte(file.readAll());
        file.close();
        rows = co_await std::move(reading);
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    // Before anything is stored, the rows the import would refuse (a code already stored or repeated
    // in the file), found by the import's own rule.
    if (!self) co_return;
    std::vector<RechazoProducto> rechazos;
    if (error.isEmpty() && !rows.empty()) {
        try {
            QCoro::Task<std::vector<RechazoProducto>> probando = rechazosDeImportacion(rows);
            rechazos = co_await std::move(probando);
        } catch (const std::exception& e) {
            appLog().severe(QStringLiteral("No se pudo comprobar el CSV antes de importarlo"), errorText(e));
        }
    }
    if (!self) co_return;
    self->_rows = std::move(rows);
    self->_loading = false;
    self->_progreso->hide();
    self->showRows(error);
    QHash<int, QString> porFila;
    QStringList lineas;
    for (const RechazoProducto& r : rechazos) {
        porFila.insert(int(r.posicion), r.motivo);
        lineas << QStringLiteral("fila %1 (%2): %3").arg(r.posicion + 1).arg(codigoTexto(r), r.motivo);
    }
    self->_model->setRefused(std::move(porFila));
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
    if (!error.isEmpty() || _rows.empty()) {
        _mensaje->setText(error.isEmpty() ? QStringLiteral("No hay información")
                                          : QStringLiteral("No hay información ") + error);
        _stack->setCurrentWidget(_mensaje);
        return;
    }
    _model->reset();
    _sinTasa->setVisible(
        std::any_of(_rows.begin(), _rows.end(), [](const ProductoModel& p) { return !p.itbms; }));
    _table->resizeColumnsToContents();
    _stack->setCurrentWidget(_content);
    render();
}

void CsvPreview::render() {
    _todos->setChecked(productoController().seleccionarTodos.value());
    QSet<QString> codigos;
    for (const ProductoModel& p : productoController().productosSeleccionados.items())
        codigos.insert(p.codigoPrincipal);
    _model->setChosen(std::move(codigos));
}

void CsvPreview::toggleRow(int row) {
    if (row < 0 || row >= int(_rows.size())) return;
    const ProductoModel& p = _rows[std::size_t(row)];
    std::vector<ProductoModel> sel = productoController().productosSeleccionados.items();
    if (_model->isChosen(row))
        std::erase_if(sel, [&](const ProductoModel& s) { return s.codigoPrincipal == p.codigoPrincipal; });
    else
        sel.push_back(p);
    productoController().productosSeleccionados.replaceAll(std::move(sel));
}

QCoro::Task<void> CsvPreview::exportar(QPointer<CsvPreview> self) {
    InventoryController& c = productoController();
    if (self->_busy || self->_loading || c.productosSeleccionados.empty()) co_return;
    self->_busy = true;
    const std::vector<ProductoModel> seleccion = c.productosSeleccionados.items();
    self->_progreso->setRange(0, int(seleccion.size()));
    self->_progreso->setValue(0);
    self->_progreso->show();
    self->_informeScroll->hide();
    QPointer<QProgressBar> barra = self->_progreso;
    QCoro::Task<ImportacionDeSeleccion> guardando =
        importarSeleccion(seleccion, [barra](std::size_t hechos, std::size_t) {
            if (!barra) return;
            barra->setValue(int(hechos));
            barra->update();
        });
    const ImportacionDeSeleccion resultado = co_await std::move(guardando);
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
    for (const RechazoProducto& r : resultado.rechazados)
        lineas << codigoTexto(r) + QStringLiteral(": ") + r.motivo;
    self->showReport(
        QStringLiteral("No se guardó ningún producto. Rechazados: %1.").arg(resultado.rechazados.size()),
        lineas);
    SnackBar::show(
        self, Tone::error,
        QStringLiteral("No se guardó ningún producto: %1 rechazados.").arg(resultado.rechazados.size()));
}
