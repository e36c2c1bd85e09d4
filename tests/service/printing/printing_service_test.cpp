/*
 * Checks how the print functions pick a printer and what they report when a print fails, with a
 * fake service in place of CUPS. Each test starts from a fresh fake with four printers, changes it
 * or the name asked for, prints, and then reads the jobs the fake recorded and the warnings the
 * Logger passed on. Of the two entry points, printPdfToSelectedComputerPrinter leaves a failed
 * print in the log, while printIssuedPdf also returns a text for the sales counter, empty when
 * there is nothing to tell. A failure to list the printers is thrown instead.
 */
#include "service/printing/printing_service.h"

#include <gtest/gtest.h>

#include "support/fake_printing_service.h"
#include "support/test_env.h"
#include "utils/logger.h"

namespace printing_service_test {

using kestrova::test::FakePrintingService;
using kestrova::test::run;

// The choice of printer and every way a print can end, on a printing service that says what each
// case needs (capabilities the CUPS client always has, failures it cannot be made to show).
class PrintSelectedPrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset();
        // Joins message and error as "message | error", or keeps the message alone when the record
        // has no error. The expected warnings in the tests are written in that form.
        _subscription = Logger::subscribe([this](const LogRecord& r) {
            if (r.level >= LogLevel::WARNING)
                _warnings.push_back(r.message + (r.error ? " | " + *r.error : ""));
        });
    }
    void TearDown() override {
        Logger::unsubscribe(_subscription);
        setPrintingService(nullptr);
    }

    // A new service with four printers, and no warnings yet.
    void reset() {
        _warnings.clear();
        auto fake = std::make_unique<FakePrintingService>();
        // The raw pointer is taken before the move below, which hands ownership to the installed
        // service. It must not be used once another service is set, so each reset renews it.
        _fake = fake.get();
        // The tests rely on this order and these flags: two printers share the name Caja, with the
        // one at index 0 expected to win, Oficina at index 1 is the only default, and Bodega is
        // the only unavailable one.
        _fake->printers = {
            {"Caja", "ipp://localhost/printers/Caja", "", "", false, true},
            {"Oficina", "ipp://localhost/printers/Oficina", "", "", true, true},
            {"Bodega", "usb://Xprinter/XP-T371U", "", "", false, false},
            {"Caja", "ipp://otro/printers/Caja", "", "", false, true},
        };
        setPrintingService(std::move(fake));
    }

    void print(const QString& impresora) {
        run(printPdfToSelectedComputerPrinter("0000000045", QByteArray("%PDF-1.4 test"), impresora));
    }

    FakePrintingService* _fake = nullptr;
    QStringList _warnings;
    int _subscription = 0;
};

TEST_F(PrintSelectedPrinterTest, ChoosesThePrinter) {
    struct Case {
        const char* name;
        QString impresora;
        QString url;  // of the printer printed on
    } cases[] = {
        {"name", "Oficina", "ipp://localhost/printers/Oficina"},
        {"name with blanks around it", "  Oficina \t", "ipp://localhost/printers/Oficina"},
        {"first of two with that name", "Caja", "ipp://localhost/printers/Caja"},
        {"address, not a name", "ipp://otro/printers/Caja", "ipp://otro/printers/Caja"},
        {"empty: the default printer", "", "ipp://localhost/printers/Oficina"},
        {"blanks only: the default printer", "   ", "ipp://localhost/printers/Oficina"},
        {"an unavailable printer is still tried", "Bodega", "usb://Xprinter/XP-T371U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake keeps every job it is given, so without a new one the second case would find
        // two.
        reset();
        print(c.impresora);
        ASSERT_EQ(_fake->jobs.size(), 1u);
        EXPECT_EQ(_fake->jobs[0].printer.url, c.url);
        EXPECT_EQ(_fake->jobs[0].name, "Factura 0000000045");
        EXPECT_EQ(_fake->jobs[0].pdf, "%PDF-1.4 test");
        EXPECT_TRUE(_warnings.isEmpty()) << _warnings.join("\n").toStdString();
    }
}

TEST_F(PrintSelectedPrinterTest, WarnsAndGoesOn) {
    struct Case {
        const char* name;
        std::function<void(FakePrintingService&)> setUp;
        QString impresora;
        QString warning;
        // Whether the fake recorded a job. A refused job counts as tried; a print that throws
        // leaves none.
        bool tried;
        QString reason;  // what the sales counter is told
    } cases[] = {
        {"cannot print", [](FakePrintingService& f) { f.capabilities.canPrint = false; }, "Caja",
         "Esta computadora no permite imprimir.", false, "Esta computadora no permite imprimir."},
        {"cannot list printers", [](FakePrintingService& f) { f.capabilities.canListPrinters = false; },
         "Caja", "Esta computadora no permite listar impresoras.", false,
         "Esta computadora no permite listar impresoras."},
        {"no such printer", [](FakePrintingService&) {}, "Caja 2",
         "No se encontro la impresora seleccionada.", false, "No se encontró la impresora \"Caja 2\"."},
        {"name differs in case", [](FakePrintingService&) {}, "caja",
         "No se encontro la impresora seleccionada.", false, "No se encontró la impresora \"caja\"."},
        {"empty name and no default", [](FakePrintingService& f) { f.printers[1].isDefault = false; }, "",
         "No se encontro la impresora seleccionada.", false, "No hay una impresora predeterminada."},
        {"no printers at all", [](FakePrintingService& f) { f.printers.clear(); }, "",
         "No se encontro la impresora seleccionada.", false, "No hay una impresora predeterminada."},
        {"job refused",
         [](FakePrintingService& f) {
             // A refusal is a result, not an exception. Its reason ends the log line and reaches
             // the counter unchanged.
             f.printResult = {false, "La cola no acepta trabajos"};
         },
         "Caja",
         "No se pudo imprimir. | Factura 0000000045 en la impresora \"Caja\": La cola no acepta trabajos",
         true, "La cola no acepta trabajos"},
        {"job dropped without a reason",
         [](FakePrintingService& f) {
             // With no reason given the log line simply ends after the colon, but the counter
             // still gets a sentence, since an empty text would mean that the document was
             // printed.
             f.printResult = {false, ""};
         },
         "Caja", "No se pudo imprimir. | Factura 0000000045 en la impresora \"Caja\": ", true,
         "La impresora no aceptó el trabajo."},
        {"printing fails", [](FakePrintingService& f) { f.printFailure = "conexión perdida"; }, "Caja",
         "No se encontró la impresora seleccionada. Error: conexión perdida | Factura 0000000045 en la "
         "impresora \"Caja\"",
         false, "conexión perdida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.setUp(*_fake);
        EXPECT_NO_THROW(print(c.impresora));
        EXPECT_EQ(_warnings, QStringList{c.warning});
        EXPECT_EQ(_fake->jobs.size(), c.tried ? 1u : 0u);
        // The same case again through the other function, on a new fake, so that nothing from the
        // first run carries over.
        reset();
        c.setUp(*_fake);
        EXPECT_EQ(run(printIssuedPdf("0000000045", QByteArray("%PDF-1.4 test"), c.impresora)), c.reason);
    }
    // Printed: nothing to tell the counter; the log says which document went to which printer.
    reset();
    QStringList infos;
    // The fixture's own subscription drops records below WARNING, so INFO needs this second one.
    // It writes to a local list and is ended before that list goes.
    const int subscription = Logger::subscribe([&](const LogRecord& r) {
        if (r.level == LogLevel::INFO) infos << r.message + (r.error ? " | " + *r.error : "");
    });
    EXPECT_EQ(run(printIssuedPdf("0000000045", QByteArray("%PDF-1.4 test"), "Caja")), QString());
    Logger::unsubscribe(subscription);
    EXPECT_EQ(infos,
              QStringList{"Documento enviado a imprimir | Factura 0000000045 en la impresora \"Caja\""});

    // A paused printer takes the job and holds it: the counter is told that it waits.
    reset();
    // Index 0 is the printer that the name "Caja" resolves to.
    _fake->printers[0].isPaused = true;
    EXPECT_EQ(run(printIssuedPdf("0000000046", QByteArray("%PDF-1.4 test"), "Caja")),
              "La impresora \"Caja\" está en pausa: el trabajo quedó en su cola y se imprimirá cuando se "
              "reanude la impresora.");
    // Unlike a refusal, the job was handed over, so the text returned is a notice and not a
    // failure.
    EXPECT_EQ(_fake->jobs.size(), 1u);
    EXPECT_EQ(_warnings, QStringList{"La impresora está en pausa: el trabajo espera en su cola. | Factura "
                                     "0000000046 en la impresora \"Caja\""});
}

TEST_F(PrintSelectedPrinterTest, ListFailureReachesTheCaller) {
    _fake->listFailure = "El servicio de impresión no responde";
    // Without a list no printer can be chosen. Unlike printFailure, which ends as a warning, this
    // error goes through to the caller, and no job is recorded.
    EXPECT_THROW(print("Caja"), PrintingError);
    EXPECT_TRUE(_fake->jobs.empty());
}

}  // namespace printing_service_test
