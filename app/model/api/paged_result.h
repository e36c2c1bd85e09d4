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

    // The requested page clamped to the pages there are: below 0 gives the first, past the end the
    // last. An empty list is one empty page.
    static PagedResult of(const std::vector<Row>& rows, int64_t requested) {
        PagedResult result;
        const auto count = int64_t(rows.size());
        result.totalPages = count == 0 ? 1 : (count + kPageSize - 1) / kPageSize;
        result.page = std::clamp<int64_t>(requested, 0, result.totalPages - 1);
        const int64_t from = result.page * kPageSize;
        const int64_t to = std::min(from + kPageSize, count);
        if (from < to) result.items.assign(rows.begin() + from, rows.begin() + to);
        return result;
    }
};
