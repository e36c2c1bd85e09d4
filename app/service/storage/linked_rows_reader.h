#pragma once

// The records that links point to, read from the open database as Collection::get reads a record.

#include "model/schema.h"

class DbHandle;

class LinkedRowsReader final : public LinkedRows {
  public:
    explicit LinkedRowsReader(DbHandle& handle) : _h(handle) {}
    // A collection the database lacks fails.
    std::optional<StoredRow> linkedRow(const SchemaInfo& target, int64_t id) override;

  private:
    DbHandle& _h;
};
