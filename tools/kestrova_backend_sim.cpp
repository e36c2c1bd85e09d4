// kestrova-backend-sim: the local back-end for running the application by hand under the sandbox
// profile. Secrets come from options or KESTROVA_SIM_* environment variables; those not given are
// drawn at random and shown once, so they can be copied into the sandbox's installation settings.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "backend_sim/backend_simulator.h"

using kestrova::sim::BackendSimulator;
using kestrova::sim::RecordedRequest;
using kestrova::sim::SimConfig;

namespace {

// One row per configurable secret: its command-line option, its environment variable, its help
// text and the SimConfig member it fills. The pointer to member lets main treat all rows alike,
// first to register the options and then to store their values.
struct Secret {
    const char* option;
    const char* environment;
    const char* description;
    QString SimConfig::*field;
};

// A new row gets its option, help text and environment lookup from the loops in main. Showing a
// drawn value is separate: main looks up the option name in its list of drawn secrets, so the
// strings used there must match the ones here.
const Secret kSecrets[] = {
    {"api-key", "KESTROVA_SIM_API_KEY", "API key handed out at enrolment (checked before its first \";\").",
     &SimConfig::subscriptionKey},
    {"service-user", "KESTROVA_SIM_SERVICE_USER", "Service account user name.", &SimConfig::serviceUser},
    {"service-password", "KESTROVA_SIM_SERVICE_PASSWORD", "Service account password.",
     &SimConfig::servicePassword},
    {"service-code", "KESTROVA_SIM_SERVICE_CODE", "Service account system code.",
     &SimConfig::serviceSystemCode},
    {"admin-password", "KESTROVA_SIM_ADMIN_PASSWORD", "Company web administrator password (enrolment).",
     &SimConfig::adminPassword},
    {"p12-password", "KESTROVA_SIM_P12_PASSWORD", "Password of the certificate given with --p12.",
     &SimConfig::certificatePassword},
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrova-backend-sim"));
    QTextStream out(stdout);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local simulator of the Kestrova back-end and invoice provider."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Port on 127.0.0.1 (default 8787; 0 takes a free one)."),
                      QStringLiteral("port"), QStringLiteral("8787")});
    parser.addOption({QStringLiteral("ruc"), QStringLiteral("Only this company tax number may enrol."),
                      QStringLiteral("ruc")});
    parser.addOption({QStringLiteral("p12"), QStringLiteral("PKCS#12 file handed out at enrolment."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("state"),
                      QStringLiteral("SQLite file that keeps documents, companies, customers and products "
                                     "across runs (made owner-only when absent)."),
                      QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("verbose"), QStringLiteral("Print one line per request (endpoint and status).")});
    // Every option has to be registered before process() runs, because that call ends the program
    // on an option it does not know.
    for (const Secret& secret : kSecrets) {
        parser.addOption({QString::fromLatin1(secret.option),
                          QString::fromLatin1(secret.description) + QStringLiteral(" Or $") +
                              QString::fromLatin1(secret.environment) + u'.',
                          QStringLiteral("value")});
    }
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    // The upper bound protects the later cast to quint16: 65536 would wrap to 0 and silently take
    // a free port. Text that is not a number, a negative number or an empty value fails in toUInt.
    // Bad arguments end with exit code 2, a failed start with 1.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "Puerto no válido: %s\n", qPrintable(parser.value(QStringLiteral("port"))));
        return 2;
    }

    // Every secret starts out random, so the loop below only overwrites those that were given and
    // notes the names of the rest.
    SimConfig config = SimConfig::withRandomSecrets();
    QStringList drawn;
    for (const Secret& secret : kSecrets) {
        QString value = parser.value(QString::fromLatin1(secret.option));
        // The command line wins over the environment. An empty value counts as not given in both
        // places, so a secret cannot be set to an empty string.
        if (value.isEmpty()) value = qEnvironmentVariable(secret.environment);
        if (value.isEmpty()) {
            drawn << QString::fromLatin1(secret.option);
        } else {
            // Member access binds tighter than .*, so this reads as config.*(secret.field).
            config.*secret.field = value;
        }
    }
    config.companyRuc = parser.value(QStringLiteral("ruc"));
    if (parser.isSet(QStringLiteral("p12"))) {
        QFile file(parser.value(QStringLiteral("p12")));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "No se pudo leer el certificado: %s\n", qPrintable(file.errorString()));
            return 2;
        }
        config.certificateP12 = file.readAll();
    }

    BackendSimulator simulator(config);
    try {
        // The state file is attached before the simulator starts listening. An exception from
        // either step ends the program here, before any secret is printed.
        if (parser.isSet(QStringLiteral("state"))) simulator.persistIn(parser.value(QStringLiteral("state")));
        simulator.start(static_cast<quint16>(port));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }

    // The address comes from the simulator, not from the option, since with --port 0 the real port
    // is known only after start. Qt::endl also flushes, so the line appears at once when output is
    // piped.
    out << "kestrova-backend-sim escuchando en " << simulator.baseUrl().toString() << Qt::endl;
    // One drawn value is enough to print all three, given ones included, so the block can be
    // pasted whole.
    if (drawn.contains(QStringLiteral("service-user")) ||
        drawn.contains(QStringLiteral("service-password")) ||
        drawn.contains(QStringLiteral("service-code"))) {
        out << "Cuenta de servicio de esta sesión (para la configuración de instalación del sandbox):\n"
            << "[backend]\nserviceUser=" << config.serviceUser
            << "\nservicePassword=" << config.servicePassword
            << "\nserviceSystemCode=" << config.serviceSystemCode << Qt::endl;
    }
    if (drawn.contains(QStringLiteral("admin-password"))) {
        out << "Contraseña de administrador de la empresa (inscripción): " << config.adminPassword
            << Qt::endl;
    }

    // The recovery codes stand in for an e-mail, so the console is their mailbox.
    QObject::connect(
        &simulator, &BackendSimulator::answered, &app, [&](const RecordedRequest& request, int status) {
            if (request.endpoint == QLatin1String(kestrova::sim::endpoint::kGetReset) && status == 200) {
                // The company number is the last path segment, percent-decoded: a path ending in
                // /1234%2D5 yields 1234-5.
                const QString ruc =
                    QString::fromUtf8(QByteArray::fromPercentEncoding(request.path().split('/').last()));
                if (const auto code = simulator.recoveryCode(ruc)) {
                    out << "(correo simulado) código de recuperación para " << ruc << ": " << *code
                        << Qt::endl;
                }
            }
            if (parser.isSet(QStringLiteral("verbose"))) {
                out << request.method << ' '
                    << (request.endpoint.isEmpty() ? QStringLiteral("(sin endpoint)") : request.endpoint)
                    << " -> " << status << Qt::endl;
            }
        });
    // The handler above holds references to main's locals, which stay alive because main does not
    // return until the event loop ends.
    return app.exec();
}
