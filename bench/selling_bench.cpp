// Issuing a sale at the counter, from "Enviar" to the stored sale and its PDF: online against the
// local back-end simulator, and offline through the real signer (with its JVM tuned, and on the
// JVM's defaults beside a bare "java -version"). Each repetition is one sale of
// three lines; the medians over 50 sales are reported, then the steps on their own (the authorisation
// exchange, building the PDF, signing, storing), so the time can be placed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "backend_sim/backend_simulator.h"
#include "bench_support.h"
#include "controller/selling/selling_services.h"
#include "helper/certificate_password.h"
#include "invoice/factura_json_generador.h"
#include "invoice/pdf/invoice_pdf.h"
#include "invoice/provider/fep_api.h"
#include "invoice/provider/rfe_xml_builder.h"
#include "invoice/provider/signer_invoker.h"
#include "log_modes.h"
#include "pages/selling/selling_right.h"
#include "service/database/database.h"
#include "service/printing/printing_service.h"
#include "utils/installation_settings.h"

namespace {

using namespace std::chrono_literals;

// Blocks the caller until the coroutine ends, but keeps a Qt event loop turning meanwhile, so
// signals, timers and network replies are still delivered. It therefore needs the QApplication to
// exist.
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
// Tasks without a result land here, because a non-template overload wins over an equally good
// template.
void run(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

// Polls the condition while handling the window's events. The condition is tested before the
// limit, so one that already holds returns true without a single turn of the loop. Without
// WaitForMoreEvents, processEvents returns as soon as the queue is empty, so the loop spins
// instead of sleeping and adds no wake-up delay to a measured sale. False means the limit passed,
// 60 s unless the caller gives another.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps the jobs in memory: the printer's own time is not the application's.
class RecordingPrinter : public PrintingService {
  public:
    QCoro::Task<PrintingInfo> info() override { co_return PrintingInfo{true, true}; }
    // The one printer offered bears the name that setUp puts in impresora.
    QCoro::Task<std::vector<Printer>> listPrinters() override {
        co_return std::vector<Printer>{Printer{"caja", "ipp://localhost/printers/caja", "", "", true, true}};
    }
    // Answers success at once whatever it is given, so a sale's time includes the hand-over but no
    // printing.
    QCoro::Task<PrintResult> printPdf(Printer, QByteArray, QString) override {
        co_return PrintResult{true, {}};
    }
};

// Members are destroyed in reverse order: the panel goes first and the two temporary folders last,
// after everything that may still use files in them.
struct Environment {
    QTemporaryDir home;
    // Holds the settings files, the key material and the PDFs of the run; it is deleted with the
    // object.
    QTemporaryDir work;
    std::unique_ptr<kestrova::sim::BackendSimulator> sim;
    // A loopback port found free by main and then released, used as the address of a back-end that
    // is not there.
    quint16 closedPort = 0;
    QByteArray pkcs12;
    std::unique_ptr<SellingRight> panel;
};
// Points at main's local object and owns nothing. Benchmark functions take only a State, so they
// reach the shared set-up through it.
Environment* env = nullptr;

// One value serves three places that must agree: the export of the PKCS#12 file, the encrypted
// copy stored with the signature, and the signing steps that call the signer directly.
const QString kPassword = QStringLiteral("clave-7");

// Switches the application to another back-end while it runs. Each call writes a new numbered
// file, settings-1.ini from main, settings-2.ini from the next caller, and so on, then reloads
// from it. Only the backend address varies; the profile and the lookup address stay the same.
void useBackend(const QString& base) {
    static int written = 0;
    const QString path = env->work.path() + QStringLiteral("/settings-%1.ini").arg(++written);
    QFile file(path);
    file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner);
    file.write("[general]\nprofile=production\n[backend]\nbaseUrl=" + base.toUtf8() +
               "\n[lookup]\nbaseUrl=https://dgi-fep.mef.gob.pa\n");
    // Closing flushes the text to disk, which has to happen before the reload opens the same path.
    file.close();
    InstallationSettings::reloadForTesting(path);
}

// Makes a throw-away self-signed certificate, valid for two days, and packs it with its key.
// QProcess::execute waits for each command to end, so the second finds the files of the first. The
// openssl program must be on the PATH.
QByteArray makePkcs12() {
    const QString dir = env->work.path();
    QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/k.pem",
                                  "-out", dir + "/c.pem", "-days", "2", "-subj", "/CN=Tienda Kestrova"});
    QProcess::execute("openssl", {"pkcs12", "-export", "-inkey", dir + "/k.pem", "-in", dir + "/c.pem",
                                  "-out", dir + "/c.p12", "-passout", "pass:" + kPassword});
    QFile f(dir + "/c.p12");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

ProductoModel producto(int64_t id, QString codigo, double precio) {
    ProductoModel p;
    p.id = id;
    p.codigoPrincipal = codigo;
    p.descripcion = "Producto " + codigo;
    p.precioUnitario = precio;
    // A stock far above what the sales of a run ask for.
    p.cantidadProducto = 1000000;
    p.estado = "ACT";
    p.itbms = 0.07;
    p.kardex = true;
    p.medida = "UND";
    return p;
}

// Fills the empty database with all that a sale needs, then builds the controller and last the
// panel. The shop, signature, payment type, user and products are stored before the controller is
// reset, and the issuing hooks are replaced before the panel exists.
void setUp() {
    TiendaModel t;
    t.id = 1;
    t.razonSocial = "Tienda Kestrova S.A.";
    t.direccion = "Calle 50";
    t.telefono = "6000-0000";
    t.identificacion = "155596713-2-2015";
    t.digitoVerificador = "59";
    t.tipoContribuyente = "2";
    t.correo = "ventas@kestrova.pa";
    // The starting number; sellOnce reads this field before and after a sale to tell whether one
    // was stored.
    t.secuencial = "0001-002-1";
    t.coordenadas = "+8.9824,-79.5199";
    t.ubicacion = "Panamá-Panamá-Bella Vista / 8-8-7";
    // The same text as the simulator's subscriptionKey in main and the key passed in
    // BM_StepAuthorisation; change them together.
    t.subscriptionKey = "primaria;secundaria";
    run(Database().agregarTienda(t));

    FirmaModel firma;
    // The certificate is binary and the field is text, hence the base64.
    firma.certificado = QString::fromLatin1(env->pkcs12.toBase64());
    const CipheredText cifrada = run(aesEncryptString(kPassword));
    firma.passwordCifrado = cifrada.ciphertext;
    // Kept beside the ciphertext, since the password can't be decrypted without it.
    firma.iv = cifrada.iv;
    firma.usuarioId = 155596713;
    firma.code = "QR-SEC";
    firma.estado = "act";
    run(Database().crearFirma(firma));

    TipoPagoModel efectivo;
    efectivo.nombre = "Efectivo";
    efectivo.codigo = "02";
    efectivo.activo = true;
    run(Database().addTipoPago(efectivo));
    UsuarioModel ana{7,
                     "Ana Cajera",
                     "8-7-77",
                     "ana@x.pa",
                     std::nullopt,
                     "User",
                     "ACT",
                     QDateTime::currentDateTime(),
                     std::nullopt};
    run(Database().registrarUsuarioConClave(ana));
    run(Database().agregarProductosLista(
        {producto(1, "AB-12", 10.0), producto(2, "CD-34", 2.5), producto(3, "EF-56", 12.0)}));
    // A larger catalogue beside them: KESTROVA_BENCH_PRODUCTS=1000000 sells at a million products.
    if (const int more = qEnvironmentVariableIntValue("KESTROVA_BENCH_PRODUCTS"); more > 0)
        run(Database().importarProductos(bench::catalogue(more)));

    resetSellingControllerForTesting(
        {.cartService = [] { return std::make_unique<CartService>(std::vector<ProductoModel>{}, 1ms); }});
    SellingController& c = sellingController();
    // The cart loads asynchronously; the user and the sales must find it ready.
    spinUntil([&] { return c.carro().value().isLoaded(); });
    c.usuarioSeleccionado.set(ana);
    c.impresora.set("caja");
    setPrintingService(std::make_unique<RecordingPrinter>());

    const QString pdfs = env->work.path() + "/pdf";
    QDir().mkpath(pdfs);
    // The folder is captured by copy because this function is called long after setUp has
    // returned. Answering at once also keeps any question about the folder out of the timed sale.
    SellingRight::issuing().pdfFolder = [pdfs]() -> QCoro::Task<std::optional<QString>> { co_return pdfs; };
    SellingRight::issuing().signer = SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)};

    env->panel = std::make_unique<SellingRight>();
    env->panel->resize(500, 800);
    env->panel->show();
    // Waits until the payment type stored above has been selected, so that the first timed click
    // already has one.
    spinUntil([] { return sellingController().tipoPagoSeleccionado.value().has_value(); });
}

// The longest the window's loop waited for a turn during the sales measured.
bench::LoopGapProbe& saleGaps() {
    // One probe shared by all the sale benchmarks, so whoever reports it has to reset it first.
    static bench::LoopGapProbe probe;
    return probe;
}

// One sale of three lines; the clock runs from "Enviar" to the end of the attempt: the sale and its
// number stored, its PDF built, saved and handed to the printer.
void sellOnce(benchmark::State& state) {
    SellingController& c = sellingController();
    // Filling the cart and reading the current number are preparation, kept off the clock.
    state.PauseTiming();
    // The ids and codes pair up as setUp stored them: 1 with AB-12, 2 with CD-34, 3 with EF-56.
    // The price here is 1 for all three.
    for (int64_t id : {1, 2, 3})
        run(c.dispatch(CartItemAdded{producto(id, id == 1 ? "AB-12" : id == 2 ? "CD-34" : "EF-56", 1)}));
    const auto before = run(Database().obtenerTienda())->secuencial;
    bool finished = false;
    auto connection =
        QObject::connect(env->panel.get(), &SellingRight::attemptFinished, [&] { finished = true; });
    state.ResumeTiming();
    saleGaps().start();
    // click() runs the button's handler directly, but the attempt goes on in coroutines that need
    // the event loop, which spinUntil keeps turning.
    env->panel->findChild<QPushButton*>("enviar")->click();
    spinUntil([&] { return finished; });
    saleGaps().stop();
    state.PauseTiming();
    // The lambda writes to a local variable of this call, so the connection must not outlive it;
    // the panel itself lives on for the next sale.
    QObject::disconnect(connection);
    // An attempt may finish without a sale, or not finish within the limit. In both cases the
    // number stays as it was, for example 0001-002-1, and the repetition is marked as failed
    // instead of giving a false time.
    if (run(Database().obtenerTienda())->secuencial == before) state.SkipWithError("no sale was stored");
    // The library stops the clock itself when the loop ends, so it has to be running again by
    // then.
    state.ResumeTiming();
}

// Arg 0: the application's log (queued, written by the worker); arg 1: the reference, each line
// written on the window's thread as the log was before.
void BM_SaleOnline(benchmark::State& state) {
    useBackend(env->sim->baseUrl().toString());
    const bench::LogMode log(state.range(0) != 0);
    // Each repetition calls this function anew, so the gap reported belongs to its own sale. It
    // also drops what other sale benchmarks left in the shared probe.
    saleGaps().reset();
    for (auto _ : state) sellOnce(state);
    // Beside storage_bench's BM_BareSaleCommit, the disk's own part of a sale.
    state.counters["gap_ms"] = saleGaps().worstMs();
    // The window thread's own part of that gap, its wait for a processor taken out.
    state.counters["own_stall_ms"] = saleGaps().worstOwnMs();
}
// One iteration in each of 50 repetitions makes every sale a sample, so the median is over sales
// and not over averages; the two arguments give 100 sales. Real time is used because much of the
// work happens outside this thread, where its CPU time would not show it.
BENCHMARK(BM_SaleOnline)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("log_on_window")
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_SaleOffline(benchmark::State& state) {
    // Nothing listens there: the connection is refused at once, and the final consumer's sale is
    // signed without a question.
    useBackend(QStringLiteral("http://127.0.0.1:%1").arg(env->closedPort));
    for (auto _ : state) sellOnce(state);
}
BENCHMARK(BM_SaleOffline)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same sale with the signer's JVM on its own defaults: no class-data archive, the full tiered
// compilers, the default collector.
void BM_SaleOfflineUntunedSigner(benchmark::State& state) {
    useBackend(QStringLiteral("http://127.0.0.1:%1").arg(env->closedPort));
    // These options are shared by every sale of the process, so the value is put back after the
    // loop; otherwise later sales would run untuned as well.
    SellingRight::issuing().signer.tunedStart = false;
    for (auto _ : state) sellOnce(state);
    SellingRight::issuing().signer.tunedStart = true;
}
BENCHMARK(BM_SaleOfflineUntunedSigner)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A bare start of the signer's Java runtime, "java -version", as the floor of any signing.
void BM_BareJavaStart(benchmark::State& state) {
    const QString java = QStringLiteral(KESTROVA_BINARY_DIR) + "/signer/jre/bin/java";
    for (auto _ : state) {
        QProcess process;
        process.start(java, {"-version"});
        // False also covers a program that could not be started, and then the exit code is not
        // looked at.
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            state.SkipWithError("java -version failed");
    }
}
BENCHMARK(BM_BareJavaStart)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A sale built by hand for the single steps: three equal lines of 2 units at 10.0, so 60.0 before
// the 0.07 of itbms. User 7, payment type 02 and product 1 are those stored by setUp.
VentaModel ventaDePrueba() {
    VentaModel v;
    ProductItemModel l;
    l.id = 1;
    l.descripcion = QString("Producto AB-12");
    l.codigoPrincipal = QString("AB-12");
    l.precioUnitario = 10.0;
    l.descuentoUnitario = 0.0;
    l.cantidad = 2;
    l.itbms = 0.07;
    l.estado = QString("ACT");
    v.items = {l, l, l};
    v.fechaCreacion = QDateTime::currentDateTime();
    v.tipoPago = "02";
    v.tipoReceptor = QString("02");
    v.cufe = "NA";
    v.usuario = 7;
    return v;
}

// The steps on their own.
void BM_StepAuthorisation(benchmark::State& state) {
    useBackend(env->sim->baseUrl().toString());
    for (auto _ : state) {
        state.PauseTiming();
        // Built off the clock, so that only the exchange with the simulator is timed.
        nlohmann::ordered_json request = run(facturaJsonGenerador(std::nullopt, "01", ventaDePrueba()));
        run(Database().actualizarSecuencial());  // a fresh number each time
        state.ResumeTiming();
        benchmark::DoNotOptimize(run(enviarFacturaAFepApi(request, "primaria;secundaria")));
    }
}
BENCHMARK(BM_StepAuthorisation)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StepRequestAndStore(benchmark::State& state) {
    for (auto _ : state) {
        VentaModel v = ventaDePrueba();
        nlohmann::ordered_json request = run(facturaJsonGenerador(std::nullopt, "01", v));
        // The stored sale takes the number written in its request, so the two agree. If the field
        // were absent or not a string, get would throw.
        v.numeroFactura = QString::fromStdString(request["gdgen"]["dnroDF"].get<std::string>());
        benchmark::DoNotOptimize(run(Database().agregarVentaConSecuencial(v)));
    }
}
BENCHMARK(BM_StepRequestAndStore)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StepSign(benchmark::State& state) {
    // Prepared before the loop, so building the XML is not part of the signing time.
    const QString xml = buildRfeXml(run(facturaJsonGenerador(std::nullopt, "01", ventaDePrueba(), "03")));
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(firmarRfeWindows(env->pkcs12, kPassword, "QR-SEC", xml,
                                                      SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)})));
    }
}
BENCHMARK(BM_StepSign)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StepSignUntuned(benchmark::State& state) {
    const QString xml = buildRfeXml(run(facturaJsonGenerador(std::nullopt, "01", ventaDePrueba(), "03")));
    // A copy of its own, unlike the shared options of the sales, so nothing has to be restored.
    // Apart from this flag the work equals BM_StepSign, and the difference between their medians
    // is the effect of the tuning.
    SignerOptions untuned{QStringLiteral(KESTROVA_BINARY_DIR)};
    untuned.tunedStart = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(run(firmarRfeWindows(env->pkcs12, kPassword, "QR-SEC", xml, untuned)));
}
BENCHMARK(BM_StepSignUntuned)
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_StepPdf(benchmark::State& state) {
    const QString xml = buildRfeXml(run(facturaJsonGenerador(std::nullopt, "01", ventaDePrueba(), "03")));
    // The invoice is read back from a really signed document. This runs once per repetition and
    // off the clock, so the benchmark takes much longer to run than its figures suggest.
    const QByteArray firmado = run(firmarRfeWindows(env->pkcs12, kPassword, "QR-SEC", xml,
                                                    SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)}));
    const Invoice invoice = parseInvoiceFromXml(QString::fromUtf8(firmado));
    for (auto _ : state) benchmark::DoNotOptimize(run(buildPdf(invoice, true)));
}
BENCHMARK(BM_StepPdf)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is built, which is when Qt picks its platform plugin;
    // no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Environment environment;
    env = &environment;
    const QString home = environment.home.path();
    // Moves the home and XDG folders into the temporary directory, for example XDG_CONFIG_HOME to
    // .config inside it, so the run neither reads nor changes the user's own data. It must come
    // before anything asks for a standard path.
    for (const auto& [name, sub] :
         {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/.config"},
          std::pair{"XDG_DATA_HOME", "/.local/share"}, std::pair{"XDG_CACHE_HOME", "/.cache"}}) {
        QDir().mkpath(home + sub);
        qputenv(name, QFile::encodeName(home + sub));
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Kestrova");
    QApplication::setApplicationName("kestrova-bench");
    // Fixes the default locale, so the formatting of numbers and dates does not depend on the
    // machine.
    QLocale::setDefault(QLocale(QStringLiteral("es_ES")));

    kestrova::sim::SimConfig config = kestrova::sim::SimConfig::withRandomSecrets();
    // Replaces the random key, because the shop stored by setUp has to present the same one.
    config.subscriptionKey = QStringLiteral("primaria;secundaria");
    environment.sim = std::make_unique<kestrova::sim::BackendSimulator>(config);
    environment.sim->start();
    {
        // Listening without a port number lets the system choose a free one. It is read while the
        // server listens, and the end of the block closes the server, so later connections to it
        // are refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        environment.closedPort = probe.serverPort();
    }
    // The order counts: the certificate needs the work folder, and setUp stores the certificate
    // and expects the settings to name the simulator already.
    environment.pkcs12 = makePkcs12();
    useBackend(environment.sim->baseUrl().toString());
    setUp();

    bench::addBuildContext();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The environment was declared before the application and so outlives it, but a widget must be
    // destroyed while the QApplication still exists.
    environment.panel.reset();
    setPrintingService(nullptr);
    return 0;
}
