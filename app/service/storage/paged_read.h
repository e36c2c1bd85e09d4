#pragma once

#include <algorithm>
#include <cstdint>

#include "model/api/paged_result.h"
#include "service/storage/db_handle.h"

// How far past the page asked for a list is counted: a thousand pages.
inline constexpr int64_t kPagedCountAhead = 1000 * 7;

// One page of the records `query` matches, with their count: the requested page is clamped to the
// pages there are, and only its rows are read, however many records match. The count stops
// kPagedCountAhead records past the requested page, so a list of a million records costs no more
// than one of a few thousand; such a count is marked as a lower bound, and the pages it gives exist.
template <class T>
PagedResult<T> readPage(Query<T> query, int64_t requested) {
    using Page = PagedResult<T>;
    const int64_t cap = std::max<int64_t>(requested, 0) * Page::kPageSize + kPagedCountAhead + 1;
    const int64_t counted = query.countUpTo(cap);
    Page page = Page::forCount(counted, requested);
    page.totalIsLowerBound = counted >= cap;
    // Nothing matches: the one page there is stays empty, with no second read.
    if (counted == 0) return page;
    page.items =
        query.offset(page.page * PagedResult<T>::kPageSize).limit(PagedResult<T>::kPageSize).findAll();
    return page;
}
