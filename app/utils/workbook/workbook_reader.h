#pragma once

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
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

// Consecutive rows of one sheet, as WorkbookRowReader hands them over.
struct WorkbookRows {
    size_t sheet = 0;  // the sheet's place among the workbook's worksheets, from 0
    QString sheetName;
    size_t firstRow = 0;  // the place of rows[0] in its sheet, from 0 (the spreadsheet's row 1)
    std::vector<std::vector<QString>> rows;
    bool sheetEnds = false;  // no row of this sheet follows
};

// A sheet that writes a row into the part of it already handed over, which no spreadsheet does (its
// rows come in order); read() takes it as it comes, so such a file is read whole.
class WorkbookRowsOutOfOrder : public std::runtime_error {
  public:
    WorkbookRowsOutOfOrder() : std::runtime_error("workbook rows out of order") {}
};

// The workbook read a few rows at a time, for a caller that puts the first rows to use while the rest
// is read: the runs of one sheet put together are the sheet read() gives, and every refusal of
// read() is thrown by next() when the read meets it (the constructor's for what comes before the
// rows). A row is handed over once a later row of its sheet has begun, or its sheet has ended.
class WorkbookRowReader {
  public:
    WorkbookRowReader(const QString& path, const WorkbookReader::Limits& limits);
    ~WorkbookRowReader();
    WorkbookRowReader(const WorkbookRowReader&) = delete;
    WorkbookRowReader& operator=(const WorkbookRowReader&) = delete;

    // Reads on for about `budget`, or until `rows` rows of the sheet being read are complete, and
    // hands over what is complete: each sheet that ended meanwhile (its last run, with sheetEnds,
    // empty for a sheet without rows), then the complete rows of the sheet being read. Empty when
    // the budget ran out first or the workbook has been read whole.
    std::vector<WorkbookRows> next(size_t rows, std::chrono::milliseconds budget);
    bool atEnd() const { return _atEnd; }
    // What has been decompressed so far, and what the archive's entries declare.
    qint64 decompressed() const;
    qint64 declared() const;

  private:
    class Impl;
    std::unique_ptr<Impl> _impl;
    bool _atEnd = false;
};
