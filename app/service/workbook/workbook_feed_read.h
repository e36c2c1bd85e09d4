#pragma once

// The read side of a workbook import that stores the rows while the rest of the file is read: on
// the worker thread, the rows are read a few at a time, turned into records and given to a ListFeed
// in chunks, which the storage thread writes into the import's one transaction meanwhile.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "service/database/list_feed.h"
#include "service/workbook/workbook_import.h"
#include "utils/avance_de_lectura.h"
#include "utils/job_thread.h"
#include "utils/workbook/workbook_reader.h"
#include "utils/worker_thread.h"

// What the read of a workbook for an import came to, and what naming its rows afterwards takes.
struct WorkbookFeedResult {
    enum class End {
        read,        // read whole
        unreadable,  // not a readable workbook: `error` says why
        stopped,     // the window asked the read to end
        outOfOrder,  // its rows go back over rows given already: to be read whole instead
    };
    End end = End::read;
    QString error;
    bool headersOk = true;
    size_t records = 0;                      // the records given, in order
    std::vector<WorkbookRowOrigin> origins;  // one per record given
    std::vector<WorkbookRowRefusal> refused;

    // Whether the records given are the file's, to be kept.
    bool whole() const { return end == End::read && headersOk && refused.empty(); }
};

// `Layout` gives `Record`, headers() and fromRow(), as ProductoWorkbook's.
// Records stop being given at the first refused row or sheet without its headers (the import will
// store nothing), but the read goes on to its end, so that a damaged file still says so.
template <typename Layout>
class WorkbookFeedRead : public std::enable_shared_from_this<WorkbookFeedRead<Layout>> {
  public:
    using Record = typename Layout::Record;
    // The rows of one chunk, and how many chunks may wait for the store: a few thousand records in
    // memory at most, whatever the file holds.
    static constexpr size_t kChunkRows = 2048;
    static constexpr size_t kChunksAhead = 4;
    // The longest one job of the read holds the worker thread: other jobs get in between.
    static constexpr std::chrono::milliseconds kJobTime{20};

    WorkbookFeedRead(QString path, QDateTime now)
        : _path(std::move(path)),
          _now(std::move(now)),
          _feed(std::make_shared<ListFeed<Record>>(kChunksAhead)),
          _avance(std::make_shared<AvanceDeLectura>()) {}

    const std::shared_ptr<ListFeed<Record>>& feed() const { return _feed; }
    // How far the read has gone in bytes, and the window's request to stop it.
    AvanceDeLectura& avance() const { return *_avance; }

    // Starts the read on the worker thread.
    void start() { post(); }
    // Once the first records have been given (true), or the read is over without any (false).
    QCoro::Task<bool> firstRecords() const { return _first.take(); }
    QCoro::Task<WorkbookFeedResult> result() const { return _result.take(); }

  private:
    void post() {
        workerThread().post([self = this->shared_from_this()] { self->readSome(); });
    }

    // One job on the worker thread: reads on for a while, gives a chunk when one is full, and posts
    // the next job, unless the feed is full (the store posts it when it takes a chunk).
    void readSome() {
        if (_over) return;
        try {
            if (_avance->detener) throw WorkbookReadStopped();
            if (!_reader) _reader = std::make_unique<WorkbookRowReader>(_path, WorkbookReader::Limits{});
            const size_t wanted = _chunk.size() < kChunkRows ? kChunkRows - _chunk.size() : 1;
            for (WorkbookRows& run : _reader->next(wanted, kJobTime)) take(run);
            _avance->total = _reader->declared();
            _avance->hecho = std::min(_reader->decompressed(), _reader->declared());
            if (_reader->atEnd()) {
                give();
                return finish(WorkbookFeedResult::End::read);
            }
            if (_chunk.size() >= kChunkRows && !give()) return;
        } catch (const WorkbookRowsOutOfOrder&) {
            return finish(WorkbookFeedResult::End::outOfOrder);
        } catch (const WorkbookReadStopped&) {
            return finish(WorkbookFeedResult::End::stopped);
        } catch (const WorkbookError& e) {
            _out.error = e.message();
            return finish(WorkbookFeedResult::End::unreadable);
        } catch (const std::exception& e) {
            // A job has no caller to fail to: what broke the read (memory, say) is told as its refusal.
            _out.error = QString::fromUtf8(e.what());
            return finish(WorkbookFeedResult::End::unreadable);
        }
        post();
    }

    // The records of a run of rows, into the chunk being filled.
    void take(WorkbookRows& run) {
        if (!_out.headersOk) return;
        if (run.firstRow == 0 &&
            (run.rows.empty() || !workbookHasHeaders(run.rows.front(), Layout::headers()))) {
            _out.headersOk = false;
            forgetRecords();
            return;
        }
        for (size_t k = run.firstRow == 0 ? 1 : 0; k < run.rows.size(); ++k) {
            WorkbookRow<Record> row = Layout::fromRow(run.rows[k], _now);
            const int number = int(run.firstRow + k) + 1;
            if (!row.refusal.isEmpty()) {
                _out.refused.push_back({{run.sheetName, number}, std::move(row.refusal)});
                forgetRecords();
            } else if (row.record && _out.refused.empty()) {
                _chunk.push_back(std::move(*row.record));
                _out.origins.push_back({run.sheetName, number});
            }
        }
    }

    // Nothing of the file will be stored: what was kept to give or to name is let go.
    void forgetRecords() {
        _chunk = {};
        _out.origins = {};
    }

    // Gives the chunk filled so far, unless the records are not to be kept; false when the feed is
    // full with it.
    bool give() {
        if (_chunk.empty() || !_out.whole()) return true;
        _out.records += _chunk.size();
        const bool room = _feed->give(std::exchange(_chunk, {}), [self = this->shared_from_this()] {
            workerThread().post([self] { self->readSome(); });
        });
        tellFirst(true);
        return room;
    }

    void tellFirst(bool given) {
        if (std::exchange(_firstTold, true)) return;
        auto told = [given] { return given; };
        _first.fill(told);
    }

    void finish(WorkbookFeedResult::End end) {
        _over = true;
        _reader.reset();
        _out.end = end;
        if (!_out.whole()) forgetRecords();
        // The store commits as soon as it has written the last chunk, without waiting for the window.
        _feed->end(_out.whole());
        tellFirst(false);
        auto out = [this] { return std::move(_out); };
        _result.fill(out);
    }

    const QString _path;
    const QDateTime _now;
    const std::shared_ptr<ListFeed<Record>> _feed;
    const std::shared_ptr<AvanceDeLectura> _avance;
    // Touched by the worker thread's jobs alone.
    std::unique_ptr<WorkbookRowReader> _reader;
    std::vector<Record> _chunk;
    WorkbookFeedResult _out;
    bool _over = false;
    bool _firstTold = false;
    Handover<bool> _first;
    Handover<WorkbookFeedResult> _result;
};
