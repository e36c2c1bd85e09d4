#pragma once

#include <qcoro/qcorotask.h>
#include <optional>
#include <vector>

#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The rentable items and the rentals, and the item being edited in its form.
class RentController {
  public:
    RentController();

    // Every rentable item; re-runs only when refreshed.
    Computed<std::vector<RentItemModel>> rentItems;
    // Every rental; re-runs only when refreshed.
    Computed<std::vector<RentModel>> rents;
    // The item the rentable-item form edits; none for a new one.
    Observable<std::optional<RentItemModel>> selectedRentItem;

    // The item a rental names; none when it has been deleted since.
    static QCoro::Task<std::optional<RentItemModel>> item(int64_t id);

  private:
    static QCoro::Task<std::vector<RentItemModel>> fetchRentItems();
    static QCoro::Task<std::vector<RentModel>> fetchRents();
};

// The one controller of the process, created on first use.
RentController& rentController();
