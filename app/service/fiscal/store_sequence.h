#pragma once

// The store's invoice sequence as the ledger moves it, inside the caller's open write transaction,
// and what a restore carries over of the store it replaces: the sequence, so that no number issued
// after the backup was made is issued again. Also the store record as it is stored, its secrets
// sealed under the installation's master key.

#include <cstdint>

#include <QString>
#include <functional>
#include <optional>

#include "model/stored_types.h"
#include "model/tienda_model.h"

class DbHandle;

// The first store, as stored (its secrets sealed).
std::optional<TiendaModel> firstTienda(DbHandle& h);
// A stored record written back as it is: sealed secrets stay as they are, and a secret an earlier
// version left in clear is sealed now.
TiendaModel resealed(TiendaModel t);
// The store with its secrets opened, on the thread that sealed them. One sealed under another
// installation's key (a backup restored on another machine) reads as absent, and is logged.
std::optional<TiendaModel> tiendaAbierta(std::optional<TiendaModel> t);

// How the number a move of the sequence issues reaches the issued-number record: synced once the
// transaction has committed, or, for a number whose journal entry is already durable, written with
// its COMMIT (IssuedNumberRecord::noteWithCommit).
enum class AnotacionDelNumero { trasConfirmar, conLaConfirmacion };

// Inside the open write transaction: the first store's sequence moves on by one, or past `pasado`
// when given (never back); yields the sequence before the move (DatabaseStore::
// avanzarSecuencialEnTransaccion). `comprobar`, when given, is called with that sequence before
// anything is written or noted: a throw leaves everything as it was.
QString avanzarSecuencialEn(DbHandle& h, std::optional<int64_t> pasado = std::nullopt,
                            AnotacionDelNumero anotacion = AnotacionDelNumero::trasConfirmar,
                            const std::function<void(const QString& usado)>& comprobar = {});

// The first store's sequence, when the database holds stores and one exists.
std::optional<QString> secuencialVigente(DbHandle& h);
// Inside the open write transaction of a restore: the first store's sequence becomes the further
// along (secuencialQuePrevalece) of its own and the "secuencial" that `carried` holds from the
// database the restore replaced, then goes past every number this installation recorded as issued
// in its series, and to at least `siguienteAlMenos` (past the restored documents' numbers).
void conservarSecuencialTrasRestaurar(DbHandle& h, const ordered_json& carried, int64_t siguienteAlMenos);
