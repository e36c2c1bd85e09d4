#include "service/workbook/workbook_import.h"

#include <algorithm>

bool workbookHasHeaders(const std::vector<QString>& row, const QStringList& headers) {
    for (const QString& header : headers)
        if (std::find(row.begin(), row.end(), header) == row.end()) return false;
    return true;
}

bool workbookRowIsEmpty(const WorkbookSheet& sheet, size_t row, size_t columns) {
    for (size_t c = 0; c < columns; ++c)
        if (!sheet.cell(row, c).isEmpty()) return false;
    return true;
}
