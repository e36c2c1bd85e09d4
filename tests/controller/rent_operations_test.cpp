/*
 * Checks opening, changing and paying rentals as well as saving and deleting rental items, both in
 * the stored rows and in the shared controller's lists. The price comes from the item by the
 * picked period, the due date is counted from the rental's start, and a late payment adds a
 * penalty for the days past it. The cases of a loop share one database, so each loop either
 * compares with what it found or puts the row back first. The case with refused writes stands last
 * in each loop, because nothing there lifts the refusal.
 */
#include "controller/rent_operations.h"

#include <functional>

#include "controller/rent_controller.h"
#include "model/rent_rules.h"
#include "support/back_office_db.h"

namespace rent_operations_test {

using kestrova::test::run;
using Resultado = RecordWrite::Resultado;

// Has a different price for each period, so an amount tells which one was used. The fixed creation
// time lets a test check that an edit keeps it.
RentItemModel tenda() {
    RentItemModel i;
    i.id = 1;
    i.name = "Tenda";
    i.rentThreeDay = 30000;
    i.rentOneWeek = 80000;
    i.rentOneMonth = 1200000;
    i.createdAt = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    return i;
}

// The two flags are the identity and the picture, in that order; they differ so that mixing them
// up would show in the stored rental.
RentalInput renter(const QString& name) {
    return {"Tenda", name, "Barang Kondisi Bagus", true, false};
}

class RentOperationsTest : public BackOfficeDbTest {
  protected:
    // Reads the database without the controller, so a stored row is checked apart from the list on
    // screen.
    static std::vector<RentModel> rents() { return run(Database().getRent()); }
    static std::vector<RentItemModel> items() { return run(Database().getRentItem()); }
    // The list the operation refreshed reads the stored rows again.
    static size_t listedRents() { return run(rentController().rents.result()).size(); }
};

TEST_F(RentOperationsTest, ANewRentalIsDueAfterItsPeriodAtTheItemsPrice) {
    struct Case {
        const char* what;
        // Without a picked period the rental is still opened, for three days and at an amount of
        // 0.
        std::optional<int64_t> days;
        QString renter;
        bool refused;
        Resultado expected;
        // Read only for cases that succeed; the zeros of the refused cases are never compared.
        int64_t amount;
        int64_t storedDays;
    };
    const Case cases[] = {
        {"a week", 7, "Budi", false, Resultado::hecho, 80000, 7},
        {"nothing picked", std::nullopt, "Budi", false, Resultado::hecho, 0, 3},
        {"no renter", 30, "", false, Resultado::invalido, 0, 0},
        {"the database refuses", 3, "Budi", true, Resultado::fallido, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rentals of earlier cases stay stored, so each case compares with the number it found.
        const size_t before = rents().size();
        if (c.refused) refuseWrites("RentModel");
        const QDateTime start = QDateTime::currentDateTime();
        const RecordWrite outcome = run(openRental(tenda(), c.days, renter(c.renter)));
        EXPECT_EQ(outcome.resultado, c.expected);
        if (c.expected != Resultado::hecho) {
            EXPECT_EQ(rents().size(), before);
            if (c.refused) {
                EXPECT_TRUE(outcome.detalle.contains("disk full")) << outcome.detalle.toStdString();
            }
            continue;
        }
        ASSERT_EQ(rents().size(), before + 1);
        EXPECT_EQ(listedRents(), before + 1);
        const RentModel r = rents().back();
        EXPECT_EQ(r.item, 1);
        EXPECT_EQ(r.name, "Budi");
        EXPECT_EQ(r.note, QString("Barang Kondisi Bagus"));
        EXPECT_TRUE(r.identity);
        EXPECT_FALSE(r.picture);
        EXPECT_FALSE(r.paid);
        EXPECT_EQ(r.amount, c.amount);
        EXPECT_EQ(r.howManyDay, c.storedDays);
        ASSERT_TRUE(r.createdAt);
        EXPECT_LE(std::abs(start.secsTo(*r.createdAt)), 2);
        // The due date is counted from the stored creation time and not from start, which was
        // taken a moment earlier and would give a slightly different time.
        EXPECT_EQ(r.rentDate, rent_rules::dueDate(*r.createdAt, c.storedDays));
    }
}

// "Update" changes the price to the picked period's, "Customer Pay" adds the penalty counted when
// the form opened; neither moves the period or the due date.
TEST_F(RentOperationsTest, AChangeOrAPaymentKeepsThePeriodAndTheDueDate) {
    // Due five days before the test runs, yet the cases pass their own counting time relative to
    // this one. A penalty taken from the real clock would come out as five days and fail them.
    const QDateTime due = QDateTime::currentDateTime().addDays(-5);
    RentModel open;
    open.id = 50;
    open.item = 1;
    open.name = "Sari";
    open.amount = 30000;
    open.howManyDay = 3;
    open.rentDate = due;
    open.createdAt = due.addDays(-3);
    struct Case {
        const char* what;
        // Empty when the item has been deleted: the picked period then has no price to look up,
        // and the rental keeps its own 30000.
        std::optional<RentItemModel> item;
        std::optional<int64_t> picked;
        bool pay;
        // The moment up to which lateness is counted. It matters only for a payment: the update
        // counted two days late gets the week's 80000 without a penalty.
        QDateTime countedAt;
        bool refused;
        Resultado expected;
        int64_t amount;
    };
    // Only whole days count, at 8000 each here: 53 hours late are two days and five hours, so
    // 30000 becomes 46000. One day late gives 38000, and paying an hour early adds nothing to the
    // month's 1200000.
    const Case cases[] = {
        {"update to the week's price", tenda(), 7, false, due.addDays(2), false, Resultado::hecho, 80000},
        {"update without a pick keeps the price", tenda(), std::nullopt, false, due, false, Resultado::hecho,
         30000},
        {"pay two whole days late", tenda(), std::nullopt, true, due.addSecs(53 * 3600), false,
         Resultado::hecho, 30000 + 16000},
        {"pay, the item deleted", std::nullopt, 7, true, due.addDays(1), false, Resultado::hecho,
         30000 + 8000},
        {"pay before the due time", tenda(), 30, true, due.addSecs(-3600), false, Resultado::hecho, 1200000},
        {"no renter", tenda(), std::nullopt, true, due, false, Resultado::invalido, 30000},
        {"the database refuses", tenda(), 7, true, due.addDays(3), true, Resultado::fallido, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing the rental again under its id 50 undoes what the case before changed, so every
        // case starts unpaid at 30000. It has to come before the refusal, which would stop this
        // write too.
        run(Database().addRent(open));
        if (c.refused) refuseWrites("RentModel");
        const RentalInput input = renter(c.expected == Resultado::invalido ? QString() : QString("Sari W."));
        const RecordWrite outcome = run(changeRental(open, c.item, c.picked, input, c.pay, c.countedAt));
        EXPECT_EQ(outcome.resultado, c.expected);
        const RentModel stored = rents().at(0);
        // On a refusal the expected amount is the original 30000, even where a period with another
        // price was picked.
        EXPECT_EQ(stored.amount, c.amount);
        EXPECT_EQ(stored.howManyDay, 3);
        EXPECT_EQ(stored.rentDate, due);
        EXPECT_EQ(stored.createdAt, open.createdAt);
        if (c.expected != Resultado::hecho) {
            EXPECT_FALSE(stored.paid);
            EXPECT_EQ(stored.name, "Sari");
            if (c.refused) {
                EXPECT_TRUE(outcome.detalle.contains("disk full")) << outcome.detalle.toStdString();
            }
            continue;
        }
        EXPECT_EQ(stored.paid, c.pay);
        EXPECT_EQ(stored.name, "Sari W.");
        EXPECT_TRUE(stored.updatedAt);
        EXPECT_TRUE(stored.isSynced);
        EXPECT_EQ(run(rentController().rents.result()).at(0).amount, c.amount);
    }
}

TEST_F(RentOperationsTest, AnItemIsSavedUnderItsOwnIdAndARefusedDeletionKeepsIt) {
    // The comma in the name is stored as a blank, giving "Kamera Canon", and the prices typed as
    // text are stored as numbers.
    const RentItemInput typed{"Kamera,Canon", "HP-1", 4, "30000", "80000", "1200000", "lensa"};
    struct Case {
        const char* what;
        std::optional<RentItemModel> edited;
        RentItemInput input;
        bool refused;
        Resultado expected;
    };
    // Each invalid input differs from the valid one in a single field, so the refusal can only
    // come from that field.
    RentItemInput noName = typed;
    noName.name.clear();
    RentItemInput signedPrice = typed;
    signedPrice.oneWeek = "-5";
    const Case cases[] = {
        {"a new item", std::nullopt, typed, false, Resultado::hecho},
        {"the edited one", tenda(), typed, false, Resultado::hecho},
        {"no name", tenda(), noName, false, Resultado::invalido},
        {"a signed price", std::nullopt, signedPrice, false, Resultado::invalido},
        {"the database refuses", tenda(), typed, true, Resultado::fallido},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts item 1 back under its own id, which undoes the edit of the case before; the refusal
        // may only be set after this write.
        run(Database().addRentItem(tenda()));
        if (c.refused) refuseWrites("RentItemModel");
        const RecordWrite outcome = run(saveRentItem(c.edited, c.input));
        EXPECT_EQ(outcome.resultado, c.expected);
        const std::vector<RentItemModel> stored = items();
        if (c.expected != Resultado::hecho) {
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].name, "Tenda");
            continue;
        }
        // An edit replaces item 1 and leaves one row, while a new item is added beside it and
        // makes two.
        ASSERT_EQ(stored.size(), c.edited ? 1u : 2u);
        const RentItemModel& saved = stored.back();
        if (c.edited) {
            EXPECT_EQ(saved.id, 1);
            EXPECT_EQ(saved.createdAt, tenda().createdAt);
        } else {
            // The new item must get an id of its own; taking 1 would overwrite the item already
            // stored.
            EXPECT_GT(saved.id, 1);
        }
        EXPECT_EQ(saved.name, "Kamera Canon");
        EXPECT_EQ(saved.code, "HP-1");
        EXPECT_EQ(saved.jumlahBarang, 4);
        EXPECT_EQ(saved.rentOneWeek, 80000);
        EXPECT_EQ(saved.note, QString("lensa"));
        EXPECT_EQ(run(rentController().rentItems.result()).size(), stored.size());
        // The next case starts from the one item again.
        onStorageNow([](DbHandle& h) {
            h.writeTxnSync([&] {
                for (const RentItemModel& i : rentItemModels(h).findAll())
                    if (i.id != 1) rentItemModels(h).remove(i.id);
            });
        });
    }

    // The refusal from the last case still holds for the items, but it was set for that collection
    // alone, so rentals can be stored here.
    RentModel open;
    open.id = 70;
    open.item = 1;
    open.name = "Wati";
    RentModel paid = open;
    // Rents the same item but is already paid, so its renter must not be among the open ones.
    paid.id = 71;
    paid.name = "Yudi";
    paid.paid = true;
    run(Database().addRent(open));
    run(Database().addRent(paid));
    EXPECT_EQ(run(openRentersOf(1)), QStringList{"Wati"});
    EXPECT_EQ(run(deleteRentItem(1)).resultado, Resultado::fallido);  // still refused
    EXPECT_EQ(items().size(), 1u);
}

TEST_F(RentOperationsTest, DeletingAnItemKeepsItsRentals) {
    run(Database().addRentItem(tenda()));
    RentModel open;
    open.id = 70;
    open.item = 1;
    open.name = "Wati";
    run(Database().addRent(open));
    // The deletion goes through although Wati's rental is still open, and that rental keeps its
    // row with the number of an item that is gone.
    EXPECT_EQ(run(deleteRentItem(1)).resultado, Resultado::hecho);
    EXPECT_TRUE(items().empty());
    EXPECT_TRUE(run(rentController().rentItems.result()).empty());
    EXPECT_EQ(rents().size(), 1u);
    // Looking up the deleted item gives an empty value and no error, which is the form
    // changeRental takes for a rental whose item was deleted.
    EXPECT_EQ(run(RentController::item(1)), std::nullopt);
}

}  // namespace rent_operations_test
