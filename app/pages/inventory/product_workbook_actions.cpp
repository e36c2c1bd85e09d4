#include "pages/inventory/product_workbook_actions.h"

#include <QProgressBar>

#include "pages/components/snack_bar.h"

// The products workbook reader and writer come with the customers' workbook work; until then the
// buttons say that nothing was loaded or exported.
namespace product_workbook_actions {

QCoro::Task<void> importar(QPointer<QWidget> anchor, QPointer<QProgressBar> progreso) {
    if (anchor) SnackBar::show(anchor, Tone::error, QStringLiteral("No se cargó el archivo."));
    co_return;
}

QCoro::Task<void> exportar(QPointer<QWidget> anchor) {
    if (anchor) SnackBar::show(anchor, Tone::error, QStringLiteral("No se exportó el archivo."));
    co_return;
}

}  // namespace product_workbook_actions
