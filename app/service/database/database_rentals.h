#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <optional>
#include <vector>

struct RentItemModel;
struct RentModel;

// The rentable items and their rentals.
class DatabaseRentals {
  public:
    // Read: every rentable item, in id order.
    QCoro::Task<std::vector<RentItemModel>> getRentItem();
    // Read: none when no item has that id.
    QCoro::Task<std::optional<RentItemModel>> getRentItemById(int64_t id);
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addRentItem(RentItemModel item);
    // Asynchronous writes, awaited, so the form closes only once they have committed and reports a
    // failure. The update stores the item as given.
    QCoro::Task<void> updateRentItem(RentItemModel item);
    // The rentals naming the item are left as they are.
    QCoro::Task<void> deleteRentItem(int64_t id);
    // Read: reads every rentable item and discards them.
    QCoro::Task<void> rentItemSync();
    // Read: every rental, in id order.
    QCoro::Task<std::vector<RentModel>> getRent();
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addRent(RentModel rent);
    // Asynchronous write, awaited as the item's are: stored as given.
    QCoro::Task<void> updateRent(RentModel rent);
    // Read: reads every rental and discards them.
    QCoro::Task<void> rentSync();

  protected:
    // Reached through Database, which opens the shared handle, or as a facade of its own inside the
    // family's operations (the first operation on the storage opens it then).
    DatabaseRentals() = default;
};
