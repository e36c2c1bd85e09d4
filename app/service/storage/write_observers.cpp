/*
 * Keeps one process-wide list of callbacks and calls them in the order they were added; a throw
 * from one skips those after it.
 */
#include "service/storage/write_observers.h"

#include <vector>

namespace {

std::vector<WriteObservers::Observer>& observers() {
    static std::vector<WriteObservers::Observer> all;
    return all;
}

}  // namespace

void WriteObservers::add(Observer observer) {
    observers().push_back(std::move(observer));
}

void WriteObservers::notify(DbHandle& handle, const SchemaInfo& schema, std::optional<int64_t> id,
                            bool nuevo) {
    for (const auto& observer : observers()) observer(handle, schema, id, nuevo);
}
