// The dashboard's sync dialog against the back-end simulator: an offline sale opened from the sales
// card, submitted once after the current user's own password, and the stored sale settled.
#include <QLabel>
#include <QLineEdit>
#include <chrono>

#include "controller/report_controller.h"
#include "invoice/provider/venta_sincro.h"
#include "pages/account_page_fixture.h"
#include "pages/report/report.h"
#include "pages/report/report_sale_dialogs.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/fiscal/estado_documento.h"
#include "support/backend_sim_env.h"
#include "support/invoice_request_sample.h"

namespace report_sync_dialog_sim_test {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace std::chrono_literals;

// Each test stores a pending sale straight in the database, opens the report page on today's
// window, clicks through the first sale row to its sync dialog and types a password there. The
// outcome is checked from several sides: the toast, the submissions the simulator recorded, the
// sale read back from the database, and the day summary held by the report controller. One base
// fixture supplies users and pages, the other the simulator whose replies the tests script. A
// reply has to be scripted before enviar, since that call triggers the submission.
class ReportSyncDialogSimTest : public AccountPageFixture, public kestrova::test::BackendSimFixture {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        BackendTimeouts::current().invoice = 10s;
        kestrova::test::storeIssuingStore();
        // Ana, id 1, becomes the current seller, so hers is the password the dialog accepts; the
        // sales stored below carry the same id.
        seller().set(registrar(1, "Ana"));
    }
    void TearDown() override {
        // The timeouts are reached through a static accessor, so the value changed in SetUp would
        // otherwise carry over into later tests.
        BackendTimeouts::resetForTesting();
        AccountPageFixture::TearDown();
    }

    // An offline sale as the sales counter stores it: unsynchronised, pending, its signed document.
    static VentaModel ventaFueraDeLinea(int numero) {
        VentaModel v;
        ProductItemModel linea;
        linea.id = 7;
        linea.descripcion = QStringLiteral("Café molido");
        linea.cantidad = 2;
        linea.precioUnitario = 10.0;
        v.items = {linea};
        v.productoTotal = 2;
        // The totals are set by hand and must agree with the line: 2 units at 10.00 give 20.00,
        // which the first test expects as 2000 cents in the day's summary.
        v.precioTotal = 20.0;
        v.usuario = 1;
        v.fechaCreacion = QDateTime::currentDateTime();
        v.esSincronizado = false;
        v.tipoReceptor = QStringLiteral("02");
        // Pads the number to ten digits, so 45 is stored as 0000000045.
        v.numeroFactura = QString::number(numero).rightJustified(10, u'0');
        v.tipoPago = QStringLiteral("02");
        v.cufe = QStringLiteral("FE-local-%1").arg(numero);
        v.estado = almacenado(EstadoDocumento::pendiente);
        v.setXmlFirmado(kestrova::test::signedSampleDocument(numero));
        // Hands back the stored model rather than v, because the tests need its id to read the
        // sale again.
        return run(Database().agregarVenta(v));
    }

    // Opens the dashboard on today, the latest sale's lines, and its sync dialog.
    ReportSyncDialog* abrirSincronizar(Report*& tablero) {
        reportController().rangoFechas.replaceAll(
            {QDateTime::currentDateTime(), QDateTime::currentDateTime()});
        openRouter("/report");
        tablero = current<Report>();
        if (!tablero) return nullptr;
        QPushButton* sync = nullptr;
        // The row appears some event loop turns after the page, so every round searches afresh.
        // The lines are opened only while the toggle is unchecked; a second click would close them
        // again.
        spinUntil([&] {
            QWidget* fila = tablero->findChild<QWidget*>("venta:0");
            if (!fila) return false;
            if (auto* abrir = fila->findChild<QPushButton*>("abrir"); abrir && !abrir->isChecked())
                click(abrir);
            for (QPushButton* b : fila->findChildren<QPushButton*>())
                if (b->text() == "Sincronizar" && b->isVisible()) sync = b;
            return sync != nullptr;
        });
        if (!sync) return nullptr;
        click(sync);
        const auto abiertos = everywhere<ReportSyncDialog>();
        return abiertos.empty() ? nullptr : abiertos.front();
    }
    // Opens the latest sale's lines, where the button is.
    static bool ofreceSincronizar(Report* tablero) {
        // Takes a single look without waiting, so the caller polls it; a missing row also counts
        // as not offered.
        QWidget* fila = tablero->findChild<QWidget*>("venta:0");
        if (!fila) return false;
        if (auto* abrir = fila->findChild<QPushButton*>("abrir"); abrir && !abrir->isChecked()) click(abrir);
        for (QPushButton* b : fila->findChildren<QPushButton*>())
            if (b->text() == "Sincronizar") return true;
        return false;
    }
    int envios() const {
        int n = 0;
        // The comparison adds 1 for a submission and 0 for any other recorded request.
        for (const auto& r : sim.requests()) n += r.endpoint == kestrova::sim::endpoint::kAutorizarXml;
        return n;
    }
    static void enviar(ReportSyncDialog* d, const QString& clave) {
        d->field()->setText(clave);
        // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on.
        ASSERT_TRUE(d->choose("Sincronizar"));
    }
};

TEST_F(ReportSyncDialogSimTest, TheOwnPasswordSubmitsTheSaleOnceAndSettlesIt) {
    const VentaModel venta = ventaFueraDeLinea(45);
    Report* tablero = nullptr;
    // QPointer turns null if the dialog is deleted, which lets the later wait accept either a
    // closed or an answered dialog.
    QPointer<ReportSyncDialog> d = abrirSincronizar(tablero);
    ASSERT_TRUE(d);
    // Another user's password sends nothing.
    registrar(2, "Beto");
    enviar(d, "clave-Beto");
    EXPECT_TRUE(waitForToast("Contraseña Incorrecta!"));
    EXPECT_EQ(envios(), 0);

    // A connectivity pass is sending the same sale right now: the dialog waits for it, no second send.
    sim.script(kestrova::sim::endpoint::kAutorizarXml, [] {
        kestrova::sim::Behaviour b = kestrova::sim::Behaviour::normal();
        b.delayMs = 300;
        return b;
    }());
    QString pase;
    // QCoro tasks start at once, so this send is under way before the dialog submits, and the 300
    // ms delay keeps it open. The sale is passed by value to live in the coroutine's frame; pase
    // is only referenced and must outlive the task.
    [](VentaModel v, QString& out) -> QCoro::Task<> {
        out = co_await VentaSincro::procesarVenta(std::move(v));
    }(venta, pase);
    enviar(d, "clave-Ana");
    ASSERT_TRUE(waitForToast("Venta guardada"));
    EXPECT_EQ(waitForToast("Venta guardada")->description, "La venta se registró correctamente.");
    EXPECT_TRUE(spinUntil([&] { return !d || d->isAnswered(); }));
    EXPECT_EQ(pase, "exito");
    // Still one request in total: none for Beto's password, and one shared by the background pass
    // and the dialog.
    EXPECT_EQ(envios(), 1);
    const VentaModel guardada = *run(Database().obtenerVentaPorId(*venta.id));
    EXPECT_EQ(guardada.esSincronizado, true);
    EXPECT_EQ(guardada.estado, almacenado(EstadoDocumento::autorizada));
    // The dashboard no longer offers it, and counts it.
    EXPECT_TRUE(spinUntil([&] { return !ofreceSincronizar(tablero); }));
    EXPECT_EQ(reportController().resumenHoy.value()->ingresosCentavos, 2000);
}

TEST_F(ReportSyncDialogSimTest, ARefusalReachesTheUserAndSettlesTheSaleAsRefused) {
    const VentaModel venta = ventaFueraDeLinea(46);
    sim.script(kestrova::sim::endpoint::kAutorizarXml, kestrova::sim::Behaviour::refuse({"RUC inválido"}));
    Report* tablero = nullptr;
    QPointer<ReportSyncDialog> d = abrirSincronizar(tablero);
    ASSERT_TRUE(d);
    enviar(d, "clave-Ana");
    const auto toast = waitForToast("Error al guardar");
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->description, "RUC inválido");
    EXPECT_FALSE(toast->success);
    EXPECT_TRUE(spinUntil([&] { return !d || d->isAnswered(); }));
    EXPECT_EQ(envios(), 1);
    const VentaModel guardada = *run(Database().obtenerVentaPorId(*venta.id));
    EXPECT_EQ(guardada.estado, almacenado(EstadoDocumento::rechazada));
    // A refused document is no revenue.
    EXPECT_TRUE(spinUntil([&] { return reportController().resumenHoy.value() == ResumenVentas{}; }));
}

}  // namespace report_sync_dialog_sim_test
