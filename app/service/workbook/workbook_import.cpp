/*
 * Helpers for turning spreadsheet rows into records: counting rows, checking headers and
 * emptiness, reading cells, and wording a refusal for the user. A row may be shorter than the
 * columns asked for, so the emptiness check and the cell reader treat a cell beyond the row's end
 * as empty instead of indexing it.
 */
#include "service/workbook/workbook_import.h"

#include <algorithm>

bool workbookHasHeaders(const std::vector<QString>& row, const QStringList& headers) {
    for (const QString& header : headers)
        if (std::find(row.begin(), row.end(), header) == row.end()) return false;
    return true;
}

size_t workbookRowCount(const std::vector<WorkbookSheet>& sheets) {
    size_t n = 0;
    for (const WorkbookSheet& s : sheets) n += s.rows.size();
    return n;
}

bool workbookRowIsEmpty(const WorkbookSheet& sheet, size_t row, size_t columns) {
    static const std::vector<QString> none;
    // A row index past the sheet's last row reads as an empty row.
    return workbookRowIsEmpty(row < sheet.rows.size() ? sheet.rows[row] : none, columns);
}

bool workbookRowIsEmpty(const std::vector<QString>& row, size_t columns) {
    for (size_t c = 0; c < columns && c < row.size(); ++c)
        if (!row[c].isEmpty()) return false;
    return true;
}

const QString& workbookCell(const std::vector<QString>& row, size_t column) {
    // Static because the function returns a reference, which must outlive the call.
    static const QString none;
    return column < row.size() ? row[column] : none;
}

QString workbookRefusalText(const QString& kind, const std::vector<WorkbookRowRefusal>& refused) {
    constexpr size_t kNamed = 5;
    QStringList rows;
    for (size_t i = 0; i < refused.size() && i < kNamed; ++i)
        rows << QStringLiteral("fila %1 de la hoja «%2»: %3")
                    .arg(refused[i].origin.row)
                    .arg(refused[i].origin.sheet, refused[i].why);
    QString text =
        QStringLiteral("No se guardó ningún %1. %2: %3")
            .arg(kind,
                 refused.size() == 1 ? QStringLiteral("Fila rechazada") : QStringLiteral("Filas rechazadas"),
                 rows.join(QStringLiteral("; ")));
    // With 7 refusals the loop names 5 and this adds "; y 2 más".
    if (refused.size() > kNamed) text += QStringLiteral("; y %1 más").arg(refused.size() - kNamed);
    return text + QStringLiteral(". Corrija el archivo y cárguelo de nuevo.");
}
