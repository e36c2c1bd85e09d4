#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>

class QProgressBar;
class QWidget;

// The products page's "Cargar Excel" and "Exportar Excel": the products workbook "productos.xlsx"
// read into the catalogue (in one transaction, the progress shown on `progreso`) or written from it.
// Each ends with its snack bar over `anchor` when that still exists.
namespace product_workbook_actions {

QCoro::Task<void> importar(QPointer<QWidget> anchor, QPointer<QProgressBar> progreso);
QCoro::Task<void> exportar(QPointer<QWidget> anchor);

}  // namespace product_workbook_actions
