/*
 * Checks how a list of rows is cut into pages and how a page number out of range is brought back
 * to an existing page.
 */
#include "model/api/paged_result.h"

#include <gtest/gtest.h>
#include <numeric>

namespace paged_result_test {

// Fifteen rows make three pages of 7, 7 and 1. Request 5 gives page 2, the last, and request -1
// gives page 0.
TEST(PagedResultTest, CutsRowsIntoPagesOfSevenAndClampsThePage) {
    std::vector<int> rows(15);
    std::iota(rows.begin(), rows.end(), 0);
    const struct {
        int64_t requested;
        int64_t page;
        std::vector<int> items;
    } cases[] = {
        {0, 0, {0, 1, 2, 3, 4, 5, 6}},  {1, 1, {7, 8, 9, 10, 11, 12, 13}}, {2, 2, {14}}, {5, 2, {14}},
        {-1, 0, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        const PagedResult<int> r = PagedResult<int>::of(rows, c.requested);
        EXPECT_EQ(r.totalPages, 3) << c.requested;
        EXPECT_EQ(r.page, c.page) << c.requested;
        EXPECT_EQ(r.items, c.items) << c.requested;
    }

    // An exact multiple adds no empty page: seven rows are one page, so request 1 falls back to 0.
    const PagedResult<int> seven = PagedResult<int>::of(std::vector<int>(7, 1), 1);
    EXPECT_EQ(seven.totalPages, 1);
    EXPECT_EQ(seven.page, 0);
    EXPECT_EQ(seven.items.size(), 7u);

    // No rows still count as one page, which keeps page 0 valid.
    const PagedResult<int> empty = PagedResult<int>::of({}, 3);
    EXPECT_EQ(empty.totalPages, 1);
    EXPECT_EQ(empty.page, 0);
    EXPECT_TRUE(empty.items.empty());
}

}  // namespace paged_result_test
