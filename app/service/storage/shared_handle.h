#pragma once

// The one handle of the open database that every operation shares, kept by the storage engine: the
// future of the handle at this moment (being opened, open, or being replaced by a restore or a
// clearing). The database (Database) opens it, sets it here and names, once, how it is opened when
// an operation asks for it and none is under way; onStorage (storage_run.h) takes it from here.

#include <QFuture>
#include <memory>

class DbHandle;

namespace shared_handle {

using Handle = std::shared_ptr<DbHandle>;
using Opening = QFuture<Handle> (*)();

// The handle's future as it stands: empty before the first opening.
QFuture<Handle>& current();
// How the handle is opened when asked for and not open.
void setOpening(Opening opening);
// The handle's future, its opening started first when there is none.
QFuture<Handle> opened();

}  // namespace shared_handle
