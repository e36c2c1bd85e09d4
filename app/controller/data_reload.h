#pragma once

#include <qcoro/qcorotask.h>

// After a restore or a reset the whole local database changed under the screens.

// Every state controller reads its values again, and the selections made from the old data (the
// record open in a form, the sales counter's customer, payment type and seller) are dropped, so no
// screen shows, or writes back, a record of a database that is gone. The seller becomes the user
// of the session the new data holds, if any. Ends once that session has been read, so the operation
// that changed the database is done only when nobody takes the old session's user for the signed-in one.
QCoro::Task<void> releerTrasCambioDeBase();
