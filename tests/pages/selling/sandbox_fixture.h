#pragma once

// A new shop before its enrolment, run through the real router against the back-end simulator: no
// store nor certificate stored, the back-end's own enrolment, the PDFs into a folder of the test and
// a printer that prints nothing. Each test starts its simulator as its walk needs it.

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

#include "backend_sim/backend_simulator.h"
#include "controller/auth_controller.h"
#include "invoice/document_issuer.h"
#include "pages/admin_page_probe.h"
#include "pages/selling/selling.h"
#include "pages/selling/selling_fixture.h"
#include "pages/selling/selling_right.h"
#include "pages/store/store_page.h"
#include "routes/app_router.h"
#include "service/backend/api/backend_timeouts.h"
#include "support/fake_printing_service.h"

namespace selling_test {

class SandboxFixture : public SellingFixture {
  protected:
    bool withStore() const override { return false; }
    bool withCertificate() const override { return false; }

    void SetUp() override {
        SellingFixture::SetUp();
        BackendTimeouts::current().enrolment = 10s;
        Store::setEnrolment({});
        DocumentIssuer::options().pdfFolder = pdfsInto(pdfs.path());
        setPrintingService(std::make_unique<kestrova::test::FakePrintingService>());
    }
    void TearDown() override {
        authController().setSesion(std::nullopt);
        setPrintingService(nullptr);
        BackendTimeouts::resetForTesting();
        DocumentIssuer::options() = DocumentIssuer::Options{};
        backend.reset();
        SellingFixture::TearDown();
    }

    // The shop's owner, who enrols the store.
    static UsuarioModel duena() {
        UsuarioModel duena = vendedor();
        duena.id = 8;
        duena.nombre = QStringLiteral("Dueña");
        duena.identificacion = QStringLiteral("8-8-88");
        duena.correo = QStringLiteral("duena@x.pa");
        duena.perfil = QStringLiteral("Super Admin");
        return duena;
    }

    // Whether the store page's form shows.
    static bool storeFormShown(Store* store) {
        return spinUntil([&] { return store->findChild<QLineEdit*>("identificacion")->isVisibleTo(store); });
    }

    // The store page's enrolment fields typed afresh: the tax number, the back-end's web password,
    // store 0001, point 001 and the sequence to start at.
    void typeEnrolment(Store* store, const QString& ruc, const QString& secuencia) {
        for (const auto& [name, value] :
             std::vector<std::pair<const char*, QString>>{{"identificacion", ruc},
                                                          {"password", backend->config().adminPassword},
                                                          {"tienda", "0001"},
                                                          {"punto", "001"},
                                                          {"secuencia", secuencia}}) {
            auto* field = probe::named<QLineEdit>(store, name);
            field->clear();
            probe::typeText(field, value);
        }
    }

    // One "Café molido" to "Comercial Istmo" through the sales counter, paid in cash, and sent: the
    // spy on the end of the attempt, or null when the counter did not show ready to sell.
    std::unique_ptr<QSignalSpy> sendOneSale() {
        router->go("/selling");
        auto* selling = qobject_cast<Selling*>(router->currentPage());
        EXPECT_NE(selling, nullptr);
        if (!selling) return nullptr;
        const bool ready = spinUntil([&] {
            if (!selling->right()) return false;
            auto* efectivo = selling->right()->findChild<QRadioButton*>("tipoPago:Efectivo");
            return efectivo && efectivo->isChecked();
        });
        EXPECT_TRUE(ready);
        if (!ready) return nullptr;
        run(controller().dispatch(CartItemAdded{producto(101, "AB-12", "Café molido", 10.0, 5)}));
        const ClienteModel comprador = cliente(11, QStringLiteral("Comercial Istmo"), "8-123-456");
        run(Database().agregarCliente(comprador));
        controller().clienteSeleccionado.set(comprador);
        SellingRight* right = selling->right();
        auto finished = std::make_unique<QSignalSpy>(right, &SellingRight::attemptFinished);
        QTest::mouseClick(right->findChild<QPushButton*>("enviar"), Qt::LeftButton);
        return finished;
    }

    QTemporaryDir pdfs;
    std::unique_ptr<kestrova::sim::BackendSimulator> backend;
    AppRouter* router = nullptr;
};

}  // namespace selling_test
