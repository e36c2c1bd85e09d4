/*
 * Drives the store page with an enrolment that records its calls in place of the real one, and
 * compares the form with what the database holds. A typical test seeds a store, opens the page,
 * types into fields found by name, presses a button, waits for a toast or for `closed`, and reads
 * the record back. The store has to be seeded before the page opens, because the form takes its
 * first fill from it. The enrolment function is set on Store for all its pages, so the fixture
 * installs it before each test and removes it afterwards.
 */
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "controller/store_enrolment_stand_in.h"
#include "controller/store_print_fields.h"
#include "helper/master_key.h"
#include "pages/admin_page_fixture.h"
#include "pages/components/toast.h"
#include "pages/store/store_page.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

namespace store_page_test {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace store_enrolment_stand_in;

class StorePageTest : public AdminPageFixture {
  protected:
    void SetUp() override {
        AdminPageFixture::SetUp();
        resetEnrolmentStandIn();
        Store::setEnrolment(&recordingEnrolment);
    }
    // The empty function gives Store its own enrolment back, so the recording one doesn't reach
    // tests of other fixtures.
    void TearDown() override {
        Store::setEnrolment({});
        AdminPageFixture::TearDown();
    }

    // Seeds a store with values the form doesn't edit, such as the location, the key and the
    // printer, so that a save which drops them shows up. The record goes straight to the database,
    // hence the refresh and settle() before a page is opened on it. Returns the record as written,
    // for comparison later.
    static TiendaModel storedStore(const QString& secuencial = "0001-001-5") {
        TiendaModel t = miTienda(secuencial);
        t.digitoVerificador = "45";
        t.ubicacion = "PANAMÁ / 8-8-1";
        t.subscriptionKey = "clave-api";
        t.vimpresora = "EPSON TM";
        run(Database().agregarTienda(t));
        tiendaController().tienda.refresh();
        settle();
        return t;
    }
    // Needs a stored record, since it dereferences the optional unchecked. A test that expects no
    // store asks Database().obtenerTienda() itself.
    static TiendaModel stored() { return *run(Database().obtenerTienda()); }

    // A store page once its form shows.
    static std::unique_ptr<Store> openPage() {
        // The form is hidden until the page is ready, so visibility is awaited first; settle()
        // then lets pending work finish before a test types.
        auto page = std::make_unique<Store>();
        page->show();
        EXPECT_TRUE(spinUntil(
            [&] { return page->findChild<QLineEdit*>("identificacion")->isVisibleTo(page.get()); }));
        settle();
        return page;
    }
    static QLineEdit* field(QWidget* page, const char* name) { return probe::named<QLineEdit>(page, name); }
    // Replaces the field's text with key presses, so input limits apply as they do for a user. An
    // empty `text` just clears the field, which is how a test removes a stored value.
    static void type(QWidget* page, const char* name, const QString& text) {
        QLineEdit* e = field(page, name);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        probe::typeText(e, text);
    }
    // The button is a toggle: pressed while the section is open, it would close it. Checking its
    // state first lets a test call this at any time.
    static void openPrintSettings(QWidget* page) {
        auto* item = probe::named<QToolButton>(page, "impresion");
        if (!item->isChecked()) probe::click(item);
    }
};

TEST_F(StorePageTest, TheFiscalFieldsAreReadOnlyForUserAndAdminAndForNobodyOnceUsersExist) {
    struct Case {
        const char* signedInAs;
        bool usersExist;
        bool editable;
    };
    // A null name means that nobody is signed in. With no users at all the fiscal fields are open,
    // so that a new installation can be set up; once a user exists, only "Super Admin" may edit
    // them.
    const std::vector<Case> cases{
        {nullptr, false, true}, {nullptr, true, false},      {"User", true, false},
        {"Admin", true, false}, {"Super Admin", true, true},
    };
    int64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signedInAs ? c.signedInAs : "nobody");
        if (c.usersExist) {
            // Each user gets a new id and name. In the case with users but no session, an "Admin"
            // is registered and left signed out.
            ++id;
            const UsuarioModel u =
                registrar(id, "Persona" + QString::number(id), c.signedInAs ? c.signedInAs : "Admin");
            if (c.signedInAs) signIn(u);
        }
        auto page = openPage();
        for (const char* name : {"identificacion", "tienda", "punto", "secuencia"})
            EXPECT_EQ(field(page.get(), name)->isReadOnly(), !c.editable) << name;
        // A combo box has no read-only state, so being enabled is what counts here.
        EXPECT_EQ(probe::named<QComboBox>(page.get(), "tipoContribuyente")->isEnabled(), c.editable);
        // The password and the print settings are for everyone.
        for (const char* name : {"password", "ancho", "letra", "margen"})
            EXPECT_FALSE(field(page.get(), name)->isReadOnly()) << name;
        for (const char* name : {"digitoVerificador", "razonSocial", "correo", "telefono"})
            EXPECT_TRUE(field(page.get(), name)->isReadOnly()) << name;
        authController().setSesion(std::nullopt);
        settle();
        // The fixture is taken down and set up by hand, so each case starts without the users of
        // the one before. GoogleTest's own TearDown() after the body then matches the last SetUp()
        // here.
        TearDown();
        SetUp();
    }
}

TEST_F(StorePageTest, AFirstSaveStoresTheSequenceAsTypedSealsThePasswordAndStartsTheEnrolment) {
    auto page = openPage();
    for (const char* name : {"identificacion", "password", "tienda", "punto", "secuencia"})
        EXPECT_TRUE(field(page.get(), name)->text().isEmpty()) << name;
    type(page.get(), "identificacion", "155-1-2024");
    type(page.get(), "tienda", "0001");
    type(page.get(), "punto", "001");
    type(page.get(), "secuencia", "1");
    // Pressed without a password: the message appears and no store is written, although the other
    // fields are filled.
    probe::click(probe::button(page.get(), "Guardar"));
    EXPECT_TRUE(probe::showsText(page.get(), "Contraseña requerida para sincronizar"));
    EXPECT_FALSE(run(Database().obtenerTienda()));

    // The blanks around the password have to be gone both in the enrolment call and in the stored
    // record.
    type(page.get(), "password", "  admin-web ");
    probe::click(probe::button(page.get(), "Guardar"));
    // The close and the enrolment call are awaited together, because the page doesn't wait for the
    // enrolment before it closes.
    SPIN_UNTIL(closed == 1 && !enrolmentCalls().empty());
    EXPECT_TRUE(probe::toast(page.get(), "Tienda guardada exitosamente"));
    EXPECT_EQ(enrolmentCalls().front(), (EnrolmentCall{"155-1-2024", "0001", "001", "admin-web"}));

    const TiendaModel t = stored();
    EXPECT_EQ(t.identificacion, "155-1-2024");
    EXPECT_TRUE(t.coordenadas.isEmpty());
    EXPECT_TRUE(t.ubicacion.isEmpty());
    EXPECT_FALSE(t.vimpresora);
    EXPECT_EQ(t.passwordAdmin, "admin-web");
    // True if any of the three optionals holds a value, even 0, so this demands that all of them
    // are unset.
    EXPECT_FALSE(t.anchoPapelMm || t.tamanoLetraBase || t.margenIzqMm);
    // The enrolment stand-in added a part; the page itself stored the sequence as typed.
    EXPECT_TRUE(t.secuencial.startsWith("0001-001-1"));
    // Reads the record below Database(), which returned the password in clear above. Here it has
    // to be sealed, with no trace of the typed text.
    const TiendaModel atRest = *onStorageNow([&](DbHandle& h) { return tiendaModels(h).get(t.id); });
    EXPECT_TRUE(MasterKey::isSealed(*atRest.passwordAdmin));
    EXPECT_FALSE(atRest.passwordAdmin->contains("admin-web"));
}

TEST_F(StorePageTest, PrintSettingsAreValidatedStoredAndShownAgain) {
    storedStore();
    auto page = openPage();
    // The section starts closed. A refused print setting has to open it, or the message would stay
    // out of sight.
    EXPECT_FALSE(probe::named<QWidget>(page.get(), "impresionContenido")->isVisibleTo(page.get()));
    type(page.get(), "ancho", "250");
    probe::click(probe::button(page.get(), "Guardar"));
    EXPECT_TRUE(probe::showsText(page.get(), "Debe estar entre 20 y 200"));
    EXPECT_TRUE(probe::named<QWidget>(page.get(), "impresionContenido")->isVisibleTo(page.get()));
    EXPECT_EQ(closed, 0);

    // The margin field takes two digits, a "." or "," and one more digit, nothing else.
    for (const auto& [typed, held] :
         std::vector<std::pair<QString, QString>>{{"123", "12"}, {"1.25", "1.2"}, {"2,5", "2,5"}}) {
        // "123" stops at "12" because a third digit needs a separator before it, and "1.25" loses
        // its second decimal. The last entry, "2,5", stays in the field and is what the save below
        // stores as 2.5.
        type(page.get(), "margen", typed);
        EXPECT_EQ(field(page.get(), "margen")->text(), held) << typed.toStdString();
    }
    type(page.get(), "ancho", "");
    type(page.get(), "letra", "8");
    probe::click(probe::button(page.get(), "Guardar"));
    SPIN_UNTIL(closed == 1);
    EXPECT_TRUE(probe::toast(page.get(), "Tienda actualizada exitosamente"));
    const TiendaModel t = stored();
    // A cleared width is stored as no value rather than as 0.
    EXPECT_FALSE(t.anchoPapelMm);
    EXPECT_EQ(t.tamanoLetraBase, 8.0);
    EXPECT_EQ(t.margenIzqMm, 2.5);

    auto again = openPage();
    openPrintSettings(again.get());
    // The margin was typed with a comma but is shown from the stored number, hence the point. In
    // the same way 8.0 reads "8", without decimals.
    EXPECT_EQ(field(again.get(), "margen")->text(), "2.5");
    EXPECT_EQ(field(again.get(), "letra")->text(), "8");
    EXPECT_EQ(field(again.get(), "ancho")->text(), "");
}

TEST_F(StorePageTest, PrintFieldRoutines) {
    using namespace store_print;
    // The validators return the message to show, or an empty text if the value will do. A blank
    // field passes, since these settings are optional.
    EXPECT_EQ(validarAncho(" "), "");
    EXPECT_EQ(validarAncho("x"), "Debe ser un número");
    EXPECT_EQ(validarAncho("19"), "Debe estar entre 20 y 200");
    // The limits themselves are allowed: 200 passes, while 19, one below the minimum, is refused.
    EXPECT_EQ(validarAncho("200"), "");
    EXPECT_EQ(validarLetra("16"), "Debe estar entre 3 y 15");
    // The comma counts as a decimal point, so this is 15.5, half above the limit.
    EXPECT_EQ(validarMargen("15,5"), "Debe estar entre 0 y 15");
    EXPECT_EQ(parseMargen(" 2,5 "), 2.5);
    // Unlike the validator, this one doesn't refuse: 99 is brought down to the maximum, 15.
    EXPECT_EQ(margenIzqGuardar("99"), 15.0);
    EXPECT_EQ(fmtMargen(3.0), "3");
    EXPECT_EQ(fmtMargen(2.5), "2.5");
    EXPECT_EQ(fmtMargen(std::nullopt), "");
    // One bad value among the three is enough, and 16 is above the limit of 15. Three blanks are
    // no error.
    EXPECT_TRUE(impresionConError("", "", "16"));
    EXPECT_FALSE(impresionConError("", "", ""));
}

TEST_F(StorePageTest, ALaterSaveKeepsWhatThePageDoesNotEditAndTheStoredPassword) {
    const TiendaModel original = storedStore();
    auto page = openPage();
    EXPECT_TRUE(field(page.get(), "password")->text().isEmpty());  // a stored password is never shown
    EXPECT_EQ(field(page.get(), "tienda")->text(), "0001");
    EXPECT_EQ(field(page.get(), "secuencia")->text(), "5");
    EXPECT_EQ(probe::named<QComboBox>(page.get(), "tipoContribuyente")->currentText(), "Natural");
    probe::choose(probe::named<QComboBox>(page.get(), "tipoContribuyente"), "Jurídico");
    probe::click(probe::button(page.get(), "Guardar"));
    SPIN_UNTIL(closed == 1);
    const TiendaModel t = stored();
    EXPECT_EQ(t.id, original.id);
    // The combo box shows a word and the store keeps a code: "Jurídico" is stored as "2".
    EXPECT_EQ(t.tipoContribuyente, "2");
    EXPECT_EQ(t.coordenadas, original.coordenadas);
    EXPECT_EQ(t.ubicacion, original.ubicacion);
    EXPECT_EQ(t.subscriptionKey, original.subscriptionKey);
    EXPECT_EQ(t.vimpresora, original.vimpresora);
    // The password field was left empty, which has to keep the stored password rather than
    // overwrite it with a blank.
    EXPECT_EQ(t.passwordAdmin, "admin-web");
    EXPECT_TRUE(enrolmentCalls().empty());  // only a first save enrols
}

TEST_F(StorePageTest, AStaleSaveKeepsTheNewerSequence) {
    storedStore("0001-001-5");
    auto page = openPage();
    // A document is issued while the page is open.
    run(Database().actualizarSecuencial());
    openPrintSettings(page.get());
    type(page.get(), "ancho", "80");
    probe::click(probe::button(page.get(), "Guardar"));
    SPIN_UNTIL(closed == 1);
    // The page was opened at 5 and the database has since moved to 6. The sequence wasn't edited,
    // so the save takes the newer number and changes only the width; writing the 5 back would
    // issue a number twice.
    EXPECT_EQ(stored().secuencial, "0001-001-6");
    EXPECT_EQ(stored().anchoPapelMm, 80.0);
}

TEST_F(StorePageTest, ASequenceBelowAUsedNumberIsRefused) {
    storedStore("0001-001-42");
    auto page = openPage();
    // One below the stored 42, the nearest value that has to be refused.
    type(page.get(), "secuencia", "41");
    probe::click(probe::button(page.get(), "Guardar"));
    const QString message = "La secuencia no puede ser menor que 42: los números anteriores ya se usaron.";
    SPIN_UNTIL(probe::toast(page.get(), "Secuencia no válida", message));
    EXPECT_TRUE(probe::showsText(page.get(), message));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(stored().secuencial, "0001-001-42");

    // Joined to the other parts, this text would give "0001-001-5-1", a sequence of four parts, so
    // only a plain number is accepted.
    type(page.get(), "secuencia", "5-1");
    probe::click(probe::button(page.get(), "Guardar"));
    EXPECT_TRUE(probe::showsText(page.get(), "Debe ser un número"));
    EXPECT_EQ(stored().secuencial, "0001-001-42");

    // Moving on, or to another point of issue, is allowed.
    type(page.get(), "secuencia", "50");
    probe::click(probe::button(page.get(), "Guardar"));
    SPIN_UNTIL(closed == 1);
    // Skipping ahead from 42 to 50 is stored as typed, because no number is used twice that way.
    EXPECT_EQ(stored().secuencial, "0001-001-50");
}

TEST_F(StorePageTest, ARestrictedProfileSavesTheFiscalDataAsStored) {
    storedStore("0001-001-5");
    UsuarioModel jefe = registrar(1, "Jefe", "Super Admin");
    signIn(jefe);
    auto page = openPage();
    // Typed while the profile still allows it, so the form really holds changed fiscal data when
    // the save comes.
    type(page.get(), "identificacion", "8-888-888");
    type(page.get(), "secuencia", "900");
    // Demoted after the page was drawn: the save goes by the stored profile.
    jefe.perfil = "Admin";
    // Only the stored user changes. The session isn't renewed, so a save that went by the session
    // would still see "Super Admin".
    onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { usuarioModels(h).put(jefe); }); });
    openPrintSettings(page.get());
    type(page.get(), "letra", "9");
    probe::click(probe::button(page.get(), "Guardar"));
    SPIN_UNTIL(closed == 1);
    const TiendaModel t = stored();
    // The typed tax number and sequence give way to the stored ones. The print setting below is
    // saved all the same, since it is open to every profile.
    EXPECT_EQ(t.identificacion, "155-1-2024");
    EXPECT_EQ(t.secuencial, "0001-001-5");
    EXPECT_EQ(t.tamanoLetraBase, 9.0);
}

TEST_F(StorePageTest, SincronizarTakesTheTypedOrTheStoredPassword) {
    auto page = openPage();
    type(page.get(), "identificacion", "155-1-2024");
    // With no password typed and no store to take one from, the press ends in a message and the
    // enrolment isn't called.
    probe::click(probe::button(page.get(), "Sincronizar"));
    SPIN_UNTIL(probe::toast(page.get(), "Ingresa la contraseña administrador web para sincronizar"));
    EXPECT_TRUE(enrolmentCalls().empty());
    page.reset();

    storedStore();
    page = openPage();
    probe::click(probe::button(page.get(), "Sincronizar"));
    SPIN_UNTIL(probe::toast(page.get(), "Sincronización exitosa"));
    ASSERT_EQ(enrolmentCalls().size(), 1u);
    // The field was empty, so the password comes from the store; branch and point come from the
    // form's "0001" and "001".
    EXPECT_EQ(enrolmentCalls()[0], (EnrolmentCall{"155-1-2024", "0001", "001", "admin-web"}));
    // Refilled from what the enrolment stored; its sequence of four parts leaves the fields as they were.
    EXPECT_EQ(field(page.get(), "razonSocial")->text(), "EMPRESA DE PRUEBA, S.A.");
    EXPECT_EQ(probe::named<QComboBox>(page.get(), "tipoContribuyente")->currentText(), "Jurídico");
    EXPECT_EQ(field(page.get(), "secuencia")->text(), "5");
    // The stored password was used for the call, but it isn't put into the field.
    EXPECT_TRUE(field(page.get(), "password")->text().isEmpty());
    // The shared controller has to carry the new name as well, not only this page's form.
    EXPECT_EQ((*tiendaController().tienda.value())->razonSocial, "EMPRESA DE PRUEBA, S.A.");

    enrolmentAnswer() = "La contraseña de administrador no es correcta.";
    type(page.get(), "password", "otra ");
    probe::click(probe::button(page.get(), "Sincronizar"));
    SPIN_UNTIL(probe::toast(page.get(),
                            "Error en la sincronización: La contraseña de administrador no es correcta."));
    ASSERT_EQ(enrolmentCalls().size(), 2u);
    // A typed password goes before the stored "admin-web", and its trailing blank is removed.
    EXPECT_EQ(enrolmentCalls()[1].password, "otra");
    EXPECT_EQ(closed, 0);
}

// One press tells one outcome: an enrolment that answers "exito" before any store is saved has
// nothing to refill, and says so alone, never after a success.
TEST_F(StorePageTest, SincronizarShowsOneOutcomeForOnePress) {
    auto page = openPage();
    type(page.get(), "identificacion", "155-1-2024");
    type(page.get(), "password", "admin-web");
    probe::click(probe::button(page.get(), "Sincronizar"));
    SPIN_UNTIL(probe::toast(page.get(), "No se encontraron datos actualizados"));
    // Gives a second toast time to appear; without this the list below could be read too early and
    // miss it.
    settle();
    QStringList titles;
    for (Toast* t : Toast::shownOn(page.get())) titles << t->title();
    // Compares the whole list, so one toast too many fails just as a missing one does.
    EXPECT_EQ(titles, QStringList{"No se encontraron datos actualizados"});
    ASSERT_EQ(enrolmentCalls().size(), 1u);

    page.reset();
    storedStore();
    page = openPage();
    probe::click(probe::button(page.get(), "Sincronizar"));
    SPIN_UNTIL(probe::toast(page.get(), "Sincronización exitosa"));
    settle();
    titles.clear();
    for (Toast* t : Toast::shownOn(page.get())) titles << t->title();
    EXPECT_EQ(titles, QStringList{"Sincronización exitosa"});
    // The calls add up over both pages of this test: one press each, two in all.
    EXPECT_EQ(enrolmentCalls().size(), 2u);
}

// The store the enrolment of the fill test hands back as written.
TiendaModel& enrolledStore() {
    // The enrolment is a plain function with no state of its own, so the test hands it the store
    // through this static. It outlives each case, which is why the loop assigns it afresh every
    // time.
    static TiendaModel t;
    return t;
}
// Ignores its four arguments and reports success with whatever enrolledStore() holds when it runs.
QCoro::Task<InscripcionDeEmpresa> enrolmentGivingTheStore(QString, QString, QString, QString) {
    co_return InscripcionDeEmpresa{InscripcionDeEmpresa::Resultado::exito, {}, enrolledStore()};
}

// The first fill and the refill after an enrolment read the record alike: the sequence only when it
// splits into exactly three parts, a layout value only when one is stored; the rest keeps its text.
TEST_F(StorePageTest, TheFirstFillTakesExactlyThreePartsAndTheRefillTheFirstThree) {
    struct Case {
        const char* name;
        QString storedSequence;
        std::optional<double> storedWidth;
        QStringList firstFill;  // tienda, punto, secuencia, ancho
        QString enrolledSequence;
        std::optional<double> enrolledWidth;
        QStringList refill;
    };
    // Typed between the fill and "Sincronizar".
    const QStringList typed{"0002", "002", "7", "60"};
    // In the case of four parts, the first fill leaves every field blank, while the refill takes
    // 0001, 001 and 5 from "0001-001-5-9" and drops the 9. No width comes with it, so the typed 60
    // stays. Two parts, or none, leave all four typed values alone.
    const std::vector<Case> cases{
        {"three parts",
         "0001-001-5",
         80.0,
         {"0001", "001", "5", "80"},
         "0003-003-8",
         90.0,
         {"0003", "003", "8", "90"}},
        {"four parts",
         "0001-001-5-1",
         std::nullopt,
         {"", "", "", ""},
         "0001-001-5-9",
         std::nullopt,
         {"0001", "001", "5", "60"}},
        {"two parts", "0001-001", std::nullopt, {"", "", "", ""}, "0001-001", std::nullopt, typed},
        {"empty", "", std::nullopt, {"", "", "", ""}, "", std::nullopt, typed},
    };
    const char* fields[] = {"tienda", "punto", "secuencia", "ancho"};
    // Reads the fields in the order of the lists in Case, so one comparison covers all four.
    const auto shown = [&](QWidget* page) {
        QStringList texts;
        for (const char* name : fields) texts << field(page, name)->text();
        return texts;
    };
    Store::setEnrolment(&enrolmentGivingTheStore);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // storedStore() takes only a sequence, so the width is added to its result and the record
        // is written again. The controller then needs another refresh before the page opens.
        TiendaModel t = storedStore(c.storedSequence);
        t.anchoPapelMm = c.storedWidth;
        run(Database().agregarTienda(t));
        tiendaController().tienda.refresh();
        settle();
        auto page = openPage();
        EXPECT_EQ(shown(page.get()), c.firstFill);

        openPrintSettings(page.get());
        // The typed values differ from the stored and the enrolled ones, which tells a field the
        // refill skipped from one it wrote.
        for (int i = 0; i < typed.size(); ++i) type(page.get(), fields[i], typed[i]);
        // Starts from the stored record, so the enrolment changes only the sequence and the width.
        enrolledStore() = t;
        enrolledStore().secuencial = c.enrolledSequence;
        enrolledStore().anchoPapelMm = c.enrolledWidth;
        probe::click(probe::button(page.get(), "Sincronizar"));
        SPIN_UNTIL(probe::toast(page.get(), "Sincronización exitosa"));
        EXPECT_EQ(shown(page.get()), c.refill);
        // The page goes before the next case seeds its store, so no open form is left to react to
        // the refresh.
        page.reset();
    }
}

// The database refuses the store's write: the save and the sync each say why, the page stays open
// with what was typed, and the store stays as stored.
TEST_F(StorePageTest, AWriteTheDatabaseRefusesShowsWhyAndKeepsWhatWasTyped) {
    const TiendaModel before = storedStore();
    auto page = openPage();
    // Created after the seeding, which has to write first. From here on every UPDATE of the table
    // aborts with the trigger's own message, while reads go on working, so the page can still show
    // the store.
    rawExec(
        QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON \"TiendaModel\" "
                       "BEGIN SELECT RAISE(ABORT, 'rechazo de prueba'); END;"));
    const QString why = "La base de datos rechazó el cambio: rechazo de prueba";
    type(page.get(), "secuencia", "9");
    openPrintSettings(page.get());
    type(page.get(), "ancho", "80");
    probe::click(probe::button(page.get(), "Guardar"));
    SPIN_UNTIL(probe::toast(page.get(), "No se pudo guardar la tienda", why));

    // The enrolment itself succeeds here; it is the write of its result that the trigger stops, so
    // the reason is the same as for the save.
    type(page.get(), "password", "otra-clave");
    probe::click(probe::button(page.get(), "Sincronizar"));
    SPIN_UNTIL(probe::toast(page.get(), "Ocurrió un error inesperado", why));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(field(page.get(), "secuencia")->text(), "9");
    EXPECT_EQ(field(page.get(), "ancho")->text(), "80");
    EXPECT_EQ(field(page.get(), "password")->text(), "otra-clave");
    // The name from the refused enrolment must not show, because it was never stored.
    EXPECT_EQ(field(page.get(), "razonSocial")->text(), "Mi Tienda");
    // Compares the whole record, so even a partial write by either attempt would show.
    EXPECT_EQ(stored(), before);
}

TEST_F(StorePageTest, TheMenuEntryOnlyReadsTheStore) {
    const TiendaModel before = storedStore();
    auto page = openPage();
    auto* menu = probe::named<QPushButton>(page.get(), "menu");
    // value(0) gives a null pointer if the menu is empty, which the next line catches before the
    // action is used.
    QAction* sync = menu->menu()->actions().value(0);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->text(), "Sincronizar");
    EXPECT_EQ(sync->data().toString(), "sync");
    sync->trigger();
    settle();
    // The entry has the same label as the button but must start no enrolment, write nothing and
    // leave the page open.
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(enrolmentCalls().empty());
    EXPECT_EQ(closed, 0);
}

TEST_F(StorePageTest, TheStorePageStandsOverHomeAndASaveGoesBackToIt) {
    // Drops the navigation set for the tests, so that closing the page acts on the real router
    // rather than on the `closed` counter.
    admin_pages::setNavegacionForTesting({}, {});
    storedStore();
    AppRouter router(appRoutes(), "/store");
    router.show();
    // Opening "/store" directly still puts home beneath it, so there is a page to go back to.
    EXPECT_EQ(router.locations(), (QStringList{"/", "/store"}));
    auto* page = qobject_cast<Store*>(router.currentPage());
    ASSERT_NE(page, nullptr);
    SPIN_UNTIL(field(page, "tienda")->text() == "0001");
    probe::click(probe::button(page, "Guardar"));
    SPIN_UNTIL(router.location() == "/");
    // Depth 1 shows that the store page was taken off. Home opened anew on top would give the same
    // location at a greater depth.
    EXPECT_EQ(router.depth(), 1);
}

}  // namespace store_page_test
