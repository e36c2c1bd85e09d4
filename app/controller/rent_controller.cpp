/*
 * Reads rentals and rentable items from the database: the two lists are kept in one shared
 * controller, a single item is read afresh on each call.
 */
#include "controller/rent_controller.h"

#include "service/database/database.h"

RentController::RentController()
    : rentItems([] { return fetchRentItems(); }), rents([] { return fetchRents(); }) {}

QCoro::Task<std::vector<RentItemModel>> RentController::fetchRentItems() {
    co_return co_await Database().getRentItem();
}

QCoro::Task<std::vector<RentModel>> RentController::fetchRents() {
    co_return co_await Database().getRent();
}

QCoro::Task<std::optional<RentItemModel>> RentController::item(int64_t id) {
    co_return co_await Database().getRentItemById(id);
}

RentController& rentController() {
    // Allocated once and not deleted, so pointers to its lists stay valid for writes still being
    // awaited.
    static auto* c = new RentController;
    return *c;
}
