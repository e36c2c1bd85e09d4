#pragma once

#include <qcoro/qcorotask.h>
#include <cstdint>
#include <vector>

struct MetodoPagoModel;

// The due payments.
class DatabaseDuePayments {
  public:
    // Read: every due payment, in id order.
    QCoro::Task<std::vector<MetodoPagoModel>> getDuePayments();
    // Synchronous write; the synchronisation flag is the online flag at this moment.
    QCoro::Task<void> addDuePayment(MetodoPagoModel payment);
    // Asynchronous writes, awaited, so the form reads the list again only once they have committed
    // and reports a failure. The update stores the record as given, inserted when the id is not stored.
    QCoro::Task<void> updateDuePayment(MetodoPagoModel payment);
    // Removes the due payment with that id, if any.
    QCoro::Task<void> deleteDuePayment(int64_t id);
    // Read: reads every due payment and discards them.
    QCoro::Task<void> duePaymentSync();

  protected:
    // Reached through Database, which opens the shared handle, or as a facade of its own inside the
    // family's operations (the first operation on the storage opens it then).
    DatabaseDuePayments() = default;
};
