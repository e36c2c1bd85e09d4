#pragma once

#include <vector>

class SchemaInfo;

// The collections of the local database, in the order in which the database opens them.
const std::vector<const SchemaInfo*>& collectionSchemas();
