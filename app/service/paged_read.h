#pragma once

#include <cstdint>

#include "model/api/paged_result.h"
#include "service/db_handle.h"

// One page of the records `query` matches, with their count: the requested page is clamped to the
// pages there are, and only its rows are read, however many records match.
template <class T>
PagedResult<T> readPage(Query<T> query, int64_t requested) {
    PagedResult<T> page = PagedResult<T>::forCount(query.count(), requested);
    page.items =
        query.offset(page.page * PagedResult<T>::kPageSize).limit(PagedResult<T>::kPageSize).findAll();
    return page;
}
