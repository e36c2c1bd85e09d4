/*
 * Drives the customer form as a user would, against a local database and a simulated backend. A
 * save checks the fields, refuses an identification that another customer has, stores the record
 * and returns to "/customer"; a new customer is then sent in the background, which the tests wait
 * for separately. To edit, clienteSeleccionado is set before the route to the form is pushed.
 * Location and country come from backend look-ups, so tests that choose from them wait for
 * lookupsDone() first.
 */
#include <QCompleter>
#include <QScrollArea>

#include "pages/components/select.h"
#include "pages/customer/customer_page_fixture.h"
#include "utils/loop_pause.h"

namespace customer_form_test {

using namespace customer_test;

class CustomerFormTest : public CustomerPageTest {
  protected:
    // Goes through the list's "agregar" button and waits until the form exists. A failed ASSERT in
    // here leaves only this helper, not the test that called it.
    void openNew() {
        openAt("/customer");
        ASSERT_TRUE(listSettled());
        press(page(), "agregar");
        ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    }
    // Fills the fields that the default receiver kind requires. The check digit is left out
    // because that kind does not need it, and "jose" is accepted since only an empty address is
    // refused.
    void fillValid(const QString& identificacion = "8-123-456") {
        type("identificacion", identificacion);
        type("nombre", "José Núñez");
        type("telefono", "0222-2222");
        type("correo", "jose");
    }
    void pickReceptor(const QString& label) {
        ASSERT_TRUE(on<Select>(form(), "tipoReceptor")->pickLabel(label));
    }
    // Reads the database on each call, so callers see what is stored now and not a kept copy.
    // Gives nullopt when nobody has the identification, so use -> on the result only where the
    // customer is known to exist.
    std::optional<ClienteModel> storedBy(const QString& identificacion) {
        for (const ClienteModel& c : run(Database().obtenerClientes()))
            if (c.identificacion == identificacion) return c;
        return std::nullopt;
    }
    // An empty result means that no error shows under the field, whether its label is missing or
    // just hidden. A misspelt field name therefore also reads as "no error".
    QString errorUnder(const char* field) const {
        QLabel* l = form()->findChild<QLabel*>(QString("error_") + field);
        return l && l->isVisibleTo(form()) ? l->text() : QString();
    }
};

TEST_F(CustomerFormTest, ANewCustomerIsStoredWithTheDefaultsAndSentAtOnce) {
    openNew();
    ASSERT_TRUE(lookupsDone());
    fillValid();
    press(form(), "guardar");
    // Returning to the list tells that the save went through; the request, the synced flag and the
    // refreshed list follow later, each with a wait of its own.
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    std::optional<ClienteModel> stored = storedBy("8-123-456");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->tipoReceptor, "02");
    EXPECT_EQ(stored->tipoContribuyente, QString(""));
    EXPECT_EQ(stored->estado, "ACT");
    EXPECT_EQ(stored->correo, QString("jose"));  // no check of the address's form
    ASSERT_TRUE(spinUntil([&] { return sim.requestsTo(endpoint::kRegistroCliente).size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return storedBy("8-123-456")->esSincronizado; }));
    ASSERT_TRUE(spinUntil([&] { return column(0).contains("8-123-456"); }));
}

TEST_F(CustomerFormTest, ARefusedSendLeavesTheNewCustomerUnsent) {
    // Scripted before the form is saved, because the send starts right after the save.
    sim.script(endpoint::kRegistroCliente, Behaviour::errorStatus(500, {{"message", "caído"}}));
    openNew();
    fillValid();
    press(form(), "guardar");
    ASSERT_TRUE(spinUntil([&] { return sim.requestsTo(endpoint::kRegistroCliente).size() >= 1; }));
    // The order of these two waits matters: the counter is also zero before the send begins, so
    // waiting for it alone could end too early.
    ASSERT_TRUE(spinUntil([] { return clienteController().enviosEnCurso.value() == 0; }));
    ASSERT_TRUE(storedBy("8-123-456"));
    EXPECT_FALSE(storedBy("8-123-456")->esSincronizado);
}

TEST_F(CustomerFormTest, ADuplicateIdentificationKeepsTheFormOpenAndSendsNothing) {
    store({cliente("Ya estaba", "8-123-456")});
    openNew();
    fillValid("8-123-456");
    press(form(), "guardar");
    ASSERT_TRUE(waitSnack("Ya existe un cliente con la identificación 8-123-456."));
    EXPECT_EQ(router->location(), "/customer/form");
    // The refusal ended the save: nothing is being sent.
    EXPECT_EQ(clienteController().enviosEnCurso.value(), 0);
    EXPECT_TRUE(sim.requestsTo(endpoint::kRegistroCliente).isEmpty());
    // The old name is still there, so the refused save did not overwrite the customer who holds
    // the identification.
    EXPECT_EQ(storedBy("8-123-456")->nombre, "Ya estaba");
}

TEST_F(CustomerFormTest, AnEditKeepsANeverSentCustomerUnsentAndSendsNothing) {
    // Being offline keeps both customers unsent. The connection is back before the edit, so the
    // missing request at the end cannot be put down to being offline.
    isDeviceConnected().set(false);
    store({cliente("Sin enviar", "8-1-1"), cliente("Otro", "8-2-2")});  // stored offline: unsent
    isDeviceConnected().set(true);
    ASSERT_FALSE(storedBy("8-1-1")->esSincronizado);
    // The form takes the customer to edit from this selection, so it has to be set before the
    // form's route is pushed.
    clienteController().clienteSeleccionado.set(storedBy("8-1-1"));
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    router->push("/customer/form");
    ASSERT_TRUE(form());
    EXPECT_EQ(on<QLineEdit>(form(), "nombre")->text(), "Sin enviar");

    // Taking another customer's identification is refused too.
    type("identificacion", "8-2-2");
    // The duplicate check looks at other customers only: 8-2-2 is refused, while going back to the
    // customer's own 8-1-1 is accepted.
    press(form(), "guardar");
    ASSERT_TRUE(waitSnack("Ya existe un cliente con la identificación 8-2-2."));
    type("identificacion", "8-1-1");
    type("nombre", "Editado");
    press(form(), "guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    // Brings pending writes to an end, so that the checks below read the edited row.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_EQ(storedBy("8-1-1")->nombre, "Editado");
    EXPECT_FALSE(storedBy("8-1-1")->esSincronizado);
    // The same id as the selected customer means that the edit updated the row and did not add a
    // second one.
    EXPECT_EQ(storedBy("8-1-1")->id, clienteController().clienteSeleccionado.value()->id);
    EXPECT_TRUE(sim.requestsTo(endpoint::kRegistroCliente).isEmpty());
}

TEST_F(CustomerFormTest, AStoredCheckDigitOfThreeCharactersOpensWholeAndIsSavedBackUnchanged) {
    ClienteModel c = cliente("Tres dígitos", "8-3-3");
    // One character more than the form accepts for a Contribuyente; a length limit on the input
    // would cut it to "12" and the save would then lose a digit.
    c.dv = "123";
    store({c});
    clienteController().clienteSeleccionado.set(storedBy("8-3-3"));
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    router->push("/customer/form");
    ASSERT_TRUE(form());
    EXPECT_EQ(on<QLineEdit>(form(), "dv")->text(), "123");
    // Only the name is touched, so the check digit has to come back from the form just as it was
    // loaded.
    type("nombre", "Editado");
    press(form(), "guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_EQ(storedBy("8-3-3")->nombre, "Editado");
    EXPECT_EQ(storedBy("8-3-3")->dv, QString("123"));
}

TEST_F(CustomerFormTest, FieldRules) {
    openNew();
    // Saving the untouched form puts up the errors of all its required fields together, not just
    // the first.
    press(form(), "guardar");
    EXPECT_EQ(errorUnder("identificacion"), "Identificación es requerido");
    EXPECT_EQ(errorUnder("nombre"), "Razon Social/Nombre es requerido");
    EXPECT_EQ(errorUnder("telefono"), "El teléfono es requerido");
    EXPECT_EQ(errorUnder("correo"), "Correo is requirido");
    EXPECT_EQ(errorUnder("dv"), "");  // receiver kind "02": not checked

    // Three or four digits, a hyphen, then exactly four digits. The whole text has to match:
    // 022-22222 fails for one digit too many, and a space does not pass for the hyphen.
    const struct {
        const char* phone;
        bool ok;
    } phones[] = {{"022-2222", true},  {"0222-2222", true},  {"22-2222", false},
                  {"02222222", false}, {"022-22222", false}, {"022 2222", false}};
    for (const auto& p : phones) {
        // Identification and name stay empty, so each press is refused and the form remains open
        // for the next number, even after a valid one.
        type("telefono", p.phone);
        press(form(), "guardar");
        EXPECT_EQ(errorUnder("telefono"), p.ok ? "" : "Formato inválido. Usa ###-#### o ####-####")
            << p.phone;
    }

    // This kind switches the check digit on, and with it the rule: empty and "7" get different
    // messages, while "07" passes.
    pickReceptor("Contribuyente");
    EXPECT_TRUE(on<QLineEdit>(form(), "dv")->isEnabled());
    const struct {
        const char* dv;
        const char* error;
    } dvs[] = {
        {"", "El dígito verificador es requerido"}, {"7", "Debe tener exactamente 2 caracteres"}, {"07", ""}};
    for (const auto& d : dvs) {
        type("dv", d.dv);
        press(form(), "guardar");
        EXPECT_EQ(errorUnder("dv"), d.error) << d.dv;
    }
    pickReceptor("Consumidor Final");
    EXPECT_FALSE(on<QLineEdit>(form(), "dv")->isEnabled());
    // Accepts either way of hiding: the field itself hidden, or a container around it.
    EXPECT_TRUE(on<QWidget>(form(), "ubicacion")->isHidden() ||
                !on<QWidget>(form(), "ubicacion")->isVisibleTo(form()));
    // None of the saves above passed the checks, so not one customer may have been stored.
    EXPECT_EQ(run(Database().obtenerClientes()).size(), 0u);
}

TEST_F(CustomerFormTest, LookupsFillTheLocationAndCountryOfATaxpayer) {
    openNew();
    ASSERT_TRUE(lookupsDone());
    // Options read "name / code", and that whole text is what picks one.
    EXPECT_TRUE(form()->paisOpciones().contains("PANAMÁ / PA"));
    EXPECT_TRUE(form()->ubicacionOpciones().contains("PANAMÁ-PANAMÁ-BELLA VISTA / 8-8-7"));
    fillValid();
    pickReceptor("Gobierno");
    type("dv", "07");
    press(form(), "guardar");
    // With both choices missing, the country is asked for first; the location's message comes only
    // once a country is chosen.
    ASSERT_TRUE(waitSnack("Debes seleccionar o escribir una pais"));
    ASSERT_TRUE(form()->elegirPais("PANAMÁ / PA"));
    // The field shows the name alone, while the code after the slash, PA, is what ends up in the
    // record.
    EXPECT_EQ(on<QLineEdit>(form(), "pais")->text(), "PANAMÁ");
    press(form(), "guardar");
    ASSERT_TRUE(waitSnack("Debes seleccionar o escribir una ubicación"));
    // Chosen from the completion list, as a user would.
    emit form()->ubicacionCompleter()->activated(QString("PANAMÁ-PANAMÁ-BELLA VISTA / 8-8-7"));
    press(form(), "guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    const std::optional<ClienteModel> stored = storedBy("8-123-456");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->tipoReceptor, "03");
    EXPECT_EQ(stored->pais, QString("PA"));
    // The location is stored twice over: as the whole option text, unlike the country, and as the
    // numeric id of the matching row.
    EXPECT_EQ(stored->ubicacionSecuencial, QString("PANAMÁ-PANAMÁ-BELLA VISTA / 8-8-7"));
    EXPECT_EQ(stored->idUbicacionGeografica, 1);
    EXPECT_EQ(stored->dv, QString("07"));
}

// A taxpayer's form shows its location and country too: at 1280x720 and at 800x600 every field keeps
// the height it needs and the form scrolls to "Guardar cambios".
TEST_F(CustomerFormTest, ATaxpayersFormKeepsEveryFieldWholeAndScrolls) {
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        openNew();
        router->resize(size);
        ASSERT_TRUE(lookupsDone());
        // This kind adds location and country to the form, which makes it taller and the room for
        // each field tighter.
        pickReceptor("Contribuyente");
        kestrova::test::settle();
        for (const char* name : {"identificacion", "nombre", "dv", "ubicacion", "pais"}) {
            auto* field = on<QLineEdit>(form(), name);
            ASSERT_TRUE(field) << name;
            EXPECT_TRUE(field->isVisibleTo(form())) << name;
            // A layout short of room may squeeze a field below the least height it asks for, which
            // would cut its text.
            EXPECT_GE(field->height(), field->minimumSizeHint().height()) << name << " crushed";
        }
        auto* scroll = form()->findChild<QScrollArea*>("customerFormScroll");
        ASSERT_TRUE(scroll);
        QWidget* guardar = form()->findChild<QPushButton*>("guardar");
        scroll->ensureWidgetVisible(guardar);
        kestrova::test::settle();
        // visibleRegion leaves out what the scroll area clips, so equal sizes mean that the button
        // is in view as a whole.
        EXPECT_EQ(guardar->visibleRegion().boundingRect().size(), guardar->size());
    }
}

TEST_F(CustomerFormTest, FailedLookupsGiveEmptyListsOrThePlaceholders) {
    // A status of 500 gives no option at all.
    sim.script(endpoint::kUbicaciones, Behaviour::errorStatus(500, {{"message", "caído"}}));
    sim.script(endpoint::kPaises, Behaviour::errorStatus(500, {{"message", "caído"}}));
    openNew();
    ASSERT_TRUE(lookupsDone());
    EXPECT_TRUE(form()->ubicacionOpciones().isEmpty());
    EXPECT_TRUE(form()->paisOpciones().isEmpty());
    // Drops the first page, so that the next openNew builds a new form that looks everything up
    // again.
    router.reset();

    // No answer within the look-up time: the two placeholder entries of each table.
    BackendTimeouts::current().lookup = std::chrono::milliseconds(150);
    // A hanging endpoint gives no answer at all, so only the 150 ms limit set above ends the
    // look-up.
    sim.script(endpoint::kUbicaciones, Behaviour::hang());
    sim.script(endpoint::kPaises, Behaviour::hang());
    openNew();
    // Has to come right after opening, while the look-up is still waiting for its time limit.
    EXPECT_TRUE(form()->paisesCargando());
    ASSERT_TRUE(lookupsDone());
    EXPECT_EQ(form()->paisOpciones(), (QStringList{"Error / ER", "Error / ER"}));
    EXPECT_EQ(form()->ubicacionOpciones(), (QStringList{"Error / 001", "Error / 002"}));
    fillValid();
    pickReceptor("Contribuyente");
    type("dv", "07");
    // The placeholders can be chosen like real entries, so a taxpayer can still be saved while the
    // backend is silent.
    ASSERT_TRUE(form()->elegirPais("Error / ER"));
    ASSERT_TRUE(form()->elegirUbicacion("Error / 001"));
    press(form(), "guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    EXPECT_EQ(storedBy("8-123-456")->pais, QString("ER"));
    // A placeholder location keeps its text but has no row behind it, so the id stays unset; the
    // country still yields its code, ER.
    EXPECT_EQ(storedBy("8-123-456")->idUbicacionGeografica, std::nullopt);
    EXPECT_EQ(storedBy("8-123-456")->ubicacionSecuencial, QString("Error / 001"));
}

TEST_F(CustomerFormTest, AnUnknownStoredReceiverKindIsKept) {
    // "XX" matches none of the receiver kinds the form offers.
    ClienteModel raro = cliente("Raro", "8-9-9", "XX");
    store({raro});
    clienteController().clienteSeleccionado.set(storedBy("8-9-9"));
    openAt("/customer");
    router->push("/customer/form");
    // The Select holds on to a code it does not offer, so the save can write "XX" back rather than
    // fall to the default "02".
    EXPECT_FALSE(on<Select>(form(), "tipoReceptor")->valueOffered());
    press(form(), "guardar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    EXPECT_EQ(storedBy("8-9-9")->tipoReceptor, "XX");
}

}  // namespace customer_form_test
