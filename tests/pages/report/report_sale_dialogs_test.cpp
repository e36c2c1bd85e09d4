/*
 * Checks the two password dialogs of a sale, one that deletes it and one that synchronises it.
 * Each test stores a sale and a user state, opens a dialog, types an entry and presses its action,
 * then looks at the toasts, at whether the dialog was answered, and at the stored sale. Deletion
 * compares the entry with a password from the installation settings, synchronisation with the
 * current user's own. Settings, session and stored user are shared state, so each has to be set
 * before the attempt that depends on it.
 */
#include "pages/report/report_sale_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "controller/report_controller.h"
#include "pages/account_page_fixture.h"
#include "pages/components/toast.h"
#include "service/fiscal/estado_documento.h"
#include "utils/installation_settings.h"

namespace report_sale_dialogs_test {

using kestrova::test::run;
using kestrova::test::spinUntil;

// The installation settings of this process hold `lines` in their [sales] section.
void clavesDeVentaEnAjustes(const QByteArray& lines) {
    // The directory is static so that the settings file outlives this call. The counter gives each
    // call a new name, which NewOnly requires because it refuses to open an existing file.
    static QTemporaryDir dir;
    static int written = 0;
    const QString path = dir.path() + QStringLiteral("/sales-%1.ini").arg(++written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner));
    file.write("[general]\nprofile=sandbox\n[sales]\n" + lines);
    // Closing writes out the buffered text, so it must come before the settings are read again.
    file.close();
    InstallationSettings::reloadForTesting(path);
}

// Returns the id under which the sale was stored. By default it is already synchronised, which the
// sync test relies on to get a report instead of a new submission.
int64_t ventaParaDialogo(bool sincronizada = true) {
    VentaModel v;
    v.fechaCreacion = QDateTime::currentDateTime();
    v.precioTotal = 4.40;
    v.estado = almacenado(EstadoDocumento::autorizada);
    v.esSincronizado = sincronizada;
    return *run(Database().agregarVenta(v)).id;
}

class ReportSaleDialogsTest : public AccountPageFixture {
  protected:
    // Closes the windows left from before, so that dialogs and toasts belong to a fresh parent.
    QWidget* ventana() {
        closeWindows();
        return show(new QWidget);
    }
    // The shown toasts that refused a deletion for this reason.
    static int toastsDeBorrado(const QString& motivo) {
        // Dismissed toasts are not counted, even if the object still exists. Title and description
        // must both match, which separates the reasons that share a title.
        int n = 0;
        for (Toast* t : everywhere<Toast>())
            n += !t->isDismissed() && t->title() == "No se puede borrar" && t->description() == motivo;
        return n;
    }
    // Types the entry, presses the action and waits for its end.
    static void probar(ReportPasswordDialog* d, const QString& entrada, const QString& accion) {
        // An accepted dialog may be deleted while the loop spins; the guarded pointer turns null
        // then and the wait can end.
        QPointer<ReportPasswordDialog> vivo(d);
        bool terminado = false;
        QObject::connect(d, &ReportPasswordDialog::attemptFinished, [&] { terminado = true; });
        d->field()->setText(entrada);
        ASSERT_TRUE(d->choose(accion));
        ASSERT_TRUE(spinUntil([&] { return terminado || !vivo || vivo->isAnswered(); }));
    }
};

TEST_F(ReportSaleDialogsTest, DeleteNeedsAConfiguredPasswordASignedInActiveUserAndTheRightEntry) {
    const int64_t id = ventaParaDialogo();
    QWidget* w = ventana();
    struct Caso {
        const char* nombre;
        QByteArray ajustes;
        bool conSesion;
        QString entrada, toast;
    };
    // The first two cases fail before the entry matters and differ only in the reason given. The
    // last one shows that the whole password must match, not just its beginning.
    const std::vector<Caso> rechazos{
        {"none configured", "", true, "123456", "No se puede borrar"},
        {"nobody signed in", "deletePassword=123456\n", false, "123456", "No se puede borrar"},
        {"wrong entry", "deletePassword=123456\n", true, "123457", "Incorrect Password!"},
        {"a prefix of it", "deletePassword=123456\n", true, "12345", "Incorrect Password!"},
    };
    registrar(1, "Ana");
    for (const Caso& c : rechazos) {
        SCOPED_TRACE(c.nombre);
        clavesDeVentaEnAjustes(c.ajustes);
        // Starts each case signed out, so that a session from the case before cannot make this one
        // pass.
        authController().setSesion(std::nullopt);
        if (c.conSesion) {
            ASSERT_TRUE(run(authController().iniciarSesion("ana@x.pa", hashPassword("clave-Ana"))));
        }
        auto* d = new ReportDeleteDialog(w, id);
        d->open();
        probar(d, c.entrada, "Delete");
        EXPECT_TRUE(waitForToast(c.toast));
        // A refused attempt leaves the dialog open with the entry kept for correction. The test
        // then closes it itself and checks that the sale is still stored.
        EXPECT_FALSE(d->isAnswered());
        EXPECT_EQ(d->field()->text(), c.entrada);
        d->finish(QString());
        EXPECT_TRUE(run(Database().obtenerVentaPorId(id)).has_value());
    }
    EXPECT_EQ(toastsDeBorrado(ReportDeleteDialog::kSinClave), 1);
    EXPECT_EQ(toastsDeBorrado(ReportDeleteDialog::kSinUsuario), 1);

    // A deactivated account may not delete either.
    clavesDeVentaEnAjustes("deletePassword=123456\n");
    // The session from the last case is still open; only the stored state of the account changes,
    // so that is what must cause the refusal.
    UsuarioModel ana = usuario(1, "Ana", "Admin", "DES");
    run(Database().actualizarUserConfirmado(ana));
    // Pending writes are flushed first, so that the dialog is not tried against the earlier state
    // of the user.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    auto* inactivo = new ReportDeleteDialog(w, id);
    inactivo->open();
    probar(inactivo, "123456", "Delete");
    // One toast for this reason came from the signed-out case, and this refusal adds the second.
    EXPECT_EQ(toastsDeBorrado(ReportDeleteDialog::kSinUsuario), 2);
    inactivo->finish(QString());

    ana.estado = "ACT";
    run(Database().actualizarUserConfirmado(ana));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    reportController().rangoFechas.replaceAll({QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    // Held by a guarded pointer because a successful deletion may also destroy the dialog.
    QPointer<ReportDeleteDialog> d = new ReportDeleteDialog(w, id);
    d->open();
    probar(d, "123456", "Delete");
    EXPECT_TRUE(!d || d->isAnswered());
    EXPECT_FALSE(run(Database().obtenerVentaPorId(id)).has_value());
    // The deleted sale was the only one, so today's summary has to be back at zero without the
    // test asking for a refresh.
    EXPECT_EQ(reportController().resumenHoy.value(), ResumenVentas{});
}

TEST_F(ReportSaleDialogsTest, AShortEntryShowsTheLengthMessageAndChecksNothing) {
    QWidget* w = ventana();
    auto* sync = new ReportSyncDialog(w, VentaModel{});
    sync->open();
    // One character is below the minimum of two. No attempt starts, so there is no end to wait for
    // and the results are read straight after the press.
    sync->field()->setText("x");
    ASSERT_TRUE(sync->choose("Sincronizar"));
    EXPECT_TRUE(sync->lengthError()->isVisible());
    EXPECT_EQ(sync->lengthError()->text(), "Contraseñadebe tener al menos 2 caracteres.");
    EXPECT_FALSE(sync->isBusy());
    EXPECT_EQ(toastCount(), 0);
}

TEST_F(ReportSaleDialogsTest, SyncChecksTheCurrentUsersOwnPassword) {
    const UsuarioModel ana = registrar(1, "Ana");
    registrar(2, "Beto");
    const int64_t id = ventaParaDialogo(/*sincronizada*/ true);
    QWidget* w = ventana();
    seller().set(ana);
    VentaModel venta = *run(Database().obtenerVentaPorId(id));
    // Beto's password is not Ana's.
    auto* d = new ReportSyncDialog(w, venta);
    d->open();
    probar(d, "clave-Beto", "Sincronizar");
    EXPECT_TRUE(waitForToast("Contraseña Incorrecta!"));
    EXPECT_FALSE(d->isAnswered());
    // Her own goes on to the submission: a sale settled already is reported, not sent again.
    QPointer<ReportSyncDialog> abierto(d);
    // The same dialog is used again, which also shows that a refused entry does not block a later
    // correct one.
    probar(d, "clave-Ana", "Sincronizar");
    EXPECT_TRUE(waitForToast("Venta guardada"));
    EXPECT_TRUE(!abierto || abierto->isAnswered());

    // A current user without a password record: every entry is refused.
    seller().set(usuario(9, "Sin Clave"));
    auto* sinClave = new ReportSyncDialog(w, venta);
    sinClave->open();
    // User 9 was set as current but never registered, so there is no password to compare with.
    // Ana's valid one must not be accepted in its place.
    probar(sinClave, "clave-Ana", "Sincronizar");
    EXPECT_FALSE(sinClave->isAnswered());
    EXPECT_EQ(sinClave->field()->text(), "clave-Ana");
}

}  // namespace report_sale_dialogs_test
