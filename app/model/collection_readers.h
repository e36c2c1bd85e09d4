#pragma once

#include <cstdint>
#include <vector>

#include "model/stored_types.h"

class SchemaInfo;

// Reads one stored row of a collection back into its record (the columns are the properties in index
// order, then the links) and drops it: throws what reading the record would, such as a text that is
// not valid UTF-8.
using RowReader = void (*)(int64_t id, const std::vector<SqlValue>& columns);

// The reader of a collection of the application (model/collections.h); null for any other schema, and
// for the attempt journal, whose entries are read one by one where they are used and one that cannot
// be read is set aside and told by number (service/fiscal/attempt_journal.h).
RowReader rowReaderFor(const SchemaInfo& schema);
