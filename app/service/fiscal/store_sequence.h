#pragma once

// What a restore carries over of the store it replaces: the invoice sequence, so that no number
// issued after the backup was made is issued again.

#include <cstdint>

#include <QString>
#include <optional>

#include "model/stored_types.h"

class DbHandle;

// The first store's sequence, when the database holds stores and one exists.
std::optional<QString> secuencialVigente(DbHandle& h);
// Inside the open write transaction of a restore: the first store's sequence becomes the further
// along (secuencialQuePrevalece) of its own and the "secuencial" that `carried` holds from the
// database the restore replaced, then goes past every number this installation recorded as issued
// in its series, and to at least `siguienteAlMenos` (past the restored documents' numbers).
void conservarSecuencialTrasRestaurar(DbHandle& h, const ordered_json& carried, int64_t siguienteAlMenos);
