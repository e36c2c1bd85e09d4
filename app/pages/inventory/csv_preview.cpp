#include "pages/inventory/csv_preview.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/producto_controller.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "routes/app_router.h"
#include "service/database.h"
#include "service/producto_csv.h"
#include "utils/csv.h"
#include "utils/logger.h"

namespace {

constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

bool seleccionado(const QString& codigo) {
    const auto& sel = productoController().productosSeleccionados.items();
    return std::any_of(sel.begin(), sel.end(),
                       [&](const ProductoModel& p) { return p.codigoPrincipal == codigo; });
}

}  // namespace

CsvPreview::CsvPreview(QWidget* parent) : AppScaffold(QString(), parent) {
    QPushButton* exportarBoton = addTitleButton(QStringLiteral("Exportar"), ButtonVariant::primary,
                                                QIcon::fromTheme(QStringLiteral("document-import")));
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
    _informe->setStyleSheet(QStringLiteral("color: %1;").arg(toneColor(Tone::error).name()));
    _informe->hide();
    layout->addWidget(_informe);

    _stack = new QStackedWidget;
    _mensaje = new QLabel(QStringLiteral("No hay información"));
    _mensaje->setObjectName(QStringLiteral("mensaje"));
    _mensaje->setAlignment(Qt::AlignCenter);
    _mensaje->setWordWrap(true);
    _stack->addWidget(_mensaje);
    _content = new QWidget;
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _todos = new QCheckBox(QStringLiteral("Seleccionar todos"));
    _todos->setObjectName(QStringLiteral("seleccionarTodos"));
    contentLayout->addWidget(_todos);
    _table = new QTableWidget(0, 9);
    _table->setObjectName(QStringLiteral("tabla"));
    _table->setHorizontalHeaderLabels({"", "Descrición", "Código Principal", "Código Auxiliar",
                                       "Precio Unitario", "Cantidad", "Medida", "Estado", "Cantidad"});
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->verticalHeader()->setVisible(false);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    contentLayout->addWidget(_table, 1);
    _stack->addWidget(_content);
    layout->addWidget(_stack, 1);
    setBody(body);

    InventoryController& c = productoController();
    connect(_todos, &QCheckBox::clicked, this, [this](bool on) {
        InventoryController& c = productoController();
        c.seleccionarTodos.set(on);
        c.productosSeleccionados.replaceAll(on ? _rows : std::vector<ProductoModel>{});
    });
    connect(&c.productosSeleccionados, &ObservableBase::changed, this, &CsvPreview::render);
    connect(&c.seleccionarTodos, &ObservableBase::changed, this, &CsvPreview::render);
    load();
}

void CsvPreview::load() {
    _rows.clear();
    const std::optional<QString> path = productoController().archivoImportado.value();
    QString error;
    try {
        if (!path) throw CsvError(QStringLiteral("No se eligió ningún archivo"));
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) throw CsvError(file.errorString());
        if (file.size() > kMaxFileBytes) throw CsvError(QStringLiteral("El archivo es demasiado grande"));
        _rows = producto_csv::leer(file.readAll());
    } catch (const std::exception& e) {
        error = errorText(e);
    }
    if (!error.isEmpty() || _rows.empty()) {
        _mensaje->setText(error.isEmpty() ? QStringLiteral("No hay información")
                                          : QStringLiteral("No hay información ") + error);
        _stack->setCurrentWidget(_mensaje);
        return;
    }
    _table->setRowCount(int(_rows.size()));
    for (int r = 0; r < int(_rows.size()); ++r) {
        const ProductoModel& p = _rows[std::size_t(r)];
        auto* box = new QCheckBox;
        box->setObjectName(QStringLiteral("fila:%1").arg(r));
        connect(box, &QCheckBox::clicked, this, [this, r] { toggleRow(r); });
        _table->setCellWidget(r, 0, box);
        const QStringList cells{p.descripcion,
                                p.codigoPrincipal,
                                p.codigoAuxiliar.value_or(QString()),
                                producto_csv::precioTexto(p.precioUnitario),
                                QString::number(p.cantidadProducto),
                                p.medida.value_or(QString()),
                                p.estado,
                                QString::number(p.cantidad)};
        for (int c = 0; c < cells.size(); ++c) _table->setItem(r, c + 1, new QTableWidgetItem(cells[c]));
    }
    _stack->setCurrentWidget(_content);
    render();
}

void CsvPreview::render() {
    _todos->setChecked(productoController().seleccionarTodos.value());
    for (int r = 0; r < int(_rows.size()); ++r)
        if (auto* box = qobject_cast<QCheckBox*>(_table->cellWidget(r, 0)))
            box->setChecked(seleccionado(_rows[std::size_t(r)].codigoPrincipal));
}

void CsvPreview::toggleRow(int row) {
    if (row < 0 || row >= int(_rows.size())) return;
    const ProductoModel& p = _rows[std::size_t(row)];
    std::vector<ProductoModel> sel = productoController().productosSeleccionados.items();
    if (seleccionado(p.codigoPrincipal))
        std::erase_if(sel, [&](const ProductoModel& s) { return s.codigoPrincipal == p.codigoPrincipal; });
    else
        sel.push_back(p);
    productoController().productosSeleccionados.replaceAll(std::move(sel));
}

QCoro::Task<void> CsvPreview::exportar(QPointer<CsvPreview> self) {
    InventoryController& c = productoController();
    if (self->_busy || c.productosSeleccionados.empty()) co_return;
    self->_busy = true;
    const std::vector<ProductoModel> seleccion = c.productosSeleccionados.items();
    self->_progreso->setRange(0, int(seleccion.size()));
    self->_progreso->setValue(0);
    self->_progreso->show();
    self->_informe->hide();
    QPointer<QProgressBar> barra = self->_progreso;
    ImportacionProductos resultado;
    QString fallo;
    try {
        QCoro::Task<ImportacionProductos> guardando =
            Database().importarProductos(seleccion, [barra](std::size_t hechos, std::size_t) {
                if (!barra) return;
                barra->setValue(int(hechos));
                barra->update();
            });
        resultado = co_await std::move(guardando);
    } catch (const std::exception& e) {
        fallo = errorText(e);
        appLog().severe(QStringLiteral("Fallo al importar los productos del CSV"), fallo);
    }
    c.productosSeleccionados.clear();
    c.productos.refresh();
    if (!self) co_return;
    self->_busy = false;
    self->_progreso->hide();
    emit self->importFinished();
    if (!fallo.isEmpty()) {
        SnackBar::show(self, Tone::error, QStringLiteral("No se guardó ningún producto: ") + fallo);
        co_return;
    }
    if (resultado.rechazados.empty()) {
        SnackBar::show(self, Tone::success,
                       QStringLiteral("Productos guardados: %1.").arg(resultado.guardados));
        AppRouter::back(self);
        co_return;
    }
    // Some rows were refused: the page stays, saying which and how many were stored.
    QStringList lineas;
    for (const RechazoProducto& r : resultado.rechazados)
        lineas << QStringLiteral("%1: %2").arg(
            r.codigoPrincipal.isEmpty() ? QStringLiteral("(sin código)") : r.codigoPrincipal, r.motivo);
    self->_informe->setText(QStringLiteral("Productos guardados: %1. Rechazados: %2.\n")
                                .arg(resultado.guardados)
                                .arg(resultado.rechazados.size()) +
                            lineas.join(u'\n'));
    self->_informe->show();
    SnackBar::show(self, Tone::error,
                   QStringLiteral("Productos guardados: %1; %2 rechazados.")
                       .arg(resultado.guardados)
                       .arg(resultado.rechazados.size()));
}
