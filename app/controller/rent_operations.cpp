/*
 * Validates, authorises and stores rentals and rentable items. An action that takes form input
 * checks it first, then asks the profile, and only then builds the record, so a refusal at either
 * step leaves the database untouched. The write goes to committedWrite together with the list it
 * affects, which is read again only after the commit. Reading the open renters and syncing change
 * no record on the user's behalf and skip the profile check.
 */
#include "controller/rent_operations.h"

#include "controller/rent_controller.h"
#include "model/rent_rules.h"
#include "service/database/database.h"
#include "utils/id_generator.h"
#include "utils/whole_amount.h"

namespace {

// Tests the length only: a text of blanks counts as filled in.
std::optional<QString> required(const QString& text, const QString& message) {
    return text.isEmpty() ? std::optional<QString>(message) : std::nullopt;
}

}  // namespace

RentalErrors rentalErrors(const RentalInput& input) {
    return {required(input.itemName, QStringLiteral("Name is required")),
            required(input.renter, QStringLiteral("Customer is required"))};
}

// A price is looked up only when there is both an item and a picked period. A deleted item, no
// pick, or a period priceFor has no price for all give `own`: with `own` 100 and nothing picked,
// the result is 100.
int64_t chargedPrice(const std::optional<RentItemModel>& item, std::optional<int64_t> picked, int64_t own) {
    if (!item || !picked) return own;
    return rent_rules::priceFor(*item, *picked).value_or(own);
}

QCoro::Task<RecordWrite> openRental(RentItemModel item, std::optional<int64_t> days, RentalInput input) {
    // Checked before the profile is asked, so invalid input costs no read; the form gets its
    // messages from rentalErrors itself.
    if (!rentalErrors(input).ok()) co_return RecordWrite{RecordWrite::Resultado::invalido, {}};
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    RentModel r;
    // One clock reading serves as creation time and as the start of the period, so the due date
    // counts from exactly the stored start.
    const QDateTime now = QDateTime::currentDateTime();
    r.id = nextClockId();
    r.createdAt = now;
    r.name = input.renter;
    r.item = item.id;
    r.note = input.note;
    // With no period picked this is 0, while howManyDay below falls back to 3.
    r.amount = chargedPrice(item, days, 0);
    r.identity = input.identity;
    r.picture = input.picture;
    r.paid = false;
    r.howManyDay = days.value_or(3);
    r.rentDate = rent_rules::dueDate(now, r.howManyDay);
    QCoro::Task<RecordWrite> write = committedWrite(
        Database().addRent(r), QStringLiteral("No se pudo guardar el alquiler"), &rentController().rents);
    co_return co_await std::move(write);
}

// The stored rental arrives as a copy and only the fields a form may change are overwritten, so
// id, item, period and due date go back as they came. The late days run from rentDate, which
// openRental sets to the due date, to penaltyCountedAt, so the charge matches what the form showed
// even if the user confirms later.
QCoro::Task<RecordWrite> changeRental(RentModel rent, std::optional<RentItemModel> item,
                                      std::optional<int64_t> picked, RentalInput input, bool pay,
                                      QDateTime penaltyCountedAt) {
    if (!rentalErrors(input).ok()) co_return RecordWrite{RecordWrite::Resultado::invalido, {}};
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    // Taken before rent.amount is overwritten, because the old amount is the fallback. With amount
    // 100, no period picked and a penalty of 30, paying stores 130; without `pay` it stays 100.
    const int64_t price = chargedPrice(item, picked, rent.amount);
    rent.name = input.renter;
    rent.note = input.note;
    rent.identity = input.identity;
    rent.picture = input.picture;
    // Another option changes the price only: the period and the due date stay as the rental began.
    rent.amount =
        pay ? price + rent_rules::penalty(rent_rules::dayCount(rent.rentDate, penaltyCountedAt)) : price;
    rent.paid = pay;
    rent.updatedAt = QDateTime::currentDateTime();
    rent.isSynced = true;
    QCoro::Task<RecordWrite> write =
        committedWrite(Database().updateRent(rent), QStringLiteral("No se pudo actualizar el alquiler"),
                       &rentController().rents);
    co_return co_await std::move(write);
}

// The order of the checks decides the message: empty first, then characters, then size.
// 9223372036854775808 is all digits but one above the largest 64-bit value, so toLongLong fails
// and the last message is given.
std::optional<QString> rentPriceError(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Amount is required");
    if (!wholeAmountDigitsOnly(text)) return wholeAmountRule();
    bool ok = false;
    text.toLongLong(&ok);
    if (!ok) return QStringLiteral("Amount must be a whole number that fits, without signs or separators");
    return std::nullopt;
}

// The values fill RentItemErrors by position, so their order must match the declaration: name,
// three days, one week, one month.
RentItemErrors rentItemErrors(const RentItemInput& input) {
    return {required(input.name, QStringLiteral("Name is required")), rentPriceError(input.threeDays),
            rentPriceError(input.oneWeek), rentPriceError(input.oneMonth)};
}

QCoro::Task<RecordWrite> saveRentItem(std::optional<RentItemModel> edited, RentItemInput input) {
    if (!rentItemErrors(input).ok()) co_return RecordWrite{RecordWrite::Resultado::invalido, {}};
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    // Built from a blank model even for an edit, so a field not set here is stored with its
    // default rather than the edited item's value.
    RentItemModel item;
    item.id = edited ? edited->id : nextClockId();
    // Each comma becomes one blank and existing blanks stay: "Desk, oak" is stored with two blanks
    // between the words.
    item.name = QString(input.name).replace(QLatin1Char(','), QLatin1Char(' '));
    item.code = input.code;
    item.note = input.note;
    item.jumlahBarang = input.stock.value_or(0);
    // These conversions need no check of their own: rentItemErrors has already refused a price
    // that toLongLong cannot read.
    item.rentThreeDay = input.threeDays.toLongLong();
    item.rentOneWeek = input.oneWeek.toLongLong();
    item.rentOneMonth = input.oneMonth.toLongLong();
    // An edited item that has no creation date gets the current time.
    item.createdAt = edited && edited->createdAt ? edited->createdAt : QDateTime::currentDateTime();
    item.isSynced = true;
    // Only the chosen branch runs, so a save starts either the update or the insert.
    QCoro::Task<void> stored = edited ? Database().updateRentItem(item) : Database().addRentItem(item);
    QCoro::Task<RecordWrite> write =
        committedWrite(std::move(stored), QStringLiteral("No se pudo guardar el artículo de alquiler"),
                       &rentController().rentItems);
    co_return co_await std::move(write);
}

// Reads all rentals and filters them here. A renter with two open rentals of the item is named
// twice, and an empty list means none is open.
QCoro::Task<QStringList> openRentersOf(int64_t itemId) {
    QStringList renters;
    QCoro::Task<std::vector<RentModel>> lectura = Database().getRent();
    for (const RentModel& rent : co_await std::move(lectura))
        if (rent.item == itemId && !rent.paid) renters << rent.name;
    co_return renters;
}

QCoro::Task<RecordWrite> deleteRentItem(int64_t itemId) {
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    QCoro::Task<RecordWrite> write = committedWrite(
        Database().deleteRentItem(itemId), QStringLiteral("No se pudo borrar el artículo de alquiler"),
        &rentController().rentItems);
    co_return co_await std::move(write);
}

// Each list is refreshed after its own sync and awaited before the next step, so the task ends
// once both have been read. An exception from the rentals' part leaves the items' part undone.
QCoro::Task<void> syncRentals() {
    RentController& c = rentController();
    co_await Database().rentSync();
    c.rents.refresh();
    co_await c.rents.result();
    co_await Database().rentItemSync();
    c.rentItems.refresh();
    co_await c.rentItems.result();
}
