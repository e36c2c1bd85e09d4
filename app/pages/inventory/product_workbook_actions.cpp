/*
 * Runs the Excel import and export of products as coroutines, each from file dialog to closing
 * message. Both pass the picked path, empty or not, to the workbook service and read the result
 * from the outcome's kind. The widgets are held as QPointer because they can be destroyed while a
 * dialog or the workbook work is awaited, so they are tested again after each wait.
 */
#include "pages/inventory/product_workbook_actions.h"

#include <QProgressBar>

#include "controller/producto_controller.h"
#include "pages/components/file_dialogs.h"
#include "pages/components/snack_bar.h"
#include "service/workbook/producto_workbook.h"

namespace product_workbook_actions {

QCoro::Task<void> importar(QPointer<QWidget> anchor, QPointer<QProgressBar> progreso) {
    QCoro::Task<std::optional<QString>> pick =
        FileDialogs::openFile(anchor, QStringLiteral("Cargar Excel"), QStringLiteral("Excel (*.xls *.xlsx)"));
    const std::optional<QString> path = co_await std::move(pick);
    if (path && progreso) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator until the first progress call
        // brings the real total.
        progreso->setRange(0, 0);
        progreso->show();
    }
    QCoro::Task<WorkbookOutcome> importing = ProductoWorkbook::importFile(
        path,
        [progreso](std::size_t stored, std::size_t total) {
            if (!progreso) return;
            progreso->setRange(0, int(total));
            progreso->setValue(int(stored));
            progreso->update();
        },
        [anchor] { return anchor.isNull(); });
    const WorkbookOutcome outcome = co_await std::move(importing);
    if (progreso) progreso->hide();
    // Runs for a failed import too, and even when the anchor is gone, because the list belongs to
    // the controller and not to the page.
    if (outcome.kind != WorkbookOutcome::Kind::noFile) productoController().productos.refresh();
    // A cancelled pick is the user's choice, not a failure: nothing to say.
    if (anchor && outcome.kind != WorkbookOutcome::Kind::noFile)
        SnackBar::show(anchor, outcome.ok() ? Tone::success : Tone::error, outcome.message);
}

QCoro::Task<void> exportar(QPointer<QWidget> anchor) {
    QCoro::Task<std::optional<QString>> pick = FileDialogs::saveFile(
        anchor, ProductoWorkbook::saveDialogTitle(), ProductoWorkbook::proposedFileName());
    const std::optional<QString> path = co_await std::move(pick);
    QCoro::Task<WorkbookOutcome> exporting = ProductoWorkbook::exportFile(path);
    const WorkbookOutcome outcome = co_await std::move(exporting);
    // Unlike the import, a hidden anchor also gets no message.
    if (anchor && anchor->isVisible() && outcome.kind != WorkbookOutcome::Kind::noFile)
        SnackBar::show(anchor, outcome.ok() ? Tone::success : Tone::error, outcome.message);
}

}  // namespace product_workbook_actions
