/*
 * Drives the save and delete operations behind the application's forms while the database refuses
 * writes to one table, and checks that the form learns the reason and the committed rows stay as
 * they were. One table of cases feeds one loop: the fixture is torn down and set up again, an
 * optional preparation runs, the refusal is switched on, a snapshot is taken, the write runs and
 * the results are compared. The operations answer with different result types, so each case
 * reduces its own to a common Outcome. Snapshots come from a separate SQLite connection, which
 * sees committed data only.
 */
#include <sqlite3.h>

#include <QFile>
#include <functional>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "controller/customer_operations.h"
#include "controller/due_payment_operations.h"
#include "controller/expense_operations.h"
#include "controller/presence_operations.h"
#include "controller/product_operations.h"
#include "controller/rent_operations.h"
#include "controller/salary_operations.h"
#include "controller/store_backend_fixture.h"
#include "controller/store_enrolment_stand_in.h"
#include "controller/store_save.h"
#include "controller/tienda_controller.h"
#include "controller/user_passwords.h"
#include "controller/usuario_controller.h"
#include "helper/password_hash.h"
#include "support/back_office_db.h"

namespace write_outcome_test {

using kestrova::test::run;
using store_enrolment_stand_in::guardarMiTienda;
using store_enrolment_stand_in::miTiendaTecleada;

// What a form is told of its save or delete.
struct Outcome {
    bool refused = false;
    // Compared as a whole with the expected message, so it holds the full text and not just the
    // database's part of it.
    QString detalle;
};

// Serves the operations that answer with a RecordWrite. The others build their Outcome in the case
// itself, by comparing the result with the enumerator that stands for a refusal.
Outcome of(const RecordWrite& w) {
    return {w.rechazado(), w.detalle};
}

// Every row of `table` as committed to the file (another connection's view), one text per row.
QStringList committedRows(const QString& table) {
    // Stays empty when the file cannot be opened or the query cannot be prepared, just as for a
    // table without rows.
    QStringList rows;
    sqlite3* db = nullptr;
    // Without the create flag, a missing file is an open error and not a new, empty database. The
    // encoded name is a temporary that lives until the call returns.
    if (sqlite3_open_v2(QFile::encodeName(DbFixture::databaseFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // SQL promises no row order by itself, so sorting by id is what makes two snapshots
        // comparable. A table name cannot be a bound parameter, hence the concatenation; the
        // quotes make it an identifier.
        const QByteArray sql = ("SELECT * FROM \"" + table + "\" ORDER BY id").toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                QStringList values;
                // SQLite converts each value to text. A NULL column gives a null pointer, which
                // becomes a null QString and joins as an empty field.
                for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                    values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
                // A row holding 20, ACT and NULL becomes "20|ACT|".
                rows << values.join(u'|');
            }
        }
        // Must come before the close, since sqlite3_close refuses while a statement is still open.
        // Finalising a null statement does nothing.
        sqlite3_finalize(stmt);
    }
    // Needed after a failed open too, because SQLite usually hands back a handle that carries the
    // error.
    sqlite3_close(db);
    return rows;
}

// Ids of the two users that SetUp registers. The first one signs in; the second is the one that
// the cases edit, delete and give a new password.
constexpr int64_t kJefe = 1;
constexpr int64_t kCajero = 2;
constexpr int64_t kStored = 20;  // the id of each stored back-office record

// Builds the product that SetUp stores and that the product cases copy and alter. Each call takes
// the current time, so two calls can differ in fechaCreacion.
ProductoModel producto() {
    ProductoModel p;
    p.id = kStored;
    p.codigoPrincipal = "AB-12";
    p.descripcion = "Café";
    p.precioUnitario = 2.5;
    p.estado = "ACT";
    p.fechaCreacion = QDateTime::currentDateTime();
    return p;
}

// Each save and delete a form runs, refused by the database (a trigger that raises, as a full disk
// or a broken rule would): the form is told with the database's reason, and nothing changed.
class WriteOutcomeTest : public ControllerFixture {
  protected:
    // The order matters: the base fixture comes first, then the users, then the sign-in, which
    // needs its user to be registered already.
    void SetUp() override {
        ControllerFixture::SetUp();
        // The session is held by the controller, so one left over from the previous case is
        // dropped before anything else happens.
        authController().setSesion(std::nullopt);
        for (const UsuarioModel& u : {jefe(), cajero()})
            ASSERT_TRUE(run(Database().registrarUsuarioConClaveInicial(u, hashPassword("clave"))));
        // Sign-in takes the digest, the same one that was registered just above, not the typed
        // password.
        ASSERT_TRUE(run(authController().iniciarSesion(*jefe().correo, hashPassword("clave"))));
        run(Database().agregarCliente(store_backend::cliente("Ana", "8-1-1")));
        run(Database().agregarProducto(producto()));
        // The expense, due payment, rental and rent item cases refer to their records by this id.
        back_office::store({kStored, kStored, kStored, kStored});
    }
    // Signs out before the base fixture is taken down, the reverse of the order in SetUp.
    void TearDown() override {
        authController().setSesion(std::nullopt);
        ControllerFixture::TearDown();
    }
    static UsuarioModel jefe() { return usuario(kJefe, "Jefe", "Super Admin"); }
    static UsuarioModel cajero() { return usuario(kCajero, "Cajero", "User"); }
    // Reads the customer back to get it with its stored id. SetUp adds a single customer, so the
    // first entry is the one. The cases call this while writes are already refused, which does not
    // hinder reading.
    static ClienteModel storedCustomer() { return run(Database().obtenerClientes()).at(0); }
};

TEST_F(WriteOutcomeTest, EveryFormsSaveAndDeleteRefusedByTheDatabaseSaysWhyAndChangesNothing) {
    // One form action. The table named here is both the one whose writes are refused and the one
    // whose rows are compared.
    struct Case {
        const char* form;
        const char* table;
        // Runs the operation once the refusal is in place and translates its result.
        std::function<Outcome()> write;
        std::function<void()> before = {};  // run before the database starts refusing
    };
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<Case> cases{
        {"user form: a new user", "UsuarioModel",
         [] {
             // No original record means a new user. A refused registration is reported as
             // noRegistrado, whereas a refused edit is reported as fallido.
             const GuardadoDeUsuario g = run(guardarUsuario(
                 {std::nullopt, "4-55-66", "Bea", "", "bea@x.pa", "ACT", "User", "clave-bea", "clave-bea"}));
             return Outcome{g.resultado == GuardadoDeUsuario::Resultado::noRegistrado, g.detalle};
         }},
        {"user form: an edit", "UsuarioModel",
         [] {
             const UsuarioModel u = cajero();
             // The original user goes along with the new values, and both password fields stay
             // unset, so only the name changes.
             const GuardadoDeUsuario g = run(
                 guardarUsuario({u, u.identificacion, "Cajero B.", "", *u.correo, "ACT", "User", {}, {}}));
             return Outcome{g.resultado == GuardadoDeUsuario::Resultado::fallido, g.detalle};
         }},
        {"user form: a deletion", "UsuarioModel",
         [] {
             // The user deleted is not the one who is signed in.
             const CambioDeUsuario c = run(borrarUsuario(cajero()));
             return Outcome{c.resultado == CambioDeUsuario::Resultado::fallido, c.detalle};
         }},
        {"customer form: a new customer", "ClienteModel",
         [] {
             // The second argument is the customer as stored; nullopt marks a new one.
             const GuardadoDeCliente g =
                 run(guardarCliente(store_backend::cliente("Beto", "8-2-2"), std::nullopt));
             return Outcome{g.resultado == GuardadoDeCliente::Resultado::fallido, g.detalle};
         }},
        {"customer form: an edit", "ClienteModel",
         [] {
             const ClienteModel stored = storedCustomer();
             ClienteModel edited = stored;
             // The edited copy has to differ from the stored one, so that there is a change to
             // write.
             edited.nombre = "Ana María";
             const GuardadoDeCliente g = run(guardarCliente(edited, stored));
             return Outcome{g.resultado == GuardadoDeCliente::Resultado::fallido, g.detalle};
         }},
        {"customer form: a deletion", "ClienteModel",
         [] {
             const BorradoDeCliente b = run(borrarCliente(*storedCustomer().id));
             return Outcome{b.resultado == BorradoDeCliente::Resultado::fallido, b.detalle};
         }},
        {"product form: a new product", "ProductoModel",
         [] {
             ProductoModel p = producto();
             // Without an id the product counts as new, and the different code on the next line
             // keeps it from sharing that of the stored product.
             p.id.reset();
             p.codigoPrincipal = "NS-1";
             const GuardadoDeProducto g = run(guardarProducto(p, std::nullopt));
             return Outcome{g.resultado == GuardadoDeProducto::Resultado::fallido, g.detalle};
         }},
        {"product form: an edit", "ProductoModel",
         [] {
             ProductoModel p = producto();
             p.descripcion = "Café molido";
             const GuardadoDeProducto g = run(guardarProducto(p, producto()));
             return Outcome{g.resultado == GuardadoDeProducto::Resultado::fallido, g.detalle};
         }},
        {"product form: a deletion", "ProductoModel",
         [] {
             const BorradoDeProductos b = run(eliminarProducto(kStored));
             return Outcome{b.resultado == BorradoDeProductos::Resultado::fallido, b.detalle};
         }},
        {"expense sheet: a new expense", "GastoModel",
         [] {
             return of(run(saveExpense({"Parkir", "5", "", std::nullopt})));
         }},
        {"expenses list: a deletion", "GastoModel", [] { return of(run(deleteExpense(kStored))); }},
        {"due payment form: a new one", "MetodoPagoModel",
         [now] {
             return of(
                 run(saveDuePayment(std::nullopt, {"Sari", "F-1", "Gula", 1, "2500", "", "", now, now})));
         }},
        {"due payment form: a deletion", "MetodoPagoModel",
         [] { return of(run(deleteDuePayment(kStored))); }},
        {"presence sheet: a check-in", "PresenceModel",
         [] {
             return of(run(recordPresence({kCajero, AbsenseEnum::checkin, ""})));
         }},
        {"rental form: a new rental", "RentModel",
         [] {
             return of(run(openRental(back_office::tenda(kStored), 7, {"Tenda", "Sari", "", false, false})));
         }},
        {"rental form: settling", "RentModel",
         [now] {
             return of(run(changeRental(back_office::rental(kStored, kStored), back_office::tenda(kStored),
                                        std::nullopt, {"Tenda", "Budi", "", false, false}, true, now)));
         }},
        {"rent item form: a new item", "RentItemModel",
         [] {
             return of(run(saveRentItem(std::nullopt, {"Kursi", "K-1", 3, "10", "20", "30", ""})));
         }},
        {"rent item form: a deletion", "RentItemModel", [] { return of(run(deleteRentItem(kStored))); }},
        {"salary form: a new slip", "SalaryModel",
         [] {
             return of(run(saveSalarySlip({kCajero, "Paid", "Enero", {}, {}, "100", "", ""})));
         }},
        {"store page: a first store", "TiendaModel",
         [] {
             using namespace store_enrolment_stand_in;
             // The empty second argument goes with a first store; the edit further down passes
             // "0001-001-5" there.
             const GuardadoDeTienda g =
                 run(guardarTienda(miTiendaTecleada("1", "admin-web"), "", &recordingEnrolment));
             EXPECT_TRUE(enrolmentCalls().empty()) << "nothing to enrol";
             return Outcome{g.resultado == GuardadoDeTienda::Resultado::fallida, g.detalle};
         },
         [] {
             store_enrolment_stand_in::resetEnrolmentStandIn();
             // Lets the controller load again from the newly set up database, so that the page
             // starts without a store.
             run(tiendaController().refresh());
         }},
        {"store page: an edit", "TiendaModel",
         [] {
             const GuardadoDeTienda g = run(guardarTienda(miTiendaTecleada("9", "admin-web"), "0001-001-5",
                                                          &store_enrolment_stand_in::recordingEnrolment));
             return Outcome{g.resultado == GuardadoDeTienda::Resultado::fallida, g.detalle};
         },
         [] { guardarMiTienda(); }},
        {"store page: synchronising", "TiendaModel",
         [] {
             const SincronizacionDeTienda r = run(sincronizarTienda(
                 miTiendaTecleada("5", "admin-web"), &store_enrolment_stand_in::recordingEnrolment));
             // A refused synchronisation hands back no store, which a caller could otherwise take
             // for the saved one.
             EXPECT_FALSE(r.tienda);
             return Outcome{r.resultado == SincronizacionDeTienda::Resultado::fallida, r.detalle};
         },
         [] {
             store_enrolment_stand_in::resetEnrolmentStandIn();
             guardarMiTienda();
         }},
        {"users list: a password reset", "ClaveUsuarioModel",
         [] {
             // Refusing ClaveUsuarioModel is what stops this one: the password is written there,
             // not in UsuarioModel.
             const CambioDeUsuario c = run(resetearClaveDeUsuario(cajero(), "nueva-del-cajero"));
             return Outcome{c.resultado == CambioDeUsuario::Resultado::fallido, c.detalle};
         }},
        {"password sheet: one's own password", "ClaveUsuarioModel",
         [] {
             // The first argument is the password that SetUp gave the signed-in user. It has to be
             // right, or the change would be turned down before the database is asked.
             const CambioDeClave c = run(cambiarClavePropia("clave", "nueva-del-jefe"));
             return Outcome{c.resultado == CambioDeClave::Resultado::fallida, c.detalle};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Tearing down comes first because the framework has already run SetUp before the test
        // body. The SetUp of the last case is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        if (c.before) c.before();
        // Switched on after the preparation, which may write to the same table, and before the
        // snapshot, so that the two snapshots differ only by what the write did.
        refuseWrites(QString::fromLatin1(c.table), "rechazo de prueba");
        const QStringList before = committedRows(QString::fromLatin1(c.table));
        const Outcome outcome = c.write();
        EXPECT_TRUE(outcome.refused);
        // The text after the colon is the one given to refuseWrites, so the database's reason has
        // to reach the form unaltered.
        EXPECT_EQ(outcome.detalle, "La base de datos rechazó el cambio: rechazo de prueba");
        EXPECT_EQ(committedRows(QString::fromLatin1(c.table)), before);
    }
}

}  // namespace write_outcome_test
