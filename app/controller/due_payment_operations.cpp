/*
 * Checks, stores and deletes due payments for their form and page. Saving and deleting pass the
 * profile check first and then share one path that commits the write, has the list read again and
 * clears the selection. A save checks the input before all that, with the same rules that give the
 * form its messages.
 */
#include "controller/due_payment_operations.h"

#include <variant>

#include "controller/metodo_pago_controller.h"
#include "service/database/database.h"
#include "utils/id_generator.h"
#include "utils/whole_amount.h"

namespace {

// The selection is cleared only when the write ended as hecho. After any other outcome the record
// stays selected, so the user can try again from the same form.
QCoro::Task<RecordWrite> unselectedOnceDone(QCoro::Task<void> write, QString what) {
    MetodoPagoController& c = duePaymentController();
    QCoro::Task<RecordWrite> committed = committedWrite(std::move(write), std::move(what), &c.metodosPago);
    const RecordWrite outcome = co_await std::move(committed);
    if (outcome.resultado == RecordWrite::Resultado::hecho) c.metodoPagoSeleccionado.set(std::nullopt);
    co_return outcome;
}

}  // namespace

DuePaymentErrors duePaymentErrors(const DuePaymentInput& input) {
    DuePaymentErrors errors;
    if (input.nombre.isEmpty()) errors.nombre = QStringLiteral("Name is required");
    if (input.itemNombre.isEmpty()) errors.itemNombre = QStringLiteral("Nama Barang is required");
    // Holds either the number or the problem found; only a problem gives a message.
    const auto amount = readWholeAmount(input.cantidad);
    if (const auto* problem = std::get_if<AmountProblem>(&amount))
        errors.cantidad = wholeAmountMessage(QStringLiteral("Total Tagihan"), *problem);
    return errors;
}

QCoro::Task<RecordWrite> saveDuePayment(std::optional<MetodoPagoModel> edited, DuePaymentInput input) {
    // Checked again here whatever the form did: std::get further down throws if the amount is not
    // a whole one.
    if (!duePaymentErrors(input).ok()) co_return RecordWrite{RecordWrite::Resultado::invalido, {}};
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    MetodoPagoModel m;
    // Each comma becomes one blank and blanks already there stay: "Ana, Luis" is stored with two
    // between the names.
    m.nombre = input.nombre.replace(u',', u' ');
    m.factura = input.factura;
    m.itemNombre = input.itemNombre;
    m.itemCantidad = input.itemCantidad;
    m.cantidad = std::get<int64_t>(readWholeAmount(input.cantidad));
    m.estado = input.estado;
    m.nota = input.nota;
    m.fechaIngreso = input.fechaIngreso;
    m.fechaVencimiento = input.fechaVencimiento;
    // Only the id, the creation date and the sent mark come from the edited record; the other
    // fields set here are the form's. A new record gets a fresh id and the current time.
    if (edited) {
        m.id = edited->id;
        m.fechaCreacion = edited->fechaCreacion;
        // An edit of a record never sent keeps it unsent.
        m.esSincronizado = edited->esSincronizado;
    } else {
        m.id = nextClockId();
        m.fechaCreacion = QDateTime::currentDateTime();
    }
    QCoro::Task<void> stored = edited ? Database().updateDuePayment(m) : Database().addDuePayment(m);
    QCoro::Task<RecordWrite> write =
        unselectedOnceDone(std::move(stored), QStringLiteral("No se pudo guardar el pago pendiente"));
    co_return co_await std::move(write);
}

QCoro::Task<RecordWrite> deleteDuePayment(int64_t id) {
    QCoro::Task<std::optional<RecordWrite>> permiso = refusedByProfile();
    if (std::optional<RecordWrite> refused = co_await std::move(permiso)) co_return *refused;
    QCoro::Task<RecordWrite> write = unselectedOnceDone(
        Database().deleteDuePayment(id), QStringLiteral("No se pudo eliminar el pago pendiente"));
    co_return co_await std::move(write);
}

// Nothing is caught here, so a failed sync reaches the caller as an exception.
QCoro::Task<void> syncDuePayments() {
    QCoro::Task<void> sync = Database().duePaymentSync();
    co_await std::move(sync);
}
