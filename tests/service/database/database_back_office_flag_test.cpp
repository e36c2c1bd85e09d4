#include <functional>
#include <future>
#include <optional>
#include <utility>

#include "model/gasto_model.h"
#include "model/metodo_pago_model.h"
#include "model/presence_model.h"
#include "model/rent_item_model.h"
#include "model/rent_model.h"
#include "model/salary_model.h"
#include "service/storage/storage_thread.h"
#include "support/back_office_db.h"
#include "support/storage_held.h"

namespace database_back_office_flag_test {

using kestrova::test::run;

using kestrova::test::StorageHeld;

// An insert of the back office that takes the online flag, and the flag it stored (record id 1).
struct FlaggedInsert {
    const char* what;
    std::function<QCoro::Task<void>()> add;
    std::function<std::optional<bool>(DbHandle&)> storedFlag;
};

template <typename T>
std::optional<bool> flagOf(const std::optional<T>& stored, bool T::*flag) {
    if (!stored) return std::nullopt;
    return (*stored).*flag;
}

template <typename T>
T withId1() {
    T record;
    record.id = 1;
    return record;
}

const std::vector<FlaggedInsert>& flaggedInserts() {
    static const std::vector<FlaggedInsert> all{
        {"expense", [] { return Database().addExpenses(withId1<GastoModel>()); },
         [](DbHandle& h) { return flagOf(gastoModels(h).get(1), &GastoModel::esSincronizado); }},
        {"due payment", [] { return Database().addDuePayment(withId1<MetodoPagoModel>()); },
         [](DbHandle& h) { return flagOf(metodoPagoModels(h).get(1), &MetodoPagoModel::esSincronizado); }},
        {"presence", [] { return Database().addPresense(withId1<PresenceModel>()); },
         [](DbHandle& h) { return flagOf(presenceModels(h).get(1), &PresenceModel::isSynced); }},
        {"rentable item", [] { return Database().addRentItem(withId1<RentItemModel>()); },
         [](DbHandle& h) { return flagOf(rentItemModels(h).get(1), &RentItemModel::isSynced); }},
        {"rental", [] { return Database().addRent(withId1<RentModel>()); },
         [](DbHandle& h) { return flagOf(rentModels(h).get(1), &RentModel::isSynced); }},
        {"salary slip", [] { return Database().addSalary(withId1<SalaryModel>()); },
         [](DbHandle& h) { return flagOf(salaryModels(h).get(1), &SalaryModel::isSynced); }},
    };
    return all;
}

class DatabaseBackOfficeFlagTest : public BackOfficeDbTest {};

// The write runs on the storage thread some time after it was asked for; the flag it stores is the
// one of the moment it was asked for, even when the device went on or off line in between.
TEST_F(DatabaseBackOfficeFlagTest, AnInsertStoresTheOnlineFlagOfTheMomentItWasAskedFor) {
    handle();
    for (const FlaggedInsert& insert : flaggedInserts()) {
        for (const bool online : {true, false}) {
            isDeviceConnected().set(online);
            StorageHeld held;
            QCoro::Task<void> adding = insert.add();
            isDeviceConnected().set(!online);
            held.release();
            run(std::move(adding));
            EXPECT_EQ(onStorageNow(insert.storedFlag), std::optional<bool>(online))
                << insert.what << (online ? ", online" : ", offline");
        }
    }
}

}  // namespace database_back_office_flag_test
