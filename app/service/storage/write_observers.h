#pragma once

// Observers told of every record written or removed through the collections, inside its write
// transaction: the record's id, or none when a filtered removal took an unknown set, and whether the
// record was numbered by that very write (no record held its id before, so nothing derived from one
// is there to replace). A failing observer fails the write.

#include <cstdint>
#include <functional>
#include <optional>

class DbHandle;
class SchemaInfo;

class WriteObservers {
  public:
    using Observer = std::function<void(DbHandle&, const SchemaInfo&, std::optional<int64_t> id, bool nuevo)>;
    static void add(Observer observer);
    static void notify(DbHandle& handle, const SchemaInfo& schema, std::optional<int64_t> id,
                       bool nuevo = false);
};
