/*
 * Runs guardarCliente and borrarCliente on a test database against the simulated service, then
 * compares the returned outcome, the stored customers and the requests received. A new customer is
 * stored first and sent afterwards, so a save can return while enviosEnCurso still counts its
 * send. Tests therefore wait on sendsEnded before they read the sent flag or count requests. Write
 * failures are produced inside the database itself, by triggers or by a schema without the
 * customer table.
 */
#include "controller/customer_operations.h"

#include "controller/cliente_controller.h"
#include "controller/store_backend_fixture.h"

namespace customer_operations_test {

using namespace kestrova::test;
using kestrova::test::run;
using R = GuardadoDeCliente::Resultado;
using store_backend::cliente;

// A new customer's sending outlives the save: it is waited for through the controller's count.
class CustomerOperationsTest : public StoreBackendTest {
  protected:
    // A send or a list read still running would reach into a database that the base is about to
    // take down, so both are waited for first. The list wait stops after two seconds and its
    // result is ignored, so a slow read does not fail the test.
    void TearDown() override {
        sendsEnded();
        spinUntil([] { return !clienteController().paginaClientes.isLoading(); }, std::chrono::seconds(2));
        StoreBackendTest::TearDown();
    }
    // Reads the whole table again on each call, so it shows what was stored and not what the
    // controller has cached. Callers dereference the result directly only where the customer must
    // exist.
    static std::optional<ClienteModel> storedBy(const QString& identificacion) {
        for (const ClienteModel& c : run(Database().obtenerClientes()))
            if (c.identificacion == identificacion) return c;
        return std::nullopt;
    }
    static bool sendsEnded() {
        return spinUntil([] { return clienteController().enviosEnCurso.value() == 0; });
    }
};

TEST_F(CustomerOperationsTest, SavingGivesEachOutcomeAndWritesAndSendsOnlyWhenSaved) {
    // The two starting customers are stored while the device counts as offline, which leaves 8-2-2
    // unsent for the edit to work on.
    isDeviceConnected().set(false);
    run(Database().agregarClientesLista({cliente("Ya estaba", "8-1-1"), cliente("Sin enviar", "8-2-2")}));
    isDeviceConnected().set(true);
    const ClienteModel sinEnviar = *storedBy("8-2-2");
    // The two incomplete taxpayers differ by one field: sinPais stops at the missing country,
    // while sinUbicacion has "PA" and so gets as far as the missing location.
    ClienteModel sinPais = cliente("Contribuyente", "8-5-5", "01");
    sinPais.dv = "07";
    ClienteModel sinUbicacion = sinPais;
    sinUbicacion.pais = "PA";
    ClienteModel telefonoMalo = cliente("Teléfono", "8-6-6");
    telefonoMalo.telefono = "22-2222";
    ClienteModel editado = sinEnviar;
    editado.nombre = "Editado";
    // The edited copy comes without id and creation date. The save has to take both from the
    // customer being edited, which the comparisons with sinEnviar check at the end.
    editado.id.reset();
    editado.fechaCreacion.reset();
    ClienteModel ajeno = editado;
    // 8-1-1 belongs to "Ya estaba", so this edit collides with a customer other than the one it
    // edits.
    ajeno.identificacion = "8-1-1";

    struct Caso {
        const char* nombre;
        ClienteModel cliente;
        std::optional<ClienteModel> editado;
        R esperado;
    };
    const std::vector<Caso> casos{
        {"a field breaks its rule", telefonoMalo, std::nullopt, R::invalido},
        {"a taxpayer without a country", sinPais, std::nullopt, R::sinPais},
        {"a taxpayer without a location", sinUbicacion, std::nullopt, R::sinUbicacion},
        {"a new one with a stored identification", cliente("Otro", "8-1-1"), std::nullopt,
         R::identificacionRepetida},
        {"an edit taking another's identification", ajeno, sinEnviar, R::identificacionRepetida},
        {"an edit", editado, sinEnviar, R::guardado},
        {"a new one", cliente("Nuevo", "8-9-9"), std::nullopt, R::guardado},
    };
    // The rows share one database and run in order; the wait that ends each pass keeps one row's
    // send from overlapping the next save.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const GuardadoDeCliente guardado = run(guardarCliente(c.cliente, c.editado));
        EXPECT_EQ(guardado.resultado, c.esperado);
        EXPECT_TRUE(guardado.detalle.isEmpty());
        ASSERT_TRUE(sendsEnded());
    }
    // Only the new one was sent, once, and its flag is the answer's; the edit kept its id, its
    // creation date and its unsent flag.
    EXPECT_EQ(sim.requestsTo(endpoint::kRegistroCliente).size(), 1);
    const std::optional<ClienteModel> nuevo = storedBy("8-9-9");
    ASSERT_TRUE(nuevo);
    EXPECT_TRUE(nuevo->id.has_value());
    EXPECT_TRUE(nuevo->fechaCreacion.has_value());
    EXPECT_TRUE(nuevo->esSincronizado);
    EXPECT_EQ(storedBy("8-2-2")->nombre, "Editado");
    EXPECT_EQ(storedBy("8-2-2")->id, sinEnviar.id);
    EXPECT_EQ(storedBy("8-2-2")->fechaCreacion, sinEnviar.fechaCreacion);
    EXPECT_FALSE(storedBy("8-2-2")->esSincronizado);
    // 8-1-1 was claimed twice, by a new customer and by an edit, and neither may overwrite its
    // holder. The list total of 3 is the two starting customers plus "Nuevo".
    EXPECT_EQ(storedBy("8-1-1")->nombre, "Ya estaba");
    for (const char* nunca : {"8-5-5", "8-6-6"}) EXPECT_FALSE(storedBy(nunca)) << nunca;
    // The list was read again after the writes.
    EXPECT_EQ(run(clienteController().paginaClientes.result()).total, 3);
}

TEST_F(CustomerOperationsTest, ARefusedSendLeavesTheNewCustomerUnsent) {
    sim.script(endpoint::kRegistroCliente, Behaviour::errorStatus(500, {{"message", "caído"}}));
    EXPECT_EQ(run(guardarCliente(cliente("Nuevo", "8-1-1"), std::nullopt)).resultado, R::guardado);
    // The save has already answered guardado while its send is still counted: the outcome depends
    // on the local write, not on the service's 500.
    EXPECT_EQ(clienteController().enviosEnCurso.value(), 1);
    ASSERT_TRUE(sendsEnded());
    // One request only: the refused send is not repeated before the count falls to zero.
    EXPECT_EQ(sim.requestsTo(endpoint::kRegistroCliente).size(), 1);
    EXPECT_FALSE(storedBy("8-1-1")->esSincronizado);
}

TEST_F(CustomerOperationsTest, DeletingRemovesTheCustomerAndReadsTheListAgain) {
    run(Database().agregarClientesLista({cliente("Uno", "8-1-1"), cliente("Dos", "8-2-2")}));
    const BorradoDeCliente borrado = run(borrarCliente(*storedBy("8-1-1")->id));
    EXPECT_EQ(borrado.resultado, BorradoDeCliente::Resultado::borrado);
    EXPECT_FALSE(storedBy("8-1-1"));
    // The value is read without waiting, so borrarCliente must have finished reading the list
    // again by the time it returns.
    ASSERT_TRUE(clienteController().paginaClientes.value());
    EXPECT_EQ(clienteController().paginaClientes.value()->total, 1);
}

// The queued edit and delete report no failure of their own: the read-back tells, and the stored
// customer stays as it was.
TEST_F(CustomerOperationsTest, AQueuedWriteThatFailsIsToldNotTakenForDone) {
    run(Database().agregarClientesLista({cliente("Uno", "8-1-1")}));
    const ClienteModel stored = *storedBy("8-1-1");
    // Update, insert and delete are all blocked, so the edit fails whichever statement it is
    // written with.
    rawExec(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON \"ClienteModel\" BEGIN SELECT RAISE(ABORT, 'full'); "
        "END;");
    rawExec(
        "CREATE TRIGGER refuse_insert BEFORE INSERT ON \"ClienteModel\" BEGIN SELECT RAISE(ABORT, 'full'); "
        "END;");
    rawExec(
        "CREATE TRIGGER refuse_delete BEFORE DELETE ON \"ClienteModel\" BEGIN SELECT RAISE(ABORT, 'full'); "
        "END;");
    ClienteModel editado = stored;
    editado.nombre = "Editado";
    const GuardadoDeCliente guardado = run(guardarCliente(editado, stored));
    EXPECT_EQ(guardado.resultado, R::fallido);
    EXPECT_FALSE(guardado.detalle.isEmpty());
    EXPECT_EQ(run(borrarCliente(*stored.id)).resultado, BorradoDeCliente::Resultado::fallido);
    EXPECT_EQ(storedBy("8-1-1")->nombre, "Uno");
}

// A database that cannot answer: the failure is told with its text, nothing is sent.
TEST_F(CustomerOperationsTest, ADatabaseFailureIsToldWithItsDetail) {
    // With only the payment type schema in place there is no customer table for the save to use.
    Database::setSchemasForTesting({&TipoPagoModel::schema()});
    Database::resetForTesting();
    const GuardadoDeCliente guardado = run(guardarCliente(cliente("Nuevo", "8-1-1"), std::nullopt));
    EXPECT_EQ(guardado.resultado, R::fallido);
    EXPECT_FALSE(guardado.detalle.isEmpty());
    EXPECT_EQ(clienteController().enviosEnCurso.value(), 0);
    EXPECT_TRUE(sim.requestsTo(endpoint::kRegistroCliente).isEmpty());
}

}  // namespace customer_operations_test
