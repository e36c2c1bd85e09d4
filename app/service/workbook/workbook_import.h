#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "utils/workbook/workbook_reader.h"

// What an import or export of a workbook came to, with the text to show the user.
struct WorkbookOutcome {
    enum class Kind {
        done,          // imported or exported
        noFile,        // the open or save dialog was cancelled
        wrongHeaders,  // a sheet lacks a required header: nothing stored
        unreadable,    // not a readable .xlsx workbook: nothing stored
        refused,       // the database refused a row: the rows before it are stored
        writeFailed,   // the chosen file could not be written: the old file is untouched
        stopped,       // the page was closed while the file was read: nothing stored
    };
    Kind kind = Kind::done;
    QString message;
    size_t guardados = 0;  // records stored by an import

    bool ok() const { return kind == Kind::done; }
};

// Where a record came from in the workbook, to name a refused row.
struct WorkbookRowOrigin {
    QString sheet;
    int row = 0;  // as the spreadsheet numbers it, from 1
};

// The records of a workbook, before they are stored.
template <typename T>
struct WorkbookRecords {
    bool headersOk = false;
    std::vector<T> records;
    std::vector<WorkbookRowOrigin> origins;  // one per record
};

// Whether `row` holds every header as the whole text of one of its cells, in any column.
bool workbookHasHeaders(const std::vector<QString>& row, const QStringList& headers);
// Whether every cell of the first `columns` is empty.
bool workbookRowIsEmpty(const WorkbookSheet& sheet, size_t row, size_t columns);
