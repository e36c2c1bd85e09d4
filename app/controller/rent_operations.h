#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "controller/record_write.h"
#include "model/rent_item_model.h"
#include "model/rent_model.h"

// What the rental form holds besides its period.
struct RentalInput {
    QString itemName;  // as the form shows it: the item's name, or the deleted item's mark
    QString renter;
    QString note;
    bool identity = false;
    bool picture = false;
};

struct RentalErrors {
    std::optional<QString> itemName;
    std::optional<QString> renter;
    bool ok() const { return !itemName && !renter; }
};

// "Name is required" and "Customer is required" for empty fields.
RentalErrors rentalErrors(const RentalInput& input);

// The price a rental form charges: the item's price for the period picked in this opening of the
// form, else `own` (the rental's own price; 0 for a new one).
int64_t chargedPrice(const std::optional<RentItemModel>& item, std::optional<int64_t> picked, int64_t own);

// A new rental of `item` for the period `days` picked (3 days when none was picked, at no price): it
// starts now and is due `days` later, unpaid. Stored, committed, and the rentals read again.
QCoro::Task<RecordWrite> openRental(RentItemModel item, std::optional<int64_t> days, RentalInput input);

// Changes an open rental (its renter, note, photo checks and, with a period picked, its price; never
// its period or due date), or with `pay` settles it at its price plus the late penalty counted at
// `penaltyCountedAt` (when the form showed it). `item` none: the item no longer exists.
// Committed before the outcome is given, and the rentals read again.
QCoro::Task<RecordWrite> changeRental(RentModel rent, std::optional<RentItemModel> item,
                                      std::optional<int64_t> picked, RentalInput input, bool pay,
                                      QDateTime penaltyCountedAt);

// What the rentable-item form holds, as typed.
struct RentItemInput {
    QString name;
    QString code;
    std::optional<int64_t> stock;  // none while no stock is chosen
    QString threeDays;
    QString oneWeek;
    QString oneMonth;
    QString note;
};

struct RentItemErrors {
    std::optional<QString> name;
    std::optional<QString> threeDays;
    std::optional<QString> oneWeek;
    std::optional<QString> oneMonth;
    bool ok() const { return !name && !threeDays && !oneWeek && !oneMonth; }
};

// The message under a price field for `text`, or none when it is a whole number that fits.
std::optional<QString> rentPriceError(const QString& text);
RentItemErrors rentItemErrors(const RentItemInput& input);

// Stores a new item (`edited` none) or the edited one under its own id and creation date; commas in
// the name become blanks. Committed before the outcome is given, and the items read again.
QCoro::Task<RecordWrite> saveRentItem(std::optional<RentItemModel> edited, RentItemInput input);

// The renters of the item's rentals still open, for the question before deleting it.
QCoro::Task<QStringList> openRentersOf(int64_t itemId);

// Deletes the item; its rentals stay and can still be settled. Committed before the outcome is
// given, and the items read again.
QCoro::Task<RecordWrite> deleteRentItem(int64_t itemId);

// The rentals page's "Sync": every collection read again, one after the other.
QCoro::Task<void> syncRentals();
