#pragma once

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "utils/workbook/workbook_error.h"

// One sheet of a workbook as texts: rows[0] is the sheet's first row, up to its last used row; each
// row holds its cells from column A up to the last one present, an empty cell as an empty text.
struct WorkbookSheet {
    QString name;
    std::vector<std::vector<QString>> rows;

    // The cell's text; empty beyond the row's or the sheet's used range.
    QString cell(size_t row, size_t column) const;
};

// Reads an Office Open XML workbook (.xlsx) into texts, in the order of its sheets. A text cell
// gives its text (shared or inline), a number its shortest decimal form (12, 5.5, 1000 for 1E3), a
// true or false cell "true" or "false", a formula its cached value. Parts are read from inside the
// archive only, each decompressed part is capped, and XML carrying a DTD is refused.
class WorkbookReader {
  public:
    struct Limits {
        qint64 maxFileBytes = 64ll << 20;    // the archive itself
        qint64 maxPartBytes = 256ll << 20;   // one decompressed part
        qint64 maxTotalBytes = 512ll << 20;  // every decompressed part together
        int maxRows = 1'048'576;
        int maxColumns = 16'384;
        // What a spreadsheet itself keeps in one cell: a longer text is no name, code or price, and
        // stored whole it would slow every later read of its record.
        int maxCellChars = 32'767;
    };

    // A time budget for one turn of the event loop.
    class Slice {
      public:
        explicit Slice(std::chrono::milliseconds budget) : _budget(budget.count()) { _clock.start(); }
        bool over() const { return _clock.elapsed() >= _budget; }

      private:
        QElapsedTimer _clock;
        qint64 _budget;
    };
    static constexpr std::chrono::milliseconds kSliceTime{4};

    // Fails with WorkbookError when the file cannot be read as a workbook.
    static std::vector<WorkbookSheet> read(const QString& path, const Limits& limits);
    static std::vector<WorkbookSheet> read(const QString& path) { return read(path, Limits{}); }

    // The same read for the worker thread, telling `progress` how far it has gone (the bytes
    // decompressed, of what the archive's entries declare) after about every `every`; when `progress`
    // answers false the read ends with WorkbookReadStopped.
    static std::vector<WorkbookSheet> read(const QString& path, const Limits& limits,
                                           const std::function<bool(qint64 done, qint64 total)>& progress,
                                           std::chrono::milliseconds every = std::chrono::milliseconds(100));

    // The same read, giving the event loop a turn after every slice of about `slice`: the parts are
    // decompressed and parsed a piece at a time. When `stopped` answers true at one of those turns
    // the read ends with WorkbookReadStopped. Same results and errors as read().
    static QCoro::Task<std::vector<WorkbookSheet>> readInSlices(QString path, Limits limits,
                                                                std::function<bool()> stopped = {},
                                                                std::chrono::milliseconds slice = kSliceTime);

    // "B12" -> column 1 (from 0); -1 when the reference has no column letters or is out of range.
    static int columnOfReference(const QString& reference);
};
