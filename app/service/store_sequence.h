#pragma once

// What a restore carries over of the store it replaces: the invoice sequence, so that no number
// issued after the backup was made is issued again.

#include <QString>
#include <optional>

#include "model/stored_types.h"

class DbHandle;

// The first store's sequence, when the database holds stores and one exists.
std::optional<QString> secuencialVigente(DbHandle& h);
// One write: the first store's sequence becomes the further along (secuencialQuePrevalece) of its
// own and the "secuencial" that `carried` holds from the database a restore replaced.
void conservarSecuencialTrasRestaurar(DbHandle& h, const ordered_json& carried);
