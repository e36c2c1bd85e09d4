/*
 * Makes the stored data and the window that the sales counter's tests work on. Free functions
 * build models with fixed values, which a test may alter before it uses them; SetUp writes some of
 * them through Database and then has the controllers read them. The withStore and withCertificate
 * hooks let a derived fixture leave out a row. The controllers and the panel's timing are reached
 * through static accessors and outlive a test, so a derived class calls the base SetUp first and
 * the base TearDown last.
 */
#pragma once

// The sales counter on a fresh database per test: the store, the certificate, the payment types,
// a signed-in seller and a few products stored; the cart service and the controller registered as
// start-up does, the cart loaded; the panels' times shortened.

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

#include "controller/cliente_controller.h"
#include "controller/producto_controller.h"
#include "controller/selling/selling_controller.h"
#include "controller/selling/selling_services.h"
#include "controller/tienda_controller.h"
#include "helper/certificate_password.h"
#include "helper/password_storage.h"
#include "model/collections.h"
#include "model/venta_model.h"
#include "pages/components/dialog.h"
#include "pages/components/toast.h"
#include "pages/selling/selling_left.h"
#include "service/database/database.h"
#include "support/db_fixture.h"
#include "support/fake_printing_service.h"
#include "support/test_certificates.h"
#include "support/test_env.h"
#include "utils/installation_settings.h"

namespace selling_test {

using namespace std::chrono_literals;
using kestrova::test::run;
using kestrova::test::spinUntil;

// Both locks the PKCS#12 file and is the text encrypted beside it in firmaDePrueba, so the two
// always match.
inline const QString kCertificatePassword = QStringLiteral("clave-7");

// The rate is a fraction: 0.07 shows as "7%" on the cart line, and std::nullopt means the product
// has no rate yet. With `kardex` false the stock does not hold back a sale. Ids 101 to 103 are
// taken by the products SetUp stores, so a test that stores another one uses a different id.
inline ProductoModel producto(int64_t id, QString codigo, QString descripcion, double precio, int64_t stock,
                              bool kardex = true, std::optional<double> itbms = 0.07) {
    ProductoModel p;
    p.id = id;
    p.codigoPrincipal = std::move(codigo);
    p.descripcion = std::move(descripcion);
    p.precioUnitario = precio;
    p.cantidadProducto = stock;
    p.estado = QStringLiteral("ACT");
    p.itbms = itbms;
    p.kardex = kardex;
    p.medida = QStringLiteral("UND");
    return p;
}

// A sold line of a document as stored: code "P-<id>", measured in units.
inline ProductItemModel lineaVendida(int64_t id, const char* descripcion, double precio, int64_t cantidad,
                                     double itbms, std::optional<double> descuento = std::nullopt) {
    ProductItemModel p;
    p.id = id;
    p.descripcion = QString::fromUtf8(descripcion);
    p.codigoPrincipal = QStringLiteral("P-%1").arg(id);
    p.precioUnitario = precio;
    p.descuentoUnitario = descuento;
    p.cantidad = cantidad;
    p.itbms = itbms;
    p.medida = QStringLiteral("UND");
    return p;
}

inline TiendaModel tienda(QString secuencial = QStringLiteral("0001-002-45")) {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = QStringLiteral("Tienda Kestrova S.A.");
    t.direccion = QStringLiteral("Calle 50");
    t.telefono = QStringLiteral("6000-0000");
    t.identificacion = QStringLiteral("155596713-2-2015");
    t.digitoVerificador = QStringLiteral("59");
    t.tipoContribuyente = QStringLiteral("2");
    t.correo = QStringLiteral("ventas@kestrova.pa");
    t.secuencial = std::move(secuencial);
    t.coordenadas = QStringLiteral("+8.9824,-79.5199");
    t.ubicacion = QStringLiteral("Panamá-Panamá-Bella Vista / 8-8-7");
    t.subscriptionKey = QStringLiteral("primaria;secundaria");
    return t;
}

// Only the parameters vary: every customer made here shares the same dv, address, mail and
// telephone, and the dv is not computed from `identificacion`.
inline ClienteModel cliente(int64_t id, QString nombre, QString identificacion, QString estado = "ACT",
                            QString tipoReceptor = "01") {
    ClienteModel c;
    c.id = id;
    c.nombre = std::move(nombre);
    c.identificacion = std::move(identificacion);
    c.estado = std::move(estado);
    c.tipoReceptor = std::move(tipoReceptor);
    c.tipoContribuyente = QStringLiteral("2");
    c.dv = QStringLiteral("07");
    c.ubicacionSecuencial = QStringLiteral("Panamá - San Miguelito - Amelia Denis de Icaza / 0801");
    c.correo = QStringLiteral("compras@istmo.pa");
    c.telefono = QStringLiteral("6123-4567");
    return c;
}

// The values go in by position, so they must follow the field order of UsuarioModel. The time is
// taken at each call, so two calls give models that differ in that field.
inline UsuarioModel vendedor(QString estado = "ACT") {
    return UsuarioModel{7,
                        QStringLiteral("Ana Cajera"),
                        QStringLiteral("8-7-77"),
                        QStringLiteral("ana@x.pa"),
                        std::nullopt,
                        QStringLiteral("User"),
                        estado,
                        QDateTime::currentDateTime(),
                        std::nullopt};
}

// JAVA_HOME wins when set. Otherwise the links behind the `java` on the path are followed first:
// /usr/bin/java leading to /opt/jdk/bin/java gives /opt/jdk, where the unresolved link would give
// /usr.
inline QString jdkHome() {
    const QByteArray configured = qgetenv("JAVA_HOME");
    if (!configured.isEmpty()) return QString::fromLocal8Bit(configured);
    const QString java = QFileInfo(QStandardPaths::findExecutable("java")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(java).absolutePath() + "/..");
}

// The installation settings of the test: the back-end at `backend`, the look-up page, the signer's
// Java runtime. Each call writes a file of its own (Qt caches a settings file by size and time).
inline void useSettings(const QString& backend) {
    // Static, so the folder and its files last until the process ends, not just for the test that
    // wrote them.
    static QTemporaryDir dir;
    static int written = 0;
    const QString path = dir.path() + QStringLiteral("/selling-%1.ini").arg(++written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner));
    // The quotes keep a runtime path that holds a comma or a semicolon in one piece when Qt reads
    // the file.
    file.write("[general]\nprofile=production\n[backend]\nbaseUrl=" + backend.toUtf8() +
               "\n[lookup]\nbaseUrl=https://dgi-fep.mef.gob.pa\n[signer]\nruntimeDir=\"" +
               jdkHome().toUtf8() + "\"\n");
    // Closing flushes the buffered text to disk, which must happen before the reload reads it.
    file.close();
    InstallationSettings::reloadForTesting(path);
}

// The text of the PDF file `file` as poppler's pdftotext reads it, every run of white space as one
// blank.
inline QString pdfText(const QString& file) {
    // The last "-" sends the text to standard output. If pdftotext cannot start, the result is
    // empty, so a failed text check can also mean a missing tool.
    QProcess p;
    p.start("pdftotext", {"-raw", "-enc", "UTF-8", file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Where the documents' PDFs go: always `folder`.
inline std::function<QCoro::Task<std::optional<QString>>()> pdfsInto(const QString& folder) {
    // Captured by value, so the function may outlive the string it was made from.
    return [folder]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(folder); };
}

inline QCoro::Task<FirmaModel> firmaDePrueba() {
    FirmaModel firma;
    firma.certificado = QString::fromLatin1(
        kestrova::test::makePkcs12(kestrova::test::Pkcs12Kind::modern, kCertificatePassword).toBase64());
    // The ciphertext and the iv must come from the same call, as one cannot be decrypted with the
    // iv of another.
    const CipheredText cifrada = co_await aesEncryptString(kCertificatePassword);
    firma.passwordCifrado = cifrada.ciphertext;
    firma.iv = cifrada.iv;
    firma.usuarioId = 155596713;
    firma.code = QStringLiteral("QR-SEC");
    firma.nombreArchivo = QStringLiteral("empresa.p12");
    firma.estado = QStringLiteral("act");
    co_return firma;
}

class SellingFixture : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    // A failed ASSERT leaves only this function: the rest of a derived SetUp still runs, then
    // GoogleTest skips the test body.
    void SetUp() override {
        DbFixture::SetUp();
        // Written anew for each test, so a searchDebounce that one test has raised does not reach
        // the next. Tests that want other times set them before they build the panel.
        SellingLeft::timing() = SellingLeft::Timing{20ms, 200ms, 20};
        resetSellingControllerForTesting(
            {.cartService = [] { return std::make_unique<CartService>(std::vector<ProductoModel>{}, 1ms); }});
        // cart() dereferences the cart without a check, so it may be used only after this wait.
        ASSERT_TRUE(spinUntil([] { return controller().carro().value().isLoaded(); }));
        // The hooks are asked here and not in a constructor, where a derived class's override
        // would not yet be in force.
        if (withStore()) run(Database().agregarTienda(tienda()));
        if (withCertificate()) run(Database().crearFirma(run(firmaDePrueba())));
        for (const auto& [nombre, codigo] :
             {std::pair{"Efectivo", "02"}, std::pair{"Tarjeta Crédito", "03"}}) {
            TipoPagoModel tipo;
            tipo.nombre = QString::fromUtf8(nombre);
            tipo.codigo = QString::fromUtf8(codigo);
            tipo.activo = true;
            run(Database().addTipoPago(tipo));
        }
        ASSERT_TRUE(run(Database().registrarUsuarioConClave(vendedor())));
        controller().usuarioSeleccionado.set(vendedor());
        // One tracked product with stock, one tracked without, and one untracked at 0 %. Tests
        // count on exactly two of them matching "caf", so a change here shifts their results.
        run(Database().agregarProductosLista({
            producto(101, "AB-12", "Café molido", 10.0, 5),
            producto(102, "CD-34", "Azúcar morena", 2.5, 0),
            producto(103, "EF-56", "Café en grano", 12.0, 8, false, 0.0),
        }));
        // Read again now that the rows exist. The customer search is cleared before its list is
        // fetched, or a filter left by an earlier test would narrow it.
        tiendaController().tienda.refresh();
        clienteController().busqueda.set(std::nullopt);
        clienteController().clientes.refresh();
    }

    void TearDown() override {
        // Ends each open question while the window and the controller still exist for the code
        // that waits on the answer.
        for (Dialog* dialog : Dialog::shown()) dialog->finish(QString());
        window.reset();
        // Objects given to deleteLater go only when these events are delivered; done here, they go
        // before the controller is reset and the database torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetSellingControllerForTesting();
        DbFixture::TearDown();
    }

    virtual bool withStore() const { return true; }
    virtual bool withCertificate() const { return true; }

    static SellingController& controller() { return sellingController(); }
    static const Cart& cart() { return *controller().carro().value().cart; }

    // The counter's printer "caja", chosen: a fake that keeps every job it is given.
    static kestrova::test::FakePrintingService* useCajaPrinter() {
        auto fake = std::make_unique<kestrova::test::FakePrintingService>();
        fake->printers = {Printer{"caja", "ipp://localhost/printers/caja", "", "", true, true}};
        // Taken before the move empties `fake`. The caller only borrows it: the pointer dangles
        // once another printing service replaces this one.
        kestrova::test::FakePrintingService* raw = fake.get();
        setPrintingService(std::move(fake));
        controller().impresora.set("caja");
        return raw;
    }

    // Shows `page` as the test's window.
    template <typename W>
    W* show(W* page, QSize size = {1280, 720}) {
        // Takes ownership and deletes the page shown before. The new page is already built by
        // then, so a test that must not have both alive calls window.reset() first.
        window.reset(page);
        page->resize(size);
        page->show();
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page));
        return page;
    }

    // The newest toast with this title over the window, waiting for it a little.
    Toast* toast(const QString& title) {
        // Stays null when no such toast comes within 3 s, so callers check the result.
        Toast* found = nullptr;
        spinUntil([&] { return (found = Toast::find(window.get(), title)) != nullptr; }, 3s);
        return found;
    }
    // Does not wait, unlike toast(); it serves mainly to explain a failed assertion.
    QStringList toastTitles() const {
        QStringList titles;
        for (Toast* t : Toast::shownOn(window.get())) titles << t->title();
        return titles;
    }

    // Emptied in TearDown and not left to the destructor, which runs only after the database
    // fixture has been torn down.
    std::unique_ptr<QWidget> window;
};

}  // namespace selling_test
