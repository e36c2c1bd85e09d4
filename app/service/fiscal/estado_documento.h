#pragma once

// Where a numbered document (an invoice or a credit note) stands, and the one table that moves it.
// The stored record keeps the integer of each state (VentaModel::estado): those integers are the
// file format and do not change. Every reader asks the predicates below instead of comparing
// integers, so a new state or a changed rule is made here once.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

enum class EstadoDocumento : int64_t {
    autorizada = 1,              // authorised, at once or by a later submission
    rechazada = 2,               // refused by a later submission; never sent again
    porVerificar = 3,            // the service holds its number, its CUFE is not known to be right
    pendiente = 5,               // being built, or issued offline and not yet submitted
    anulada = 12,                // cancelled at the service
    anulacionPorConfirmar = 13,  // a cancellation was sent and its outcome is not known
};

// What can happen to a document.
enum class EventoDocumento {
    autorizadaConCufe,  // the service authorised it and named its CUFE (or the shop entered it)
    autorizadaSinCufe,  // the service said it authorised it without naming its CUFE
    numeroUsado,        // a later submission found its number already authorised at the service
    rechazada,          // a later submission was refused
    anulacionIncierta,  // a cancellation went out and no clear answer came back
    anulacionRehusada,  // the service said the document is not cancelled
    anulacionTemporal,  // a temporary refusal of a cancellation: nothing is known to have changed
    anulada,            // the service cancelled it, or said it was already cancelled
};

// The state the stored integer means; none for an integer that is no state.
std::optional<EstadoDocumento> estadoDocumento(int64_t almacenado);
constexpr int64_t almacenado(EstadoDocumento estado) {
    return int64_t(estado);
}

const std::vector<EstadoDocumento>& estadosDocumento();
const std::vector<EventoDocumento>& eventosDocumento();

// The state `evento` takes a document in `estado` to; none when the event cannot happen to a
// document in that state (the move is refused and nothing is written).
std::optional<EstadoDocumento> transicion(EstadoDocumento estado, EventoDocumento evento);

// How far along a state is, for keeping the further of two copies of one document (a restore): a
// pending document is settled by any outcome, "por verificar" settles as authorised, a refusal and an
// authorisation are final, and a cancellation is never undone by a copy. Only the service's own "not
// cancelled" (EventoDocumento::anulacionRehusada) takes a document back.
int avance(EstadoDocumento estado);
// The further of the two states, `a` when they are as far along.
EstadoDocumento masAvanzado(EstadoDocumento a, EstadoDocumento b);

// Counts in the takings (a cancellation that is not confirmed still counts; a refusal or a
// cancellation does not).
bool cuentaComoIngreso(EstadoDocumento estado);
// The same for a stored integer: one that is no state still counts, so no document leaves the
// takings unseen.
bool almacenadoCuentaComoIngreso(int64_t almacenado);
// Listed by the document search, to be cancelled or credited from there.
bool seListaEnBusqueda(EstadoDocumento estado);
// The state allows a cancellation to be sent (the document also needs its CUFE).
bool puedeAnularse(EstadoDocumento estado);
// The state allows a credit note against the invoice (the invoice also needs its CUFE).
bool puedeAcreditarse(EstadoDocumento estado);
// Still to be settled with the service: counted apart by the report's figures.
bool porAsentar(EstadoDocumento estado);

// The lists name the state beside the document (all but an authorised or a pending one).
bool seMarcaEnListas(EstadoDocumento estado);

// The word the lists show: "Autorizada", "Rechazada", "Por verificar", "Pendiente", "Anulada",
// "Anulación por confirmar".
QString etiqueta(EstadoDocumento estado);
// The same for a stored integer; "Estado <n>" for one that is no state.
QString etiquetaEstadoDocumento(int64_t almacenado);
