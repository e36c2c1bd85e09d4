#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A list that arrives in chunks while it is written: the worker thread reading a file gives its
// records as it makes them, and the storage thread takes them into the write that is already open.
// Chunks are moved in and out, never copied. At most `ahead` chunks wait at once: a reader that
// fills the feed stops, and the writer hands its `resume` back (to post on the reader's thread) when
// it takes one. The reader never waits; the writer waits a bounded time for the next chunk.
template <typename T>
class ListFeed {
  public:
    explicit ListFeed(size_t ahead) : _ahead(ahead == 0 ? 1 : ahead) {}
    ListFeed(const ListFeed&) = delete;
    ListFeed& operator=(const ListFeed&) = delete;

    // The reading side. Gives `chunk`: true while there is room for more; false when the feed is
    // full with it, and then `resume` runs once the writer takes a chunk (or gives up). After the
    // writer has given up, a chunk given is dropped and the reading side goes on.
    bool give(std::vector<T> chunk, std::function<void()> resume) {
        std::function<void()> now;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            if (_ended) return true;
            _given += chunk.size();
            if (_closed) return true;
            _chunks.push_back(std::move(chunk));
            if (_chunks.size() < _ahead) {
                _arrived.notify_one();
                return true;
            }
            _resume = std::move(resume);
        }
        _arrived.notify_one();
        return false;
    }

    // No more chunks: the list ends here, and is kept or not. The first call counts; any thread.
    void end(bool keep) {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            if (_ended) return;
            _ended = true;
            _keep = keep;
        }
        _arrived.notify_one();
    }

    // The writing side. The next chunk, waiting at most `wait` for one; none when none came in that
    // time, or the list has ended (ended() then says whether to keep it).
    std::optional<std::vector<T>> take(std::chrono::milliseconds wait) {
        std::function<void()> resume;
        std::optional<std::vector<T>> chunk;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            if (_chunks.empty() && !_ended && wait.count() > 0)
                _arrived.wait_for(lock, wait, [this] { return !_chunks.empty() || _ended; });
            if (_chunks.empty()) return std::nullopt;
            chunk = std::move(_chunks.front());
            _chunks.pop_front();
            resume = std::exchange(_resume, {});
        }
        if (resume) resume();
        return chunk;
    }

    // Once every chunk has been taken and the list has ended: whether it is to be kept.
    std::optional<bool> ended() const {
        const std::lock_guard<std::mutex> lock(_mutex);
        if (!_ended || !_chunks.empty()) return std::nullopt;
        return _keep;
    }

    // The writer gives up (its write ended, committed or not): what waits is dropped, a stopped
    // reader goes on, and whatever it gives from now is dropped.
    void close() {
        std::function<void()> resume;
        std::deque<std::vector<T>> dropped;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _closed = true;
            dropped.swap(_chunks);
            resume = std::exchange(_resume, {});
        }
        if (resume) resume();
    }

    // How far the list has got, for a progress bar on any thread: the records given, and written.
    size_t given() const {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _given;
    }
    size_t written() const { return _written.load(std::memory_order_relaxed); }
    void addWritten(size_t n) { _written.fetch_add(n, std::memory_order_relaxed); }

  private:
    const size_t _ahead;
    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::deque<std::vector<T>> _chunks;
    std::function<void()> _resume;
    size_t _given = 0;
    bool _ended = false;
    bool _keep = false;
    bool _closed = false;
    std::atomic<size_t> _written{0};
};
