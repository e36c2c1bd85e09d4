#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "utils/workbook/workbook_reader.h"

// What an import or export of a workbook came to, with the text to show the user.
struct WorkbookOutcome {
    enum class Kind {
        done,          // imported or exported
        noFile,        // the open or save dialog was cancelled
        wrongHeaders,  // a sheet lacks a required header: nothing stored
        unreadable,    // not a readable .xlsx workbook: nothing stored
        refused,       // a row was refused (unreadable or refused by the database): nothing stored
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

// A row that cannot become a record (a price that is no number, say), and why.
struct WorkbookRowRefusal {
    WorkbookRowOrigin origin;
    QString why;
};

// The records of a workbook, before they are stored. A row in `refused` has no record: the import
// stores nothing while there is one.
template <typename T>
struct WorkbookRecords {
    bool headersOk = false;
    std::vector<T> records;
    std::vector<WorkbookRowOrigin> origins;  // one per record
    std::vector<WorkbookRowRefusal> refused;
};

// "No se guardó ningún cliente. Filas rechazadas: fila 3 de la hoja «Hoja1»: <why>; ... Corrija el
// archivo y cárguelo de nuevo." The first few rows are named, then how many more there are.
QString workbookRefusalText(const QString& kind, const std::vector<WorkbookRowRefusal>& refused);

// What one row of a sheet makes: nothing (its cells are empty), a record, or why it is refused.
template <typename T>
struct WorkbookRow {
    std::optional<T> record;
    QString refusal;  // empty unless the row is refused
};

// How far a parse has got, in rows of every sheet: told every few thousand rows.
using WorkbookParseProgress = std::function<void(size_t done, size_t total)>;
inline constexpr size_t kWorkbookRowsPerProgress = 4096;
// The rows of every sheet together.
size_t workbookRowCount(const std::vector<WorkbookSheet>& sheets);

// Whether `row` holds every header as the whole text of one of its cells, in any column.
bool workbookHasHeaders(const std::vector<QString>& row, const QStringList& headers);
// Whether every cell of the first `columns` is empty.
bool workbookRowIsEmpty(const WorkbookSheet& sheet, size_t row, size_t columns);
bool workbookRowIsEmpty(const std::vector<QString>& row, size_t columns);
// The row's cell in `column`; empty beyond the row's last cell.
const QString& workbookCell(const std::vector<QString>& row, size_t column);
