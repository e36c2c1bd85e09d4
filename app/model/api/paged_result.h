#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// One page of a local list, as the customer and product lists show it under their paginator.
template <class Row>
struct PagedResult {
    static constexpr int64_t kPageSize = 7;

    std::vector<Row> items;  // at most kPageSize rows
    int64_t page = 0;        // the page actually shown, from 0
    int64_t totalPages = 1;  // at least 1
    int64_t total = 0;       // rows of the whole list
    // The list was counted only this far: it holds at least `total` rows and more than
    // totalPages - 1 pages (a long list is not counted whole for each page shown).
    bool totalIsLowerBound = false;

    // The page to show of a list of `count` rows, clamped as of() does; the rows are read apart.
    static PagedResult forCount(int64_t count, int64_t requested) {
        PagedResult result;
        result.total = std::max<int64_t>(count, 0);
        result.totalPages = result.total == 0 ? 1 : (result.total + kPageSize - 1) / kPageSize;
        result.page = std::clamp<int64_t>(requested, 0, result.totalPages - 1);
        return result;
    }

    // The requested page clamped to the pages there are: below 0 gives the first, past the end the
    // last. An empty list is one empty page.
    static PagedResult of(const std::vector<Row>& rows, int64_t requested) {
        const auto count = int64_t(rows.size());
        PagedResult result = forCount(count, requested);
        const int64_t from = result.page * kPageSize;
        const int64_t to = std::min(from + kPageSize, count);
        if (from < to) result.items.assign(rows.begin() + from, rows.begin() + to);
        return result;
    }
};
