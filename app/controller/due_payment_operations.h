#pragma once

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "controller/record_write.h"
#include "model/metodo_pago_model.h"

// What the due-payment form holds, as typed and picked.
struct DuePaymentInput {
    QString nombre;
    QString factura;
    QString itemNombre;
    int64_t itemCantidad = 0;
    QString cantidad;  // the amount as typed
    QString estado;
    QString nota;
    QDateTime fechaIngreso;
    QDateTime fechaVencimiento;
};

struct DuePaymentErrors {
    std::optional<QString> nombre;
    std::optional<QString> itemNombre;
    std::optional<QString> cantidad;
    bool ok() const { return !nombre && !itemNombre && !cantidad; }
};

// "Name is required", "Nama Barang is required", and the whole-amount rules of "Total Tagihan".
DuePaymentErrors duePaymentErrors(const DuePaymentInput& input);

// Stores a new due payment (`edited` none) or the edited one under its id and creation date, still
// unsent when it was never sent; commas in the name become blanks. Once committed, no record is
// selected any more and the list reads again.
QCoro::Task<RecordWrite> saveDuePayment(std::optional<MetodoPagoModel> edited, DuePaymentInput input);

// Deletes the due payment; once committed, it is no longer the selected one and the list reads again.
QCoro::Task<RecordWrite> deleteDuePayment(int64_t id);

// The due payments page's "Sync".
QCoro::Task<void> syncDuePayments();
