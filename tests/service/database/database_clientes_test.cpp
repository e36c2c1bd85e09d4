/*
 * Checks the customer operations of Database: search and paging, inserts singly and by list,
 * updates, removal and the flag that marks a customer as sent. Tests store customers built by
 * cliente(), then read them back through all() or storedById(), which looks them up by
 * identification because ids are given by the database. settle() flushes pending writes before
 * some of the reads. The online flag is shared by the whole process and decides what an insert
 * stores as esSincronizado, so the tests set it explicitly and the fixture puts it back.
 */
#include <gtest/gtest.h>

#include "support/db_fixture.h"
#include "utils/logger.h"
#include "utils/online_flag.h"

namespace database_clientes_test {

using kestrova::test::run;

// The identification has no default because it must be unique among the stored customers.
ClienteModel cliente(const QString& identificacion, const QString& nombre = "Cliente",
                     const QString& estado = "ACT") {
    ClienteModel c;
    c.nombre = nombre;
    c.identificacion = identificacion;
    c.estado = estado;
    c.tipoReceptor = "01";
    return c;
}

std::vector<QString> ids(const std::vector<ClienteModel>& cs) {
    std::vector<QString> out;
    for (const auto& c : cs) out.push_back(c.identificacion);
    return out;
}

std::vector<ClienteModel> all() {
    return run(Database().obtenerClientes());
}

ClienteModel storedById(const QString& identificacion) {
    for (const auto& c : all())
        if (c.identificacion == identificacion) return c;
    // ADD_FAILURE marks the test as failed without ending it, so the caller carries on with a
    // default customer.
    ADD_FAILURE() << "no customer " << identificacion.toStdString();
    return {};
}

class DatabaseClientesTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ClienteModel::schema()}; }
    void TearDown() override {
        // Left on, the flag would carry over and change what the inserts of later tests store.
        isDeviceConnected().set(false);
        DbFixture::TearDown();
    }
    static void settle() {
        // The flush runs on the storage thread, where the database handle is used.
        onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    }
};

TEST_F(DatabaseClientesTest, EmptyCollectionGivesEmptyListsAndNoCustomer) {
    EXPECT_TRUE(all().empty());
    EXPECT_TRUE(run(Database().obtenerClientesPorCampo(std::nullopt)).empty());
    EXPECT_TRUE(run(Database().obtenerClientesPorCampo(QString("a"))).empty());
    EXPECT_TRUE(run(Database().obtenerClientesNoSincronizados()).empty());
    EXPECT_EQ(run(Database().obtenerClientePorId(1)), std::nullopt);
}

TEST_F(DatabaseClientesTest, SearchFindsNameOrIdentificationInAnyLetterCaseActiveOrNot) {
    run(Database().agregarClientesLista({
        cliente("8-123-456", "José Núñez"),
        cliente("E-8-999", "ÁLVARO PÉREZ", "DES"),
        cliente("155-1-2024", "Comercial Panamá S.A."),
    }));
    // In insertion order, which the expected results below follow too.
    const std::vector<QString> everyone{"8-123-456", "E-8-999", "155-1-2024"};
    // The text may match anywhere in the name or the identification: "8-" finds 8-123-456 at its
    // start and E-8-999 in its middle, but not 155-1-2024. Case folding covers accented letters,
    // so "núñez" and "NÚÑEZ" give the same customer. The characters % and _ are searched for
    // literally; taken as LIKE wildcards they would match everyone. No text and empty text both
    // mean no filter.
    const struct {
        std::optional<QString> text;
        std::vector<QString> found;
    } cases[] = {
        {std::nullopt, everyone},
        {QString(""), everyone},
        {QString("núñez"), {"8-123-456"}},
        {QString("NÚÑEZ"), {"8-123-456"}},
        {QString("álvaro"), {"E-8-999"}},  // inactive customers too
        {QString("e-8"), {"E-8-999"}},     // the identification, in other letter case
        {QString("8-"), {"8-123-456", "E-8-999"}},
        {QString("panamá s"), {"155-1-2024"}},
        {QString("2024"), {"155-1-2024"}},
        {QString("%"), {}},
        {QString("_"), {}},
        {QString("zz"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<none>").toStdString());
        EXPECT_EQ(ids(run(Database().obtenerClientesPorCampo(c.text))), c.found);
        // The page read finds the same customers, counted.
        const PagedResult<ClienteModel> pagina = run(Database().obtenerPaginaClientes(c.text, 0));
        // Page 0 holds all the matches here, so its items and its total must agree with the
        // unpaged search.
        EXPECT_EQ(ids(pagina.items), c.found);
        EXPECT_EQ(pagina.total, int64_t(c.found.size()));
    }
    EXPECT_EQ(ids(all()), everyone);
    const auto jose = storedById("8-123-456");
    EXPECT_EQ(run(Database().obtenerClientePorId(*jose.id))->nombre, "José Núñez");
}

TEST_F(DatabaseClientesTest, AFileWithoutTheSearchIndexGetsItAtOpeningAndItFollowsTheWrites) {
    run(Database().agregarClientesLista(
        {cliente("8-123-456", "José Núñez"), cliente("E-8-999", "Ana Ríos")}));
    // Reset before the tables are dropped, so that the next Database call opens the file anew and
    // has to rebuild the index.
    Database::resetForTesting();
    // As a version without the customers' index left the file.
    rawExec(R"(DROP TABLE "ClienteModel_texto"; DROP TABLE "ClienteModel_texto_terminos")");
    // This first search already depends on an index rebuilt from existing rows. Its text has three
    // characters and the next one has two, so short texts are covered as well.
    EXPECT_EQ(ids(run(Database().obtenerClientesPorCampo(QString("NÚÑ")))),
              std::vector<QString>{"8-123-456"});
    EXPECT_EQ(ids(run(Database().obtenerClientesPorCampo(QString("e-")))), std::vector<QString>{"E-8-999"});

    ClienteModel ana = storedById("E-8-999");
    ana.nombre = "Ana Pérez";
    run(Database().actualizarClienteConfirmado(ana));
    settle();
    // An update must take the old words out of the index as well as add the new ones: "ríos" stops
    // matching and "pé" starts to.
    EXPECT_TRUE(ids(run(Database().obtenerClientesPorCampo(QString("ríos")))).empty());
    EXPECT_EQ(ids(run(Database().obtenerClientesPorCampo(QString("pé")))), std::vector<QString>{"E-8-999"});
    run(Database().borrarCliente(*ana.id));
    settle();
    EXPECT_TRUE(ids(run(Database().obtenerClientesPorCampo(QString("ana")))).empty());
    // Both identifications contain an 8, so a total of 1 shows that the removed customer is no
    // longer counted.
    EXPECT_EQ(run(Database().obtenerPaginaClientes(QString("8"), 0)).total, 1);
}

TEST_F(DatabaseClientesTest, ASecondCustomerWithAHeldIdentificationIsRefused) {
    run(Database().agregarCliente(cliente("8-123-456", "José")));
    // The task is handed over without run(), so that the helper can look at the error it ends
    // with.
    expectUniqueClash(Database().agregarCliente(cliente("8-123-456", "Intruso")));
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(storedById("8-123-456").nombre, "José");
    // Letter case counts in an identification.
    run(Database().agregarCliente(cliente("e-8-1", "minúscula")));
    run(Database().agregarCliente(cliente("E-8-1", "mayúscula")));
    // José plus the two that differ only in letter case.
    EXPECT_EQ(all().size(), 3u);
}

TEST_F(DatabaseClientesTest, AListWithARefusedCustomerStoresNothing) {
    run(Database().agregarCliente(cliente("B", "guardado")));
    // The clash is on the second of three. A comes before it and would remain if the list were not
    // stored as a single unit.
    expectUniqueClash(
        Database().agregarClientesLista({cliente("A"), cliente("B", "repetido"), cliente("C")}));
    EXPECT_EQ(ids(all()), (std::vector<QString>{"B"}));
    EXPECT_EQ(storedById("B").nombre, "guardado");
}

TEST_F(DatabaseClientesTest, InsertsTakeTheSyncFlagFromTheOnlineFlag) {
    ClienteModel offline = cliente("off");
    offline.esSincronizado = true;  // whatever the caller set
    run(Database().agregarCliente(offline));
    // From here inserts are stored as sent, although the customer below says otherwise; the list
    // inserts follow the same rule.
    isDeviceConnected().set(true);
    ClienteModel online = cliente("on");
    online.esSincronizado = false;
    run(Database().agregarCliente(online));
    run(Database().agregarClientesLista({cliente("lista-on")}));
    isDeviceConnected().set(false);
    run(Database().agregarClientesLista({cliente("lista-off")}));

    EXPECT_TRUE(storedById("on").esSincronizado);
    EXPECT_TRUE(storedById("lista-on").esSincronizado);
    EXPECT_EQ(ids(run(Database().obtenerClientesNoSincronizados())),
              (std::vector<QString>{"off", "lista-off"}));
}

TEST_F(DatabaseClientesTest, UpdateReplacesOrInsertsOnceCommitted) {
    run(Database().agregarCliente(cliente("A", "Ana")));
    ClienteModel ana = storedById("A");
    ana.nombre = "Ana María";
    run(Database().actualizarClienteConfirmado(ana));
    ClienteModel nuevo = cliente("N", "Nuevo");
    // An id this large does not fit in 32 bits, so the lookup below also checks that ids keep
    // their full width.
    nuevo.id = 1709640000000000;  // not stored: inserted
    run(Database().actualizarClienteConfirmado(nuevo));
    EXPECT_EQ(storedById("A").nombre, "Ana María");
    EXPECT_EQ(run(Database().obtenerClientePorId(1709640000000000))->nombre, "Nuevo");
    EXPECT_EQ(all().size(), 2u);
}

TEST_F(DatabaseClientesTest, ARefusedUpdateReachesTheCallerAndLeavesTheCustomerAsItWas) {
    run(Database().agregarClientesLista({cliente("A", "Ana"), cliente("B", "Beto")}));
    ClienteModel beto = storedById("B");
    // Ana already holds this identification. The name is changed too, to show that no part of a
    // refused update is stored.
    beto.identificacion = "A";
    beto.nombre = "Beto con otra identificación";
    // Caught by hand instead of with EXPECT_THROW, because the error itself is examined: it has to
    // name the column that clashed.
    try {
        run(Database().actualizarClienteConfirmado(beto));
        ADD_FAILURE() << "the update was not refused";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.uniqueColumn(), "identificacion");
    }
    EXPECT_EQ(storedById("B").nombre, "Beto");
    EXPECT_EQ(storedById("A").nombre, "Ana");
}

TEST_F(DatabaseClientesTest, EditingACustomerThatWasNeverSentKeepsItUnsent) {
    run(Database().agregarCliente(cliente("nunca-enviado")));  // offline: unsent
    isDeviceConnected().set(true);
    run(Database().agregarCliente(cliente("enviado")));

    // The customer form stores an edit with the flag set.
    for (const QString& id : {QString("nunca-enviado"), QString("enviado")}) {
        ClienteModel edit = storedById(id);
        edit.nombre = "editado";
        // In the default mode a set flag does not turn an unsent customer into a sent one; it
        // stays set only where the stored record already had it. Otherwise an edit made before the
        // first send would drop the customer from obtenerClientesNoSincronizados.
        edit.esSincronizado = true;
        run(Database().actualizarClienteConfirmado(edit));
    }
    settle();
    EXPECT_FALSE(storedById("nunca-enviado").esSincronizado);
    EXPECT_EQ(storedById("nunca-enviado").nombre, "editado");
    EXPECT_TRUE(storedById("enviado").esSincronizado);

    // The synchroniser records the outcome of a send as it is.
    ClienteModel sent = storedById("nunca-enviado");
    sent.esSincronizado = true;
    // With asGiven the caller's flag is stored unchanged, which is how a customer leaves the
    // unsent list.
    run(Database().actualizarClienteConfirmado(sent, SyncFlag::asGiven));
    settle();
    EXPECT_TRUE(run(Database().obtenerClientesNoSincronizados()).empty());
}

TEST_F(DatabaseClientesTest, RemovingACustomer) {
    run(Database().agregarClientesLista({cliente("A"), cliente("B")}));
    run(Database().borrarCliente(*storedById("A").id));
    // Removing an unknown id completes without an error.
    run(Database().borrarCliente(987654));  // no such customer: nothing changes
    settle();
    EXPECT_EQ(ids(all()), std::vector<QString>{"B"});
}

}  // namespace database_clientes_test
