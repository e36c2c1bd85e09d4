#include "service/storage/restore_heartbeat.h"

#include <chrono>
#include <memory>

#include <sqlite3.h>

namespace restore_swap {

namespace {

thread_local Heartbeat* innermostHeartbeat = nullptr;

// How often SQLite calls a heartbeat back: a row read or written costs a few hundred instructions.
constexpr int kInstructionsPerBeat = 10'000;

}  // namespace

Heartbeat::Heartbeat(std::function<void()> beat) : _beat(std::move(beat)), _outer(innermostHeartbeat) {
    innermostHeartbeat = this;
}

Heartbeat::~Heartbeat() {
    innermostHeartbeat = _outer;
}

bool Heartbeat::beating() {
    return innermostHeartbeat != nullptr;
}

void Heartbeat::beat() {
    if (Heartbeat* beating = innermostHeartbeat; beating && beating->_beat) beating->_beat();
}

void Heartbeat::attach(sqlite3* db) {
    Heartbeat* beating = innermostHeartbeat;
    if (!db || !beating) return;
    // The connection may outlive the heartbeat within its scope only: both end with the step.
    sqlite3_progress_handler(
        db, kInstructionsPerBeat,
        [](void* data) -> int {
            auto* h = static_cast<Heartbeat*>(data);
            if (h == innermostHeartbeat && h->_beat) h->_beat();
            return 0;
        },
        beating);
}

std::function<void()> creeping(int64_t from, int64_t to, std::function<void(int64_t)> tell) {
    struct State {
        double at;
        std::chrono::steady_clock::time_point last;
    };
    auto state = std::make_shared<State>(State{double(from), std::chrono::steady_clock::now()});
    return [state, to, tell = std::move(tell)] {
        const auto now = std::chrono::steady_clock::now();
        if (now - state->last < std::chrono::milliseconds(250)) return;
        state->last = now;
        state->at += (double(to) - state->at) / 16;
        tell(int64_t(state->at));
    };
}

}  // namespace restore_swap
