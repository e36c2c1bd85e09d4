/*
 * Checks that the shared rent controller starts with no item selected and that its items and its
 * rentals are separate lists, each showing new rows only after its own refresh.
 */
#include "controller/rent_controller.h"

#include "support/back_office_db.h"

namespace rent_controller_test {

using kestrova::test::run;

class RentControllerTest : public BackOfficeDbTest {};

TEST_F(RentControllerTest, ListsItemsAndRentalsOnRefreshAndStartsWithNoItemSelected) {
    RentController& c = rentController();
    EXPECT_EQ(c.selectedRentItem.value(), std::nullopt);
    EXPECT_TRUE(run(c.rentItems.result()).empty());
    EXPECT_TRUE(run(c.rents.result()).empty());

    RentItemModel item;
    item.id = 1;
    item.name = "Taladro";
    // Both rows are stored before either refresh, so the rentals staying empty below can only mean
    // that their list was not read again.
    run(Database().addRentItem(item));
    RentModel rent;
    rent.id = 2;
    rent.item = 1;
    run(Database().addRent(rent));

    c.rentItems.refresh();
    EXPECT_EQ(run(c.rentItems.result()).size(), 1u);
    EXPECT_TRUE(run(c.rents.result()).empty());  // each list re-runs only on its own refresh
    c.rents.refresh();
    EXPECT_EQ(run(c.rents.result()).size(), 1u);
}

}  // namespace rent_controller_test
