/*
 * Runs invoices, credit notes and cancellations through DocumentIssuer and DocumentCanceller
 * against a simulated service, then reads the outcome back from the database. SetUp points
 * process-wide state (settings, time-outs, issuer options, session) at this test, and the helpers
 * work through that state, so they need SetUp to have run. JournalCutFixture adds a fail point
 * that throws at a chosen journal step. A test arms it, issues a document, then calls nuevoProceso
 * to carry on as the next run would.
 */
#pragma once

// Documents issued on the real road against the simulator over loopback, into a real SQLite file.

#include <QTemporaryDir>
#include <stdexcept>

#include "backend_sim/behaviour.h"
#include "backend_sim/endpoint_names.h"
#include "controller/auth_controller.h"
#include "invoice/document_canceller.h"
#include "invoice/document_issuer.h"
#include "invoice/totales.h"
#include "model/respuesta_model.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "pages/selling/selling_fixture.h"
#include "service/backend/api/backend_timeouts.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/issued_number_record.h"
#include "support/backend_sim_env.h"
#include "support/issued_documents.h"

namespace issuing_test {

using namespace std::chrono_literals;
using kestrova::sim::Behaviour;
using kestrova::sim::Json;
using kestrova::test::run;
using kestrova::test::spinUntil;
namespace endpoint = kestrova::sim::endpoint;

using kestrova::test::emitirFactura;
using kestrova::test::registro;
using selling_test::lineaVendida;

class IssuingFixture : public selling_test::SellingFixture, public kestrova::test::BackendSimFixture {
  protected:
    void SetUp() override {
        SellingFixture::SetUp();
        selling_test::useSettings(sim.baseUrl().toString());
        // An answer the simulator holds back longer than this ends in a time-out, so a test of a
        // late or lost answer waits well under a second.
        BackendTimeouts::current().invoice = 400ms;
        BackendTimeouts::current().cancellation = 400ms;
        BackendTimeouts::current().retryPause = 10ms;
        const QString folder = pdfs.path();
        DocumentIssuer::options().signer = SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)};
        DocumentIssuer::options().pdfFolder = [folder]() -> QCoro::Task<std::optional<QString>> {
            // The coroutine reads folder through the closure, which stays alive in the options
            // until TearDown replaces them. With no co_await inside, it finishes at the call.
            co_return std::optional<QString>(folder);
        };
        AuthModel sesion;
        sesion.id = 1;
        sesion.user.value = selling_test::vendedor();
        authController().setSesion(sesion);
    }
    void TearDown() override {
        authController().setSesion(std::nullopt);
        BackendTimeouts::resetForTesting();
        // Drops the callback holding this test's PDF path before the folder itself goes with the
        // fixture.
        DocumentIssuer::options() = DocumentIssuer::Options{};
        SellingFixture::TearDown();
    }

    static DocumentIssuer::ResultadoEmision emitir(DocumentIssuer::Documento d) {
        return run(DocumentIssuer::emitir(std::move(d)));
    }
    // A cancellation by the user signed in now.
    static QCoro::Task<DocumentCanceller::ResultadoAnulacion> anularEnSesion(VentaModel venta,
                                                                             QString motivo) {
        // Not a coroutine itself: the signed-in user is read at the call, so a later change of
        // session does not alter who cancels. The caller must run or await the task.
        return DocumentCanceller::anular(
            {std::move(venta), std::move(motivo), authController().usuarioEnSesion()});
    }
    static DocumentIssuer::ResultadoEmision emitirNota(const VentaModel& factura,
                                                       std::vector<ProductItemModel> items) {
        DocumentIssuer::Documento d;
        // Replaces the whole venta, so informacion has to be set after it. The note carries the
        // invoice's own seller, and its items may be just part of what was sold.
        d.venta = registro(std::move(items), factura.usuario);
        d.venta.informacion = QStringLiteral("Nota de anulación basada en la factura ") +
                              factura.numeroFactura.value_or(QString());
        d.tipoDocumento = VentaModel::kTipoNotaCredito;
        d.referenciada = factura;
        return emitir(std::move(d));
    }
    // An authorised invoice: 2 x 10.00 at 7 % and 1 x 12.50 without tax, 33.90 in all.
    VentaModel factura() {
        // 2 x 10.00 = 20.00, plus 1.40 tax, plus 12.50 gives 33.90.
        const auto r = run(emitirFactura({lineaVendida(101, "Café molido", 10.0, 2, 0.07),
                                          lineaVendida(103, "Café en grano", 12.5, 1, 0.0)}));
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value. Without
        // a document the test goes on with an empty VentaModel.
        EXPECT_EQ(r.resultado, DocumentIssuer::Resultado::autorizada) << r.texto.toStdString();
        return r.documento.value_or(VentaModel{});
    }
    // A stored seller who has been deactivated.
    static UsuarioModel vendedorInactivo() {
        UsuarioModel inactivo = selling_test::vendedor(QStringLiteral("DES"));
        inactivo.id = 8;
        inactivo.identificacion = QStringLiteral("8-8-88");
        inactivo.correo = QStringLiteral("luis@x.pa");
        EXPECT_TRUE(run(Database().registrarUsuarioConClave(inactivo)));
        return inactivo;
    }
    // The service cannot be reached (nothing is sent), then can again.
    void sinConexion() { selling_test::useSettings(QStringLiteral("http://127.0.0.1:1")); }
    void conConexion() { selling_test::useSettings(sim.baseUrl().toString()); }
    // Needs a stored store: the result is dereferenced unchecked.
    static QString secuencial() { return run(Database().obtenerTienda())->secuencial; }
    static int64_t siguiente() { return Secuencial::parse(secuencial()).numero; }
    static size_t constancias() { return run(Database().obtenerApiLogs()).size(); }
    static std::vector<VentaModel> documentos() {
        // The later bound goes first. A day either side keeps documents in view when a test
        // crosses midnight.
        return run(Database().obtenerReportes(QDateTime::currentDateTime().addDays(1),
                                              QDateTime::currentDateTime().addDays(-1)));
    }
    static void fijarSecuencial(const QString& secuencial) {
        // Starts from the stored store so that its other fields are written back unchanged.
        TiendaModel t = *run(Database().obtenerTienda());
        t.secuencial = secuencial;
        run(Database().agregarTienda(t));
    }
    void yaAutorizado(const QString& numero) {
        // The service now holds an invoice (type 01) under this number while nothing is stored
        // here, as after a lost answer.
        sim.addAuthorisedDocument({QStringLiteral("0001"), QStringLiteral("002"), numero,
                                   QStringLiteral("01"), QStringLiteral("FE-PERDIDO-") + numero});
    }

    QTemporaryDir pdfs;
};

// What a kill leaves: the road stops at that step and nothing after it runs.
struct Corte : std::runtime_error {
    Corte() : std::runtime_error("proceso terminado") {}
};

// The issuing fixture for roads cut off as a kill would cut them, then taken up by a new run.
class JournalCutFixture : public IssuingFixture {
  protected:
    void TearDown() override {
        // The fail point outlives the fixture and would otherwise cut the next test's documents
        // too.
        AttemptJournal::failPointForTesting() = nullptr;
        IssuedNumberRecord::forgetForTesting();
        IssuingFixture::TearDown();
    }
    static ProductItemModel cafe(int64_t cantidad = 1) {
        return lineaVendida(101, "Café molido", 10.0, cantidad, 0.07);
    }
    static void cortarEn(AttemptJournal::Paso paso) {
        // Captures paso by value because the hook outlives this call. It throws each time that
        // step is reached, until cleared.
        AttemptJournal::failPointForTesting() = [paso](AttemptJournal::Paso p) {
            if (p == paso) throw Corte();
        };
    }
    // The file closed and opened again by a new run of the application, before its start-up.
    static void nuevoProceso() {
        // Cleared first, or the new run would be cut at the same step. Settling the open attempts
        // is left to the test.
        AttemptJournal::failPointForTesting() = nullptr;
        Database::resetForTesting();
        AttemptJournal::nuevoProcesoForTesting();
    }
};

}  // namespace issuing_test
