#pragma once

// The tables of the collections in the file: created when absent and, at every opening, given the
// columns and indexes of the properties added since the file was written.

#include <QString>

#include "service/storage/opening_steps.h"

class DbHandle;
struct PropertyInfo;

class CollectionTables {
  public:
    // In one write transaction of its own; `advance` is told a collection's rows once for all its new
    // indexes.
    static void bringUpToDate(DbHandle& handle, const OpeningSteps::Advance& advance);
    // A property's column as a table declares it: name, affinity and its absent value as default.
    static QString columnDefinition(const PropertyInfo& p);
};
