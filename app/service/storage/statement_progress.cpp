#include "service/storage/statement_progress.h"

#include <sqlite3.h>

#include <QThread>

#include "model/database_error.h"

namespace {

// How often SQLite calls back: a row of an index or a text index costs a few hundred instructions.
constexpr int kInstructionsPerProgressTick = 10'000;

}  // namespace

void StatementProgress::install(sqlite3* db, std::function<void()> tick, bool stopWhenAsked) {
    _tick = std::move(tick);
    _stopWhenAsked = stopWhenAsked;
    if (!db) return;
    if (!_tick) {
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(
        db, kInstructionsPerProgressTick,
        [](void* data) -> int {
            auto* self = static_cast<StatementProgress*>(data);
            self->_tick();
            return self->_stopWhenAsked && QThread::currentThread()->isInterruptionRequested() ? 1 : 0;
        },
        this);
}

void StatementProgress::stopIfAsked() {
    if (QThread::currentThread()->isInterruptionRequested())
        throw DatabaseError(QStringLiteral("La aplicación se cierra: la actualización se retoma al abrir"));
}
