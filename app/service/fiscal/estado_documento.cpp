/*
 * Moves a document between states by looking up a table of state and event pairs, and answers
 * questions about a single state. Stored integers come in through estadoDocumento, which
 * recognises just what estadosDocumento lists. A new state therefore has to be added to that list,
 * and its place decided in the table, the two switches and the predicates. Nothing is written to
 * storage here: callers get the next state, or a refusal, as a return value.
 */
#include "service/fiscal/estado_documento.h"

namespace {

using E = EstadoDocumento;
using V = EventoDocumento;

// One allowed move: a document in `desde` that meets `evento` goes to `hacia`.
struct Movimiento {
    E desde;
    V evento;
    E hacia;
};

// Every move a document can make; a pair not listed is refused. A repeated answer (an
// authorisation or a cancellation confirmed twice) leaves the document where it is.
constexpr Movimiento kMovimientos[] = {
    {E::pendiente, V::autorizadaConCufe, E::autorizada},
    {E::porVerificar, V::autorizadaConCufe, E::autorizada},
    {E::autorizada, V::autorizadaConCufe, E::autorizada},
    {E::pendiente, V::autorizadaSinCufe, E::porVerificar},
    {E::porVerificar, V::autorizadaSinCufe, E::porVerificar},
    {E::pendiente, V::numeroUsado, E::porVerificar},
    {E::porVerificar, V::numeroUsado, E::porVerificar},
    {E::pendiente, V::rechazada, E::rechazada},
    {E::rechazada, V::rechazada, E::rechazada},
    {E::autorizada, V::anulacionIncierta, E::anulacionPorConfirmar},
    {E::porVerificar, V::anulacionIncierta, E::anulacionPorConfirmar},
    {E::anulacionPorConfirmar, V::anulacionIncierta, E::anulacionPorConfirmar},
    {E::autorizada, V::anulacionRehusada, E::autorizada},
    {E::porVerificar, V::anulacionRehusada, E::porVerificar},
    {E::anulacionPorConfirmar, V::anulacionRehusada, E::autorizada},
    {E::autorizada, V::anulacionTemporal, E::autorizada},
    {E::porVerificar, V::anulacionTemporal, E::porVerificar},
    {E::anulacionPorConfirmar, V::anulacionTemporal, E::anulacionPorConfirmar},
    {E::autorizada, V::anulada, E::anulada},
    {E::porVerificar, V::anulada, E::anulada},
    {E::anulacionPorConfirmar, V::anulada, E::anulada},
    {E::anulada, V::anulada, E::anulada},
};

}  // namespace

// Compares with the listed states instead of casting, so an integer outside the enum, such as 4,
// gives none and never becomes a state that the switches do not cover.
std::optional<EstadoDocumento> estadoDocumento(int64_t almacenado) {
    for (EstadoDocumento estado : estadosDocumento())
        if (int64_t(estado) == almacenado) return estado;
    return std::nullopt;
}

// Built at the first call and kept for the life of the program, so the reference stays valid. A
// state left out of this list would be read from storage as unknown.
const std::vector<EstadoDocumento>& estadosDocumento() {
    static const std::vector<EstadoDocumento> todos{
        E::pendiente, E::autorizada, E::rechazada, E::porVerificar, E::anulacionPorConfirmar, E::anulada};
    return todos;
}

const std::vector<EventoDocumento>& eventosDocumento() {
    static const std::vector<EventoDocumento> todos{
        V::autorizadaConCufe, V::autorizadaSinCufe, V::numeroUsado,       V::rechazada,
        V::anulacionIncierta, V::anulacionRehusada, V::anulacionTemporal, V::anulada};
    return todos;
}

// Each pair appears once in the table, so the order of its rows does not matter. For example,
// anulacionPorConfirmar with anulacionRehusada gives autorizada, while rechazada with
// autorizadaConCufe has no row and gives none.
std::optional<EstadoDocumento> transicion(EstadoDocumento estado, EventoDocumento evento) {
    for (const Movimiento& m : kMovimientos)
        if (m.desde == estado && m.evento == evento) return m.hacia;
    return std::nullopt;
}

// Only the order of these ranks has meaning, and they are not the stored integers: porVerificar is
// stored as 3 but ranks below autorizada, stored as 1.
int avance(EstadoDocumento estado) {
    switch (estado) {
        case E::pendiente:
            return 0;
        case E::porVerificar:
            return 1;
        // An authorisation and a refusal share a rank, so neither replaces the other in
        // masAvanzado.
        case E::autorizada:
        case E::rechazada:
            return 2;
        case E::anulacionPorConfirmar:
            return 3;
        case E::anulada:
            return 4;
    }
    return 0;
}

// The comparison is strict, so the order of the arguments decides a tie: with autorizada and
// rechazada, whichever is passed as `a` is kept.
EstadoDocumento masAvanzado(EstadoDocumento a, EstadoDocumento b) {
    return avance(b) > avance(a) ? b : a;
}

// Names the states left out, so pendiente and porVerificar count, and so would a state added
// later.
bool cuentaComoIngreso(EstadoDocumento estado) {
    return estado != E::rechazada && estado != E::anulada;
}

bool almacenadoCuentaComoIngreso(int64_t almacenado) {
    const std::optional<EstadoDocumento> estado = estadoDocumento(almacenado);
    // The test for an empty optional comes first, since the state may be dereferenced only when
    // there is one.
    return !estado || cuentaComoIngreso(*estado);
}

bool seMarcaEnListas(EstadoDocumento estado) {
    return estado != E::autorizada && estado != E::pendiente;
}

// Names the states let in, so a state added later stays out of the search until it is listed here.
bool seListaEnBusqueda(EstadoDocumento estado) {
    return estado == E::autorizada || estado == E::porVerificar || estado == E::anulacionPorConfirmar;
}

// Asks the table whether an unclear cancellation is a possible event, so the rule follows the
// rows. It holds for anulacionPorConfirmar too, which lets a cancellation of unknown outcome be
// sent again.
bool puedeAnularse(EstadoDocumento estado) {
    return transicion(estado, V::anulacionIncierta).has_value();
}

// Narrower than puedeAnularse: an invoice in anulacionPorConfirmar may already be cancelled, so it
// takes no credit note.
bool puedeAcreditarse(EstadoDocumento estado) {
    return estado == E::autorizada || estado == E::porVerificar;
}

// A pendiente document is not included, although it has no outcome yet.
bool porAsentar(EstadoDocumento estado) {
    return estado == E::porVerificar || estado == E::anulacionPorConfirmar;
}

QString etiqueta(EstadoDocumento estado) {
    switch (estado) {
        case E::autorizada:
            return QStringLiteral("Autorizada");
        case E::rechazada:
            return QStringLiteral("Rechazada");
        case E::porVerificar:
            return QStringLiteral("Por verificar");
        case E::pendiente:
            return QStringLiteral("Pendiente");
        case E::anulada:
            return QStringLiteral("Anulada");
        case E::anulacionPorConfirmar:
            return QStringLiteral("Anulación por confirmar");
    }
    // Reached only by a value outside the enum, since each state has its case above.
    return {};
}

QString etiquetaEstadoDocumento(int64_t almacenado) {
    if (const auto estado = estadoDocumento(almacenado)) return etiqueta(*estado);
    return QStringLiteral("Estado %1").arg(almacenado);
}
