/*
 * Keeps a date window and the presence records read for it, starting with the days up to the
 * controller's creation.
 */
#include "controller/presence_controller.h"

#include <stdexcept>

#include "service/database/database.h"

namespace {
// In seconds: 31 × 24 × 60 × 60 = 2678400.
constexpr qint64 kThirtyOneDays = 2678400;
}

PresenceController::PresenceController()
    : dateRange({QDateTime::currentDateTime().addSecs(-kThirtyOneDays), QDateTime::currentDateTime()}),
      presences([this] { return fetchPresences(dateRange.items()); }, {&dateRange}) {}

QCoro::Task<std::vector<PresenceModel>> PresenceController::fetchPresences(std::vector<QDateTime> range) {
    // back() and front() are undefined on an empty vector; note that the query takes the end
    // first.
    if (range.empty()) throw std::invalid_argument("El rango de fechas de las asistencias está vacío");
    co_return co_await Database().getPresense(range.back(), range.front());
}

PresenceController& presenceController() {
    static auto* c = new PresenceController;
    return *c;
}
