/*
 * Reads a link's target record by id, once the handle is known to have the target's collection.
 */
#include "service/storage/linked_rows_reader.h"

#include "model/database_error.h"
#include "service/storage/db_handle.h"

std::optional<StoredRow> LinkedRowsReader::linkedRow(const SchemaInfo& target, int64_t id) {
    if (!_h.schemaNamed(target.name())) throw DatabaseError("Colección desconocida: " + target.name());
    return _h.selectById(target, id);
}
