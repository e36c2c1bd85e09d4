#pragma once

// Qt and the C library only, no test framework: the benchmarks include it too.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace kestrova::test {

// The longest the event loop waited for a turn between start() and stop(): how long the window
// froze. A zero timer ticks at every turn of the loop. worstOwnMs() is the same gap less the time the
// window's thread waited for a processor meanwhile (its run-queue wait in
// /proc/thread-self/schedstat): the stall that is the application's own on a shared machine. Made
// and used on the window's thread.
class LoopGapProbe {
  public:
    // `onTurn`, when given, is told each gap as it ends, in nanoseconds. With an `intervalMs` above
    // zero the probe asks for a turn that often instead of at every turn (the figures are then up to
    // that much high), so it does not keep a processor from the work it measures, as an idle window
    // does not.
    explicit LoopGapProbe(std::function<void(qint64)> onTurn = {}, int intervalMs = 0)
        : _onTurn(std::move(onTurn)) {
        _timer.setInterval(intervalMs);
        if (intervalMs > 0) _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { tick(); });
        _schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    }
    ~LoopGapProbe() {
        if (_schedstat >= 0) ::close(_schedstat);
    }
    LoopGapProbe(const LoopGapProbe&) = delete;
    LoopGapProbe& operator=(const LoopGapProbe&) = delete;

    void start() {
        _sinceLast.start();
        _waitedAtLast = runQueueWaitNs();
        _timer.start();
    }
    void stop() {
        tick();
        _timer.stop();
    }
    double worstMs() const { return double(_worst) / 1e6; }
    double worstOwnMs() const { return double(_worstOwn) / 1e6; }
    void reset() {
        _worst = 0;
        _worstOwn = 0;
    }

  private:
    void tick() {
        const qint64 gap = _sinceLast.nsecsElapsed();
        const qint64 waited = runQueueWaitNs();
        _sinceLast.start();
        _worst = std::max(_worst, gap);
        _worstOwn = std::max(_worstOwn, gap - std::max<qint64>(0, waited - _waitedAtLast));
        _waitedAtLast = waited;
        if (_onTurn) _onTurn(gap);
    }
    // The second figure of schedstat: nanoseconds spent runnable but waiting for a processor.
    qint64 runQueueWaitNs() const {
        if (_schedstat < 0) return 0;
        char text[128];
        const ssize_t n = ::pread(_schedstat, text, sizeof text - 1, 0);
        if (n <= 0) return 0;
        text[n] = 0;
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return 0;
        return qint64(waiting);
    }

    std::function<void(qint64)> _onTurn;
    QTimer _timer;
    QElapsedTimer _sinceLast;
    int _schedstat = -1;
    qint64 _waitedAtLast = 0;
    qint64 _worst = 0;
    qint64 _worstOwn = 0;
};

}  // namespace kestrova::test
