#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/producto_model.h"
#include "service/database/database.h"
#include "service/workbook/workbook_import.h"

// The products workbook "productos.xlsx": columns A to E are "Código Principal", "Código Auxiliar",
// "Descripción", "Precio Unitario" and "Cantidad", shared by the import and the export.
class ProductoWorkbook {
  public:
    ProductoWorkbook() = delete;

    static const QStringList& headers();
    static QString proposedFileName() { return QStringLiteral("productos.xlsx"); }
    static QString saveDialogTitle() { return QStringLiteral("Guardar productos"); }

    // One sheet "Sheet1": the header row, then one row per product, every cell a text.
    static QByteArray encode(const std::vector<ProductoModel>& productos);
    // The products of every sheet, in order; headersOk is false as soon as one sheet lacks a header
    // (then no record is kept). Rows whose five cells are empty are skipped.
    static WorkbookRecords<ProductoModel> parse(const std::vector<WorkbookSheet>& sheets,
                                                const QDateTime& now,
                                                const WorkbookParseProgress& progress = {});
    // What one row below the headers makes (`cells` from column A), as parse() takes it: nothing when
    // its five cells are empty, else its product or why it is refused.
    static WorkbookRow<ProductoModel> fromRow(const std::vector<QString>& cells, const QDateTime& now);

    // "Cargar Excel": reads the chosen file (none: the dialog was cancelled) and stores its products
    // in one transaction, reporting progress. Never throws for the file or the database: the outcome
    // says what happened, in the words the products page shows.
    // `stopped` is asked while the file is read: true (the page was closed) ends the import there,
    // with nothing stored.
    static QCoro::Task<WorkbookOutcome> importFile(std::optional<QString> path,
                                                   Database::ListProgress progress = {},
                                                   std::function<bool()> stopped = {});
    // "Exportar Excel": writes every stored product to the chosen file (none: cancelled), atomically.
    static QCoro::Task<WorkbookOutcome> exportFile(std::optional<QString> path);
};
