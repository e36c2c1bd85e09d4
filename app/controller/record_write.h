#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <exception>
#include <optional>

// The outcome of saving or deleting a back-office record (a rental, a rentable item, a due payment,
// an expense, a salary slip, a presence record).
struct RecordWrite {
    enum class Resultado {
        hecho,       // committed, and the list it belongs to has been asked to read again
        invalido,    // the input breaks a rule of the record (the form shows which); nothing was written
        fallido,     // the database refused the write; `detalle` says why, nothing changed
        sinPermiso,  // the profile, checked when it ran, may not do this; `detalle` says so, nothing changed
    };
    Resultado resultado;
    QString detalle;
    // Refused by the database or the profile: the form shows `detalle` and keeps what was typed.
    bool rechazado() const { return resultado == Resultado::fallido || resultado == Resultado::sinPermiso; }
};

class ComputedBase;

// Why a write failed, as the user reads it: the database's reason (DatabaseError::motivo), or the
// failure's own text.
QString motivoDelFallo(const std::exception& e);

// "Su perfil no permite esta acción.": what every restricted action answers a profile that may not.
QString textoSinPermiso();

// Awaits `write` to its commit, then asks `list` to read again: done; or failed with the database's
// reason, logged at SEVERE under `what` (the failure reaches the form, which keeps what was typed).
// `list` belongs to a controller, which lives as long as the application.
QCoro::Task<RecordWrite> committedWrite(QCoro::Task<void> write, QString what, ComputedBase* list);

// The back office's check when an action runs: none when the profile may use it (the drawer's rule,
// accionRestringidaPermitida), else the refusal to give back. A failed read of the profile refuses.
QCoro::Task<std::optional<RecordWrite>> refusedByProfile();
