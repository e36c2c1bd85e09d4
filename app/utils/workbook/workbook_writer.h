#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "utils/workbook/workbook_error.h"

// Writes one-sheet workbooks (.xlsx). Every cell is written as a text, so nothing a record holds can
// turn into a formula or lose its leading zeros; an empty text leaves the cell blank.
class WorkbookWriter {
  public:
    using Rows = std::vector<std::vector<QString>>;

    // The bytes of a workbook holding one sheet with the rows from A1. Fails with WorkbookError.
    static QByteArray encode(const QString& sheetName, const Rows& rows);

    // Replaces the file at `path` with `bytes` in one step: a failure leaves the old file as it was.
    // Fails with WorkbookError naming the cause.
    static void saveAtomically(const QString& path, const QByteArray& bytes);
};
