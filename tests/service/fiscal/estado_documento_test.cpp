/*
 * Checks the state machine of a fiscal document against expectations written out by hand, so a
 * change to a rule has to be made both in the service and here. The first test compares each move
 * with a full table of states and events. The second uses the same transition function with the
 * ordering of states, and the third ties each state to its stored integer, its permissions and its
 * label. The tests share only the constant table and can run in any order.
 */
#include "service/fiscal/estado_documento.h"

#include <gtest/gtest.h>

#include <map>

#include "model/venta_model.h"

namespace estado_documento_test {

using E = EstadoDocumento;
using V = EventoDocumento;

// A refusal is an empty optional, which differs from an event that is accepted and changes
// nothing: anulacionRehusada leaves autorizada as it is, but is refused on rechazada.
constexpr std::optional<E> no = std::nullopt;

// Every state against every event: what it becomes, or refused.
const std::map<E, std::map<V, std::optional<E>>>& esperado() {
    // Built on the first call and kept for the whole run, so the reference returned stays valid. A
    // map drops a repeated key without a word, and the size checks in the test then find the row
    // short.
    static const std::map<E, std::map<V, std::optional<E>>> tabla{
        {E::pendiente,
         {{V::autorizadaConCufe, E::autorizada},
          {V::autorizadaSinCufe, E::porVerificar},
          {V::numeroUsado, E::porVerificar},
          {V::rechazada, E::rechazada},
          {V::anulacionIncierta, no},
          {V::anulacionRehusada, no},
          {V::anulacionTemporal, no},
          {V::anulada, no}}},
        {E::autorizada,
         {{V::autorizadaConCufe, E::autorizada},
          {V::autorizadaSinCufe, no},
          {V::numeroUsado, no},
          {V::rechazada, no},
          {V::anulacionIncierta, E::anulacionPorConfirmar},
          {V::anulacionRehusada, E::autorizada},
          {V::anulacionTemporal, E::autorizada},
          {V::anulada, E::anulada}}},
        {E::rechazada,
         {{V::autorizadaConCufe, no},
          {V::autorizadaSinCufe, no},
          {V::numeroUsado, no},
          {V::rechazada, E::rechazada},
          {V::anulacionIncierta, no},
          {V::anulacionRehusada, no},
          {V::anulacionTemporal, no},
          {V::anulada, no}}},
        {E::porVerificar,
         {{V::autorizadaConCufe, E::autorizada},
          {V::autorizadaSinCufe, E::porVerificar},
          {V::numeroUsado, E::porVerificar},
          {V::rechazada, no},
          {V::anulacionIncierta, E::anulacionPorConfirmar},
          {V::anulacionRehusada, E::porVerificar},
          {V::anulacionTemporal, E::porVerificar},
          {V::anulada, E::anulada}}},
        {E::anulacionPorConfirmar,
         {{V::autorizadaConCufe, no},
          {V::autorizadaSinCufe, no},
          {V::numeroUsado, no},
          {V::rechazada, no},
          {V::anulacionIncierta, E::anulacionPorConfirmar},
          {V::anulacionRehusada, E::autorizada},
          {V::anulacionTemporal, E::anulacionPorConfirmar},
          {V::anulada, E::anulada}}},
        {E::anulada,
         {{V::autorizadaConCufe, no},
          {V::autorizadaSinCufe, no},
          {V::numeroUsado, no},
          {V::rechazada, no},
          {V::anulacionIncierta, no},
          {V::anulacionRehusada, no},
          {V::anulacionTemporal, no},
          {V::anulada, E::anulada}}},
    };
    return tabla;
}

TEST(EstadoDocumentoTest, EveryStateAgainstEveryEvent) {
    // Stops here when a listed state has no row, since at() below would throw instead of giving a
    // readable failure.
    ASSERT_EQ(esperado().size(), estadosDocumento().size());
    for (E estado : estadosDocumento()) {
        const auto& fila = esperado().at(estado);
        ASSERT_EQ(fila.size(), eventosDocumento().size()) << etiqueta(estado).toStdString();
        // EXPECT lets the loop go on, so one run reports every wrong pair. The event is printed as
        // its integer.
        for (V evento : eventosDocumento())
            EXPECT_EQ(transicion(estado, evento), fila.at(evento))
                << etiqueta(estado).toStdString() << " / evento " << int(evento);
    }
}

// Only the service's own "not cancelled" takes a document back; every other move goes forward, so
// keeping the further of two copies never undoes what the service did.
TEST(EstadoDocumentoTest, MovesGoForwardButTheServicesNotCancelled) {
    for (E estado : estadosDocumento())
        for (V evento : eventosDocumento()) {
            const auto hacia = transicion(estado, evento);
            // The refused moves must be skipped before the optional is dereferenced. The event
            // left out takes anulacionPorConfirmar back to autorizada, which ranks lower.
            if (!hacia || evento == V::anulacionRehusada) continue;
            // Equal rank is allowed because an event may leave the state as it was, as numeroUsado
            // does on porVerificar.
            EXPECT_GE(avance(*hacia), avance(estado)) << etiqueta(estado).toStdString();
        }
    // The further state is sometimes the first argument and sometimes the second, so a function
    // that returned a fixed side would fail.
    EXPECT_EQ(masAvanzado(E::autorizada, E::anulada), E::anulada);
    EXPECT_EQ(masAvanzado(E::anulacionPorConfirmar, E::autorizada), E::anulacionPorConfirmar);
    EXPECT_EQ(masAvanzado(E::porVerificar, E::autorizada), E::autorizada);
    EXPECT_EQ(masAvanzado(E::pendiente, E::rechazada), E::rechazada);
    // No event leads from either of these states to the other, yet two copies may disagree, so the
    // order must still pick one: the rejection.
    EXPECT_EQ(masAvanzado(E::rechazada, E::autorizada), E::rechazada);
}

TEST(EstadoDocumentoTest, StoredIntegersAndWhatEachStateAllows) {
    struct Caso {
        int64_t almacenado;
        E estado;
        // Filled by position, so the order here must match the rows below; swapping two flags
        // would still compile.
        bool ingreso, listada, anulable, acreditable, aparte, marcada;
        const char* etiqueta;
    };
    // The stored integers have gaps and are written as literals, so renumbering a state that is
    // already saved fails here. Note that pendiente counts as income though it is not listed, and
    // anulacionPorConfirmar can be cancelled again but not credited.
    const Caso casos[] = {
        {1, E::autorizada, true, true, true, true, false, false, "Autorizada"},
        {2, E::rechazada, false, false, false, false, false, true, "Rechazada"},
        {3, E::porVerificar, true, true, true, true, true, true, "Por verificar"},
        {5, E::pendiente, true, false, false, false, false, false, "Pendiente"},
        {12, E::anulada, false, false, false, false, false, true, "Anulada"},
        {13, E::anulacionPorConfirmar, true, true, true, false, true, true, "Anulación por confirmar"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.etiqueta);
        EXPECT_EQ(estadoDocumento(c.almacenado), c.estado);
        EXPECT_EQ(almacenado(c.estado), c.almacenado);
        EXPECT_EQ(cuentaComoIngreso(c.estado), c.ingreso);
        EXPECT_EQ(seListaEnBusqueda(c.estado), c.listada);
        EXPECT_EQ(puedeAnularse(c.estado), c.anulable);
        EXPECT_EQ(puedeAcreditarse(c.estado), c.acreditable);
        EXPECT_EQ(porAsentar(c.estado), c.aparte);
        EXPECT_EQ(seMarcaEnListas(c.estado), c.marcada);
        // The check on the raw integer must agree with the one on the state it stands for.
        EXPECT_EQ(almacenadoCuentaComoIngreso(c.almacenado), c.ingreso);
        EXPECT_EQ(etiqueta(c.estado), QString::fromUtf8(c.etiqueta));
        EXPECT_EQ(etiquetaEstadoDocumento(c.almacenado), QString::fromUtf8(c.etiqueta));
    }
    // Takes values from the gaps and from both sides of the range 1 to 13: none may be read as a
    // neighbouring state.
    for (int64_t otro : {0, 4, 6, 7, 11, 14, -1}) EXPECT_EQ(estadoDocumento(otro), std::nullopt) << otro;
    // An unknown integer still gets a label, which carries the number itself.
    EXPECT_EQ(etiquetaEstadoDocumento(7), "Estado 7");
    // A stored integer that is no state still counts in the takings: no document leaves them unseen.
    EXPECT_TRUE(almacenadoCuentaComoIngreso(7));
    // A record made without a state is a pending document, the first state of every new one: the
    // records layer cannot name the state, so its default must stay the stored integer of it.
    EXPECT_EQ(estadoDocumento(VentaModel{}.estado), E::pendiente);
}

}  // namespace estado_documento_test
