#pragma once

// After a restore or a reset the whole local database changed under the screens.

// Every state controller reads its values again, and the selections made from the old data (the
// record open in a form, the sales counter's customer, payment type and seller) are dropped, so no
// screen shows, or writes back, a record of a database that is gone. The seller becomes the user
// of the session the new data holds, if any.
void releerTrasCambioDeBase();
