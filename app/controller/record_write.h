#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

// The outcome of saving or deleting a back-office record (a rental, a rentable item, a due payment,
// an expense, a salary slip, a presence record).
struct RecordWrite {
    enum class Resultado {
        hecho,     // committed, and the list it belongs to has been asked to read again
        invalido,  // the input breaks a rule of the record (the form shows which); nothing was written
        fallido,   // the database refused the write; `detalle` says why, nothing changed
    };
    Resultado resultado;
    QString detalle;
};

class ComputedBase;

// Awaits `write` to its commit, then asks `list` to read again: done; or failed with the database's
// reason, logged at SEVERE under `what` (the failure reaches the form, which keeps what was typed).
QCoro::Task<RecordWrite> committedWrite(QCoro::Task<void> write, QString what, ComputedBase& list);
