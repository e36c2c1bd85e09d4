#include "controller/record_write.h"

#include <exception>

#include "utils/logger.h"
#include "utils/reactive/computed.h"

QCoro::Task<RecordWrite> committedWrite(QCoro::Task<void> write, QString what, ComputedBase& list) {
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        appLog().severe(what, errorText(e));
        co_return RecordWrite{RecordWrite::Resultado::fallido, errorText(e)};
    }
    list.refresh();
    co_return RecordWrite{RecordWrite::Resultado::hecho, {}};
}
