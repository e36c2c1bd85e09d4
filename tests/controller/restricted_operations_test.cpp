/*
 * Checks that back-office writes and request-note changes look at the user's profile when they
 * run, not just at sign-in. The main test pairs every listed profile with every listed operation:
 * it rebuilds the fixture, registers an actor, signs him in where the profile says so, and may
 * then alter his stored record behind the session. A refusal must give sinPermiso and leave the
 * records as they were; an allowed write must succeed and change them. The second test does the
 * same for request notes with no hosted database set up.
 */
#include <functional>

#include "controller/auth_controller.h"
#include "controller/controller_fixture.h"
#include "controller/due_payment_operations.h"
#include "controller/expense_operations.h"
#include "controller/presence_operations.h"
#include "controller/rent_operations.h"
#include "controller/request_controller.h"
#include "controller/salary_operations.h"
#include "helper/password_hash.h"
#include "service/storage/storage_run.h"
#include "support/back_office_db.h"

namespace restricted_operations_test {

using kestrova::test::run;
using Resultado = RecordWrite::Resultado;

// Also the employee named in the presence and salary inputs, so those writes refer to a user that
// exists.
constexpr int64_t kActor = 1;
constexpr int64_t kExpense = 11;
constexpr int64_t kDuePayment = 12;
constexpr int64_t kItem = 13;
constexpr int64_t kRent = 14;

// The records stored before every run. The deletions and the rental change point at these ids, so
// an allowed call has something to act on.
const back_office::Ids kRecords{kExpense, kDuePayment, kItem, kRent};

// Every back-office write is refused to a profile that the drawer would not let in, when it runs:
// a page left open after a sign-out, a demotion or a deactivation cannot write through it.
class RestrictedOperationsTest : public ControllerFixture {
  protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // The session belongs to the process and not to the fixture, so one left by an earlier run
        // would let a "nobody signed in" case through as that user.
        authController().setSesion(std::nullopt);
        back_office::store(kRecords);
    }
    void TearDown() override {
        authController().setSesion(std::nullopt);
        ControllerFixture::TearDown();
    }
    // What the back office holds: a refused write leaves it as it was.
    static QStringList backOffice() {
        // One line per record, made of its kind and a single field. The comparison therefore sees
        // records added or removed and changes to that field; a change to another field would go
        // unnoticed, so an operation added to the test must alter something listed here.
        return onStorageNow([](DbHandle& h) {
            QStringList out;
            for (const GastoModel& g : gastoModels(h).findAll()) out << "gasto " + g.titulo;
            for (const MetodoPagoModel& m : metodoPagoModels(h).findAll()) out << "pago " + m.nombre;
            for (const PresenceModel& p : presenceModels(h).findAll()) out << "asistencia " + p.status;
            for (const RentItemModel& i : rentItemModels(h).findAll()) out << "articulo " + i.name;
            for (const RentModel& r : rentModels(h).findAll()) out << "alquiler " + r.name;
            for (const SalaryModel& s : salaryModels(h).findAll()) out << "planilla " + s.periode;
            return out;
        });
    }
};

TEST_F(RestrictedOperationsTest, EveryBackOfficeWriteChecksTheProfileWhenItRuns) {
    // The call is wrapped in a function so that it starts only after the profile's session and
    // stored user are in place.
    struct Operation {
        const char* name;
        std::function<RecordWrite()> run;
    };
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<Operation> operations{
        {"saveDuePayment",
         [now] {
             return run(
                 saveDuePayment(std::nullopt, {"Sari", "F-1", "Gula", 1, "2500", "Belum", "", now, now}));
         }},
        {"deleteDuePayment", [] { return run(deleteDuePayment(kDuePayment)); }},
        {"saveExpense",
         [] {
             return run(saveExpense({"Parkir", "5", "", std::nullopt}));
         }},
        {"deleteExpense", [] { return run(deleteExpense(kExpense)); }},
        {"recordPresence",
         [] {
             // Presence has an outcome of its own, converted here so that it fits the same table.
             return RecordWrite(run(recordPresence({kActor, AbsenseEnum::checkin, ""})));
         }},
        {"openRental",
         [] {
             return run(openRental(back_office::tenda(kItem), 7, {"Tenda", "Sari", "", false, false}));
         }},
        {"changeRental",
         [now] {
             return run(changeRental(back_office::rental(kRent, kItem), back_office::tenda(kItem),
                                     std::nullopt, {"Tenda", "Sari", "", false, false}, false, now));
         }},
        {"saveRentItem",
         [] {
             return run(saveRentItem(std::nullopt, {"Kursi", "K-1", 3, "10", "20", "30", ""}));
         }},
        {"deleteRentItem", [] { return run(deleteRentItem(kItem)); }},
        {"saveSalarySlip",
         [] {
             return run(saveSalarySlip({kActor, "Paid", "Enero", {}, {}, "100", "", ""}));
         }},
    };
    struct Profile {
        const char* name;
        const char* perfil;  // none: nobody signed in, once users exist
        bool deactivatedSinceSigningIn;
        bool allowed;
    };
    // The two "since signing in" rows sign in with the profile given here and lose their rights
    // afterwards. The session was therefore opened with enough rights, and only a check made at
    // the time of the write can refuse them.
    const Profile profiles[] = {
        {"nobody signed in", nullptr, false, false},
        {"User", "User", false, false},
        {"an Admin deactivated since signing in", "Admin", true, false},
        {"a Super Admin demoted to User since signing in", "Super Admin", false, false},
        {"Admin", "Admin", false, true},
        {"Super Admin", "Super Admin", false, true},
    };
    for (const Profile& p : profiles) {
        for (const Operation& op : operations) {
            SCOPED_TRACE(std::string(p.name) + " / " + op.name);
            // The test framework has already set the fixture up once, so each pair first tears
            // that down and then builds anew. Without this, the expense deleted for Admin would be
            // gone when Super Admin tries to delete it, and the actor's id would already be taken.
            TearDown();
            SetUp();
            // With no profile the actor is still registered, as an Admin, so that users exist
            // while nobody is signed in.
            UsuarioModel actor = usuario(kActor, "Actor", p.perfil ? p.perfil : "Admin");
            ASSERT_TRUE(run(Database().registrarUsuarioConClaveInicial(actor, hashPassword("clave"))));
            if (p.perfil) {
                ASSERT_TRUE(run(authController().iniciarSesion(*actor.correo, hashPassword("clave"))));
            }
            if (p.deactivatedSinceSigningIn) actor.estado = "DES";
            // The demoted row is recognised by its text, so changing the name in the table means
            // changing it here too. The std::string makes this a comparison of characters rather
            // than of pointers.
            if (p.name == std::string("a Super Admin demoted to User since signing in"))
                actor.perfil = "User";
            // Changed behind the session's back, as another window or the hosted database would.
            // Written past the users operations, which would refuse to demote the last Super Admin.
            if (p.deactivatedSinceSigningIn || actor.perfil != (p.perfil ? p.perfil : "Admin"))
                onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { usuarioModels(h).put(actor); }); });
            // Taken once the actor is in place, right before the operation, so any difference
            // afterwards comes from the operation.
            const QStringList before = backOffice();

            const RecordWrite outcome = op.run();
            if (p.allowed) {
                EXPECT_EQ(outcome.resultado, Resultado::hecho) << outcome.detalle.toStdString();
                EXPECT_NE(backOffice(), before);
            } else {
                EXPECT_EQ(outcome.resultado, Resultado::sinPermiso);
                EXPECT_TRUE(outcome.rechazado());
                EXPECT_EQ(outcome.detalle, "Su perfil no permite esta acción.");
                EXPECT_EQ(backOffice(), before);
            }
        }
    }
}

// The request notes live in the hosted database; a profile that may not change them is refused
// before anything is sent (here nothing could be: no hosted database is set up).
TEST_F(RestrictedOperationsTest, RequestNoteChangesCheckTheProfileBeforeAnythingIsSent) {
    using R = CambioDeSolicitud::Resultado;
    // Note 42 is never stored: the refusal has to come before anyone looks for it.
    const std::function<CambioDeSolicitud()> changes[] = {
        [] { return run(saveRequest(std::nullopt, "{}", "Draf")); },
        [] { return run(saveRequest(42, "{}", "Hold")); },
        [] { return run(renameRequest(42, "Pedido")); },
        [] { return run(removeRequest(42)); },
    };
    // The cast gives both entries the type const char*; a bare nullptr beside a string literal
    // would leave the list without a common type to deduce.
    for (const char* perfil : {static_cast<const char*>(nullptr), "User"}) {
        SCOPED_TRACE(perfil ? perfil : "nobody signed in");
        TearDown();
        SetUp();
        const UsuarioModel actor = usuario(kActor, "Actor", perfil ? perfil : "Admin");
        ASSERT_TRUE(run(Database().registrarUsuarioConClaveInicial(actor, hashPassword("clave"))));
        // Without a profile the actor is registered but not signed in, as in the test above.
        if (perfil) {
            ASSERT_TRUE(run(authController().iniciarSesion(*actor.correo, hashPassword("clave"))));
        }
        int k = 0;
        for (const auto& change : changes) {
            // The changes have no names, so a failure is told by its position in the array,
            // counted from 0.
            SCOPED_TRACE(k++);
            const CambioDeSolicitud r = change();
            EXPECT_EQ(r.resultado, R::sinPermiso);
            EXPECT_EQ(r.detalle, "Su perfil no permite esta acción.");
        }
    }
}

}  // namespace restricted_operations_test
