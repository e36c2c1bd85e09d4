/*
 * The customer list page, with its server refresh and its Excel import and export. The constructor
 * builds the list, a hidden progress bar and three floating buttons, and connects the clicks to
 * coroutines. Each coroutine works through a QPointer to the page, since the page may be destroyed
 * while a request or a dialog is pending, and ends with a snack bar. The list's data belongs to
 * the shared customer controller, so refrescar() and _loadExcelFile() refresh it there even when
 * the page has gone.
 */
#include "pages/customer/customer.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/cliente_controller.h"
#include "pages/components/file_dialogs.h"
#include "pages/components/icons.h"
#include "pages/components/list_parts.h"
#include "pages/components/snack_bar.h"
#include "pages/customer/customer_list.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "routes/app_router.h"
#include "service/backend/api/cliente_sincro.h"
#include "service/workbook/cliente_workbook.h"
#include "utils/logger.h"

namespace {

QString refrescoTexto(const RefrescoResultado& r) {
    QString text = QStringLiteral("Clientes actualizados: %1 nuevos").arg(r.guardados);
    // The skipped part shows only from 1 up: 3 saved and 2 skipped give "Clientes actualizados: 3
    // nuevos, 2 omitidos (ya existían).", 3 and 0 just "Clientes actualizados: 3 nuevos."
    if (r.omitidos >= 1) text += QStringLiteral(", %1 omitidos (ya existían)").arg(r.omitidos);
    return text + '.';
}

}  // namespace

Customer::Customer(QWidget* parent) : AppScaffold(QStringLiteral("Clientes"), parent) {
    QPushButton* refrescarBoton =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescarBoton, &QPushButton::clicked, this, [this] { refrescar(QPointer<Customer>(this)); });
    setDrawer([] { return new NavDrawer; });

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    _list = new CustomerList;
    layout->addWidget(_list, 1);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("progresoImportacion"));
    _progress->setVisible(false);
    layout->addWidget(_progress);

    QToolButton* agregar = floatingButton("agregar", "Agregar", "add");
    connect(agregar, &QToolButton::clicked, this, [this] {
        // The selection is shared through the controller and is cleared before the form opens, or
        // the customer chosen last would still be set there.
        clienteController().clienteSeleccionado.set(std::nullopt);
        if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/customer/form"));
    });
    QToolButton* cargar = floatingButton("cargarExcel", "Cargar Excel", "upload");
    connect(cargar, &QToolButton::clicked, this, [this] { _loadExcelFile(QPointer<Customer>(this)); });
    QToolButton* exportar = floatingButton("exportarExcel", "Exportar Excel", "download");
    connect(exportar, &QToolButton::clicked, this, [this] { _exportExcelFile(QPointer<Customer>(this)); });
    auto* fabs = new QVBoxLayout;
    fabs->setSpacing(16);
    for (QToolButton* b : {agregar, cargar, exportar}) fabs->addWidget(b);
    auto* corner = new QHBoxLayout;
    corner->addStretch();
    corner->addLayout(fabs);
    layout->addLayout(corner);
    setBody(body);
    // Customers written elsewhere since the list last ran show at once.
    clienteController().paginaClientes.refresh();
}

QCoro::Task<void> Customer::refrescar(QPointer<Customer> self) {
    std::optional<RefrescoResultado> resultado;
    QString error;
    // Caught here because the click handler drops the returned task, so nobody else would see the
    // exception.
    try {
        resultado = co_await ClienteSincro::refrescarDesdeApi();
    } catch (const std::exception& e) {
        error = errorText(e);
        appLog().warning(QStringLiteral("No se pudo actualizar los clientes desde el servidor"), error);
    }
    clienteController().paginaClientes.refresh();
    // The answer may come after the user has moved on; a hidden page shows no message.
    if (!self || !self->isVisible()) co_return;
    // `resultado` is set only when the call returned without throwing, so it decides between the
    // two messages and `error` is filled in the other case.
    if (resultado)
        SnackBar::show(self, Tone::success, refrescoTexto(*resultado));
    else
        SnackBar::show(self, Tone::error,
                       QStringLiteral("No se pudo actualizar desde el servidor: ") + error);
}

QCoro::Task<void> Customer::_loadExcelFile(QPointer<Customer> self) {
    QCoro::Task<std::optional<QString>> eleccion =
        FileDialogs::openFile(self, QStringLiteral("Cargar Excel"), QStringLiteral("Excel (*.xls *.xlsx)"));
    const std::optional<QString> path = co_await std::move(eleccion);
    if (!self) co_return;
    // The callback holds its own guarded pointer to the bar, because it can run after the page and
    // its children are gone.
    QPointer<QProgressBar> barra = self->_progress;
    const auto progreso = [barra](size_t hechos, size_t total) {
        if (!barra) return;
        // A total of 0 sets the range to 0 to 0, which Qt shows as a busy bar. The bar stays
        // hidden until the first call, so a cancelled pick never shows it.
        barra->setRange(0, int(total));
        barra->setValue(int(hechos));
        barra->setVisible(true);
        // Painted by the event loop, which runs between the slices of the write.
        barra->update();
    };
    // The last argument lets the import ask whether the page has gone. A cancelled dialog gives an
    // empty `path`, which is passed on and comes back as an outcome.
    QCoro::Task<WorkbookOutcome> importacion =
        ClienteWorkbook::importFile(path, progreso, [self] { return self.isNull(); });
    const WorkbookOutcome outcome = co_await std::move(importacion);
    if (barra) barra->setVisible(false);
    // Refreshed after a failed outcome as well; only noFile skips it.
    if (outcome.kind != WorkbookOutcome::Kind::noFile) clienteController().paginaClientes.refresh();
    // A cancelled pick is the user's choice, not a failure: nothing to say.
    if (!self || outcome.kind == WorkbookOutcome::Kind::noFile) co_return;
    SnackBar::show(self, outcome.ok() ? Tone::success : Tone::error, outcome.message);
}

QCoro::Task<void> Customer::_exportExcelFile(QPointer<Customer> self) {
    QCoro::Task<std::optional<QString>> eleccion =
        FileDialogs::saveFile(self, ClienteWorkbook::saveDialogTitle(), ClienteWorkbook::proposedFileName());
    const std::optional<QString> path = co_await std::move(eleccion);
    // Runs without testing `self`: once a path is chosen, the export no longer needs the page,
    // which matters only for the message afterwards.
    QCoro::Task<WorkbookOutcome> exportacion = ClienteWorkbook::exportFile(path);
    const WorkbookOutcome outcome = co_await std::move(exportacion);
    // No list refresh here, unlike after an import, and a cancelled dialog ends without a message.
    if (!self || !self->isVisible() || outcome.kind == WorkbookOutcome::Kind::noFile) co_return;
    SnackBar::show(self, outcome.ok() ? Tone::success : Tone::error, outcome.message);
}
