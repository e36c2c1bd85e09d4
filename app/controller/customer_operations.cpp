/*
 * Checks, stores and deletes customers, turning database failures into a result with its reason. A
 * save passes the field rules, then the location, then the search for a repeated identification,
 * and only then writes through escribir. Once the write has committed, the customers list is
 * refreshed and a new customer is handed to enviarNuevo, which runs on by itself and refreshes the
 * list again at its end.
 */
#include "controller/customer_operations.h"

#include <QDateTime>
#include <QRegularExpression>
#include <exception>
#include <vector>

#include "controller/cliente_controller.h"
#include "controller/record_write.h"
#include "service/backend/api/cliente_sincro.h"
#include "service/database/database.h"
#include "utils/id_generator.h"
#include "utils/logger.h"

namespace {

// Built on the first call and reused. It takes 123-4567 and 1234-5678, but not 12345678 without
// the hyphen.
const QRegularExpression& formatoTelefono() {
    static const QRegularExpression re(QStringLiteral("^[0-9]{3,4}-[0-9]{4}$"));
    return re;
}

// The back-end hears of a new customer once it is stored; the flag written from the answer records
// how it went.
QCoro::Task<void> enviarNuevo(ClienteModel cliente) {
    // The count goes up before the first wait, so the sending is already counted when the call
    // returns to guardarCliente. Both ways out of the try must reach the decrement below, or the
    // count would stay raised.
    Observable<int>& enCurso = clienteController().enviosEnCurso;
    enCurso.set(enCurso.value() + 1);
    try {
        QCoro::Task<QString> envio = ClienteSincro::procesarCliente(std::move(cliente));
        co_await std::move(envio);
    } catch (const std::exception& e) {
        // Nobody awaits this task, so a failure is logged here instead of being passed on.
        appLog().severe(QStringLiteral("Fallo al sincronizar el cliente nuevo"), errorText(e));
    }
    enCurso.set(enCurso.value() - 1);
    clienteController().paginaClientes.refresh();
}

// Writes the customer (a new one with its id and creation date), waits for the commit and gives back
// what it wrote.
QCoro::Task<ClienteModel> escribir(ClienteModel cliente, std::optional<ClienteModel> editado) {
    if (!editado) {
        // The id and date are set before the insert because the same values go back to the caller,
        // which sends them on.
        cliente.id = nextClockId();
        cliente.fechaCreacion = QDateTime::currentDateTime();
        QCoro::Task<void> insert = Database().agregarCliente(cliente);
        co_await std::move(insert);
        co_return cliente;
    }
    // The form's values replace the stored ones except for these two, which come from the stored
    // record; the id is also what ties the update to its row.
    cliente.id = editado->id;
    cliente.fechaCreacion = editado->fechaCreacion;
    // A customer never sent stays unsent: the database keeps its flag false.
    cliente.esSincronizado = true;
    QCoro::Task<void> update = Database().actualizarClienteConfirmado(cliente);
    co_await std::move(update);
    co_return cliente;
}

}  // namespace

bool pideUbicacion(const QString& tipoReceptor) {
    return tipoReceptor == u"01" || tipoReceptor == u"03";
}

bool ErroresDeCliente::ninguno() const {
    return identificacion.isEmpty() && nombre.isEmpty() && telefono.isEmpty() && correo.isEmpty() &&
           dv.isEmpty();
}

// Each field is checked on its own, so one pass can report several errors. The check digit is
// looked at only for types "01" and "03", and only by length: "07" passes, "7" does not.
ErroresDeCliente erroresDeCliente(const ClienteModel& cliente) {
    ErroresDeCliente e;
    if (cliente.identificacion.isEmpty()) e.identificacion = QStringLiteral("Identificación es requerido");
    if (cliente.nombre.isEmpty()) e.nombre = QStringLiteral("Razon Social/Nombre es requerido");
    const QString telefono = cliente.telefono.value_or(QString());
    if (telefono.isEmpty())
        e.telefono = QStringLiteral("El teléfono es requerido");
    else if (!formatoTelefono().match(telefono).hasMatch())
        e.telefono = QStringLiteral("Formato inválido. Usa ###-#### o ####-####");
    if (cliente.correo.value_or(QString()).isEmpty()) e.correo = QStringLiteral("Correo is requirido");
    if (pideUbicacion(cliente.tipoReceptor)) {
        const QString dv = cliente.dv.value_or(QString());
        if (dv.isEmpty())
            e.dv = QStringLiteral("El dígito verificador es requerido");
        else if (dv.size() != 2)
            e.dv = QStringLiteral("Debe tener exactamente 2 caracteres");
    }
    return e;
}

QCoro::Task<GuardadoDeCliente> guardarCliente(ClienteModel cliente, std::optional<ClienteModel> editado) {
    using R = GuardadoDeCliente::Resultado;
    if (!erroresDeCliente(cliente).ninguno()) co_return GuardadoDeCliente{R::invalido, {}};
    if (pideUbicacion(cliente.tipoReceptor)) {
        // The country is asked for first, so a customer lacking both gets sinPais. Texts of spaces
        // alone count as missing.
        if (cliente.pais.value_or(QString()).trimmed().isEmpty()) co_return GuardadoDeCliente{R::sinPais, {}};
        if (cliente.ubicacionSecuencial.value_or(QString()).trimmed().isEmpty())
            co_return GuardadoDeCliente{R::sinUbicacion, {}};
    }
    try {
        // The identification is unique: a clash leaves everything as it was, with nothing sent.
        QCoro::Task<std::vector<ClienteModel>> busqueda =
            Database().obtenerClientesPorCampo(cliente.identificacion);
        // The search also goes by name, so a hit is a clash only when its identification is equal.
        // When editing, the customer's own record may be among the hits and is passed over by its
        // id.
        const std::vector<ClienteModel> iguales = co_await std::move(busqueda);
        for (const ClienteModel& otro : iguales)
            if (otro.identificacion == cliente.identificacion && (!editado || otro.id != editado->id))
                co_return GuardadoDeCliente{R::identificacionRepetida, {}};
        QCoro::Task<ClienteModel> escrito = escribir(cliente, editado);
        // From here cliente carries the id and creation date that were stored, which enviarNuevo
        // needs.
        cliente = co_await std::move(escrito);
    } catch (const DatabaseError& e) {
        // Another customer may take the identification between the search and the write; the
        // database then refuses the write, and the outcome is the same as for a clash found by the
        // search.
        if (e.isUniqueViolation()) co_return GuardadoDeCliente{R::identificacionRepetida, {}};
        appLog().severe(QStringLiteral("Fallo al guardar el cliente"), e.message());
        co_return GuardadoDeCliente{R::fallido, e.motivo()};
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al guardar el cliente"), errorText(e));
        co_return GuardadoDeCliente{R::fallido, motivoDelFallo(e)};
    }
    clienteController().paginaClientes.refresh();
    // Not awaited: the result is given while the sending goes on. The task holds its own copy of
    // the customer, so it does not depend on this call's variables.
    if (!editado) enviarNuevo(cliente);
    co_return GuardadoDeCliente{R::guardado, {}};
}

QCoro::Task<BorradoDeCliente> borrarCliente(int64_t id) {
    using R = BorradoDeCliente::Resultado;
    try {
        QCoro::Task<void> borrado = Database().borrarCliente(id);
        co_await std::move(borrado);
        // The list is read again only once the delete has committed.
        clienteController().paginaClientes.refresh();
        // Waiting for the list holds the outcome back until it has been read, so borrado is given
        // only when neither the delete nor that read threw.
        QCoro::Task<PagedResult<ClienteModel>> lista = clienteController().paginaClientes.result();
        co_await std::move(lista);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("Fallo al borrar el cliente"), errorText(e));
        co_return BorradoDeCliente{R::fallido, motivoDelFallo(e)};
    }
    co_return BorradoDeCliente{R::borrado, {}};
}
