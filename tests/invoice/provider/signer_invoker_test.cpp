/*
 * Tests firmarRfeWindows, which hands an unsigned invoice, a PKCS#12 certificate and a password to
 * a Java signer process and returns the signed document. Some tests run the real signer and have
 * xmlsec1 verify the result; others replace the Java program with a shell script that records its
 * input, answers in odd ways, fails or hangs. The signer archive is looked for beside the folder
 * named in SignerOptions, and the runtime there or in the installation setting, so a test prepares
 * both before it signs. Settings and the working folder are shared by the whole process, and the
 * fixture resets them after each test.
 */
#include "invoice/provider/signer_invoker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <nlohmann/json.hpp>

#include "invoice/provider/rfe_xml_builder.h"
#include "invoice/provider/rfe_xml_reader.h"
#include "support/fake_signer.h"
#include "support/invoice_request_sample.h"
#include "support/test_certificates.h"
#include "support/test_env.h"
#include "utils/installation_settings.h"

namespace signer_invoker_test {

using kestrova::test::makePkcs12;
using kestrova::test::Pkcs12Kind;
using kestrova::test::run;
using namespace std::chrono_literals;

// The JDK's PKCS#12 store takes printable ASCII passwords only.
const QString kPassword = QStringLiteral("cl\"a\\ve 7");

// JAVA_HOME wins when it is set. Otherwise the java found on the search path is followed through
// its symbolic links, since the link itself often lies in a general folder such as /usr/bin, and
// the home is the parent of the folder holding the real program: /opt/jdk/bin/java gives /opt/jdk.
QString jdkHome() {
    const QByteArray configured = qgetenv("JAVA_HOME");
    if (!configured.isEmpty()) return QString::fromLocal8Bit(configured);
    const QString java = QFileInfo(QStandardPaths::findExecutable("java")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(java).absolutePath() + "/..");
}

// Creates the missing parent folders first, so tests can write deep into a new tree, and replaces
// a file that already exists.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return out.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers check
// the content they expect.
QByteArray readFile(const QString& path) {
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Runs the task to its end and turns its outcome into text. Success gives "(signed)", so a test
// that expects an error message fails with a readable difference and not with a missing exception.
std::string errorOf(QCoro::Task<QByteArray>&& task) {
    try {
        run(std::move(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(signed)";
}

// Luhn check over the digits of the code, counted from the right. The last digit, the check digit,
// is taken as it is and every second digit after that is doubled. Letters and hyphens are skipped
// without disturbing the alternation. For example, "18" gives 8 + 2 = 10 and is valid.
bool luhnValid(const QString& code) {
    int sum = 0;
    bool twice = false;
    for (qsizetype i = code.size() - 1; i >= 0; --i) {
        if (!code.at(i).isDigit()) continue;
        int d = code.at(i).digitValue();
        // A doubled value above 9 counts as the sum of its two digits, which is the same as taking
        // away 9: 7 becomes 14 and then 5.
        if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

int xmlsecVerify(const QByteArray& signedXml, const QString& folder) {
    const QString file = folder + "/signed.xml";
    writeFile(file, signedXml);
    QProcess verifier;
    verifier.start("xmlsec1", {"--verify", "--trusted-pem", kestrova::test::certificatePemPath(), file});
    if (!verifier.waitForFinished(60000)) return -1;
    return verifier.exitStatus() == QProcess::NormalExit ? verifier.exitCode() : -1;
}

// Gives each test its own temporary folder and helpers that build installations inside it.
// googletest makes a new fixture object for each test, so the folder and the file counter start
// afresh.
class SignerInvokerTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time that folder is removed.
    void TearDown() override {
        useRuntimeSetting(std::nullopt);
        QDir::setCurrent(_startFolder);
    }

    // The installation setting signer/runtimeDir, written to a settings file of its own.
    void useRuntimeSetting(const std::optional<QString>& folder) {
        // The counter gives each call a new file name, so a test can switch the setting several
        // times without rewriting a file that was loaded before.
        const QString file = _dir.path() + QStringLiteral("/kestrova-%1.ini").arg(++_settingsFiles);
        QByteArray text = "[general]\nprofile=sandbox\n";
        if (folder) text += "[signer]\nruntimeDir=\"" + folder->toUtf8() + "\"\n";
        writeFile(file, text);
        // Leaves the file open to its owner alone, and does so before the settings are loaded from
        // it.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        InstallationSettings::reloadForTesting(file);
    }

    // Lays out an installation under the test's folder. Without `shippedRuntime` it has no Java of
    // its own, and the signer then depends on the installation setting.
    QString executableFolder(const QString& name, bool realArchive,
                             const std::optional<QString>& shippedRuntime) {
        return kestrova::test::executableFolder(_dir.path() + "/" + name, realArchive, shippedRuntime);
    }
    QString fakeRuntime(const QString& name, const QByteArray& body) {
        return kestrova::test::fakeRuntime(_dir.path() + "/" + name, body);
    }

    // Still holds the word "buscar" in dId and dSeg, which the signer has to replace.
    QByteArray unsignedXml() const { return buildRfeXml(kestrova::test::sampleInvoiceRequest()).toUtf8(); }

    QTemporaryDir _dir;
    int _settingsFiles = 0;
    // Taken when the fixture is built, before a test body can change the working folder.
    const QString _startFolder = QDir::currentPath();
};

// The full path with the real signer, once for each kind of PKCS#12 file. The result is checked in
// three ways: the invoice reader must find the expected values, the document id must have the
// right shape and check digit, and xmlsec1 must accept the signature.
TEST_F(SignerInvokerTest, SignsThroughTheSignerAndAnIndependentVerifierAcceptsIt) {
    // Stops the test early with a hint; without the verifier, the later failures would look like
    // bad signatures.
    ASSERT_EQ(QProcess::execute("xmlsec1", {"--version"}), 0)
        << "xmlsec1 is needed (scripts/install-deps.sh)";
    // This counts only if no signer/jre lies beside the executable, as a shipped runtime is taken
    // first.
    useRuntimeSetting(jdkHome());
    const SignerOptions options{QStringLiteral(KESTROVA_BINARY_DIR)};
    for (Pkcs12Kind kind : {Pkcs12Kind::modern, Pkcs12Kind::legacy}) {
        const QByteArray signedXml =
            run(firmarRfeWindows(makePkcs12(kind, kPassword), kPassword, "QR-SEC", unsignedXml(), options));
        const QString text = QString::fromUtf8(signedXml);
        // The word stood in both dId and dSeg, so this one check covers both replacements.
        EXPECT_FALSE(text.contains("buscar"));
        EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rFE "))
            << text.left(80).toStdString();
        EXPECT_FALSE(text.contains(kPassword));

        const Invoice invoice = parseInvoiceFromXml(text);
        // FE, type 01, taxpayer kind 2, tax number (20), check digit (3), branch (4), date, number,
        // billing point, emission type 03, environment 1, nine security digits, a check digit.
        static const QRegularExpression cufe(
            "^FE0120000155596713-2-2015059000120240305000000004500203"
            "1\\d{9}\\d$");
        // Shorter values are padded with zeros on the left: the 16 characters of 155596713-2-2015
        // become 20, and 59 becomes 059. The nine security digits are matched by shape alone.
        EXPECT_TRUE(cufe.match(invoice.dId).hasMatch()) << invoice.dId.toStdString();
        EXPECT_TRUE(luhnValid(invoice.dId)) << invoice.dId.toStdString();
        EXPECT_EQ(invoice.totals.dVTot, QString("19.26"));
        EXPECT_EQ(invoice.items.at(0).dDescProd, QString("Café molido"));
        EXPECT_EQ(invoice.dQRCode, std::nullopt);

        EXPECT_EQ(xmlsecVerify(signedXml, _dir.path()), 0);
        // The verifier really checks: an altered total is refused.
        QByteArray altered = signedXml;
        // Changes a single digit after signing. The total was confirmed as 19.26 a few lines
        // earlier, so the replacement does find its text.
        altered.replace("<dVTot>19.26</dVTot>", "<dVTot>19.27</dVTot>");
        EXPECT_NE(xmlsecVerify(altered, _dir.path()), 0);
    }
}

// The certificate is locked with one password and opened with another. The signer's own message
// has to reach the caller together with its exit code, and the password that was tried must not
// appear in it.
TEST_F(SignerInvokerTest, WrongCertificatePasswordGivesTheSignersErrorWithoutTheSecret) {
    useRuntimeSetting(jdkHome());
    const std::string error =
        errorOf(firmarRfeWindows(makePkcs12(Pkcs12Kind::modern, "la buena"), "Mala-Clave-77", "QR",
                                 unsignedXml(), SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)}));
    // Searching backwards from position 0 can match only at the very start, so this tests a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(error.rfind("Firma falló (code 3): No se pudo abrir el certificado", 0), 0u) << error;
    EXPECT_EQ(error.find("Mala-Clave-77"), std::string::npos);
}

TEST_F(SignerInvokerTest, CertificateWithAnAccentedPasswordSigns) {
    const QString accented = QString::fromUtf8("contraseña");
    const SignerOptions options{QStringLiteral(KESTROVA_BINARY_DIR)};
    for (Pkcs12Kind kind : {Pkcs12Kind::modern, Pkcs12Kind::legacy}) {
        const QByteArray signedXml =
            run(firmarRfeWindows(makePkcs12(kind, accented), accented, "QR", unsignedXml(), options));
        EXPECT_EQ(xmlsecVerify(signedXml, _dir.path()), 0);
    }

    // What the signer is handed: the same key under a one-time password of plain ASCII, never the
    // user's password.
    const QString runtime = fakeRuntime("repacked", "cat > \"$here/request\"\nprintf 'QUFB'");
    useRuntimeSetting(runtime);
    const QString exe = executableFolder("repacked-app", false, std::nullopt);
    const QByteArray original = makePkcs12(Pkcs12Kind::modern, accented);
    run(firmarRfeWindows(original, accented, "QR", unsignedXml(), SignerOptions{exe}));
    const QByteArray sent = readFile(runtime + "/bin/request");
    EXPECT_EQ(sent.indexOf(accented.toUtf8()), -1);
    const auto request = nlohmann::ordered_json::parse(sent.toStdString());
    const QString pass = QString::fromStdString(request["pass"].get<std::string>());
    // 64 lowercase hex digits are plain ASCII, which the Java key store can take whatever
    // characters the user's password has.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(pass).hasMatch()) << pass.toStdString();
    const QByteArray p12 =
        QByteArray::fromBase64(QByteArray::fromStdString(request["p12B64"].get<std::string>()));
    EXPECT_NE(p12, original);
    writeFile(_dir.path() + "/repacked.p12", p12);
    // Opening the repacked file with the password from the same request proves that the two belong
    // together and that the private key is inside.
    const QByteArray key = kestrova::test::runOpenssl(
        {"pkcs12", "-in", _dir.path() + "/repacked.p12", "-passin", "pass:" + pass, "-nodes", "-nocerts"});
    EXPECT_TRUE(key.contains("PRIVATE KEY"));
    // A second signing gets another password.
    run(firmarRfeWindows(original, accented, "QR", unsignedXml(), SignerOptions{exe}));
    // The second signing has overwritten the request file, so it is read again, while `pass` still
    // holds the value of the first run.
    const auto again = nlohmann::ordered_json::parse(readFile(runtime + "/bin/request").toStdString());
    EXPECT_NE(QString::fromStdString(again["pass"].get<std::string>()), pass);
}

// The configured runtime prints an error and exits with code 9. Signing can therefore succeed only
// if the runtime in signer/jre is used, which the resolved path shows directly as well.
TEST_F(SignerInvokerTest, RuntimeShippedBesideTheExecutableComesFirst) {
    useRuntimeSetting(fakeRuntime("broken", "echo roto >&2; exit 9"));
    const QString exe = executableFolder("app", true, jdkHome());
    EXPECT_EQ(_resolveRuntimeDir(SignerOptions{exe}), exe + "/signer/jre");
    const QByteArray signedXml = run(
        firmarRfeWindows(makePkcs12(Pkcs12Kind::modern, "x"), "x", "QR", unsignedXml(), SignerOptions{exe}));
    EXPECT_TRUE(signedXml.contains("<ds:SignatureValue>"));
}

// First checks when the archive option is passed: with the runtime in the build's signer/jre, but
// not with another JDK, and with tuning switched off there are no JVM options at all. Then it
// signs with two unsuitable archives, and both runs must still give a valid signature.
TEST_F(SignerInvokerTest, ClassArchiveOfTheBuildIsUsedAndABadOneDoesNotStopSigning) {
    const QString built = QStringLiteral(KESTROVA_BINARY_DIR) + "/signer/lib/pelmorix.jsa";
    ASSERT_TRUE(QFileInfo::exists(built)) << "the build makes the signer's class-data archive";
    const QString builtRuntime = QStringLiteral(KESTROVA_BINARY_DIR) + "/signer/jre";
    EXPECT_TRUE(_signerJvmOptions(builtRuntime, SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)})
                    .contains("-XX:SharedArchiveFile=" + built));
    EXPECT_FALSE(_signerJvmOptions(jdkHome(), SignerOptions{QStringLiteral(KESTROVA_BINARY_DIR)})
                     .join(' ')
                     .contains("SharedArchiveFile"));
    SignerOptions untuned{QStringLiteral(KESTROVA_BINARY_DIR)};
    untuned.tunedStart = false;
    EXPECT_TRUE(_signerJvmOptions(builtRuntime, untuned).isEmpty());

    // An archive made for another jar only warns on standard error; a damaged one can crash the JVM,
    // which is then started once more without it.
    const QByteArray archive = readFile(built);
    const QByteArray cert = makePkcs12(Pkcs12Kind::modern, "x");
    // The first copy is complete but lies beside another installation's jar; the second keeps just
    // the first third of the bytes.
    for (const QByteArray& copy : {archive, archive.left(archive.size() / 3)}) {
        // The two copies differ in size, so the size gives each one its own folder.
        const QString exe = executableFolder(QStringLiteral("cds-%1").arg(copy.size()), true, jdkHome());
        // Has to come after executableFolder(), so that this archive is the one the signer finds.
        writeFile(exe + "/signer/lib/pelmorix.jsa", copy);
        const QByteArray signedXml =
            run(firmarRfeWindows(cert, "x", "QR", unsignedXml(), SignerOptions{exe}));
        EXPECT_EQ(xmlsecVerify(signedXml, _dir.path()), 0) << copy.size();
    }
    // By default a crashing JVM leaves its report in the working folder, so an empty list shows
    // that the failed start left no files behind.
    EXPECT_EQ(QDir::current().entryList({"hs_err*", "core*"}, QDir::Files), QStringList());
}

TEST_F(SignerInvokerTest, MissingRuntimeIsNeverLookedForInTheWorkingFolder) {
    // The working folder holds a complete installation; it must not count.
    const QString working = executableFolder("working", false, fakeRuntime("cwd-runtime", "echo QUFB"));
    // TearDown() switches back to the first folder.
    QDir::setCurrent(working);
    const QByteArray cert = makePkcs12(Pkcs12Kind::modern, "x");
    // This folder has neither jar nor runtime, and the error expected below is about the jar: the
    // archive is checked before the runtime.
    const QString bare = _dir.path() + "/bare";
    QDir().mkpath(bare);
    const QString withArchive = executableFolder("only-archive", false, std::nullopt);

    useRuntimeSetting(std::nullopt);
    EXPECT_EQ(errorOf(firmarRfeWindows(cert, "x", "QR", unsignedXml(), SignerOptions{bare})),
              ("No se encontró el firmador " + bare + "/signer/lib/pelmorix.jar. Verifica el empaquetado.")
                  .toStdString());
    EXPECT_EQ(errorOf(firmarRfeWindows(cert, "x", "QR", unsignedXml(), SignerOptions{withArchive})),
              "No se encontró el entorno Java del firmador. Verifica el empaquetado.");
    useRuntimeSetting(QStringLiteral("signer/jre"));  // exists under the working folder
    EXPECT_NE(errorOf(firmarRfeWindows(cert, "x", "QR", unsignedXml(), SignerOptions{withArchive}))
                  .find("debe ser una ruta absoluta"),
              std::string::npos);
    useRuntimeSetting(_dir.path() + "/no-such-runtime");
    EXPECT_EQ(errorOf(firmarRfeWindows(cert, "x", "QR", unsignedXml(), SignerOptions{withArchive})),
              "No se encontró el entorno Java del firmador. Verifica el empaquetado.");
    // A runtime folder without its program: the operating system's start failure.
    QDir().mkpath(_dir.path() + "/empty-runtime");
    // The folder exists, so the lookup accepts it, and the failure comes later, when bin/java
    // cannot be started. The message has to name that full path.
    useRuntimeSetting(_dir.path() + "/empty-runtime");
    EXPECT_EQ(errorOf(firmarRfeWindows(cert, "x", "QR", unsignedXml(), SignerOptions{withArchive}))
                  .rfind("No se pudo iniciar el firmador (" +
                             (_dir.path() + "/empty-runtime/bin/java").toStdString(),
                         0),
              0u);
}

// Fixes both sides of the exchange: the exact command line, the JSON request on standard input and
// the base64 answer on standard output. The texts hold quotes, a backslash and accented letters,
// so wrong escaping or a wrong encoding would show.
TEST_F(SignerInvokerTest, SpeaksTheProtocolOverStandardInputAndOutput) {
    const QByteArray signedBytes = QByteArray("<rFE>firmado ñ</rFE>").repeated(20);
    // Writes the arguments one to a line, keeps standard input as it came and prints the prepared
    // answer. The files land in the runtime's bin folder, which is where the test reads them.
    const QString runtime = fakeRuntime("recorder",
                                        "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                                        "cat > \"$here/request\"\n"
                                        "printf '%s' '" +
                                            signedBytes.toBase64() + "'");
    useRuntimeSetting(runtime);
    const QString exe = executableFolder("recorder-app", false, std::nullopt);
    const QByteArray cert("\x30\x82\x01\x00certificado", 15);
    const QString xml = QString::fromUtf8("<rFE>ñ & \"x\"</rFE>");
    const QString password = QString::fromUtf8("cl\"a\\ve ñ");
    EXPECT_EQ(run(firmarRfeWindows(cert, password, "QR \"sec\"", xml, SignerOptions{exe})), signedBytes);

    // No class-data archive with a runtime other than the shipped one: it was made with that one.
    EXPECT_EQ(QString::fromUtf8(readFile(runtime + "/bin/args")).split('\n', Qt::SkipEmptyParts),
              (QStringList{"-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC", "-XX:-UsePerfData", "-Xshare:auto",
                           "-Xlog:disable", "-Xlog:all=warning:stderr", "-XX:-CreateCoredumpOnCrash",
                           "-XX:ErrorFile=/dev/null", "-cp", exe + "/signer/lib/pelmorix.jar",
                           "com.quelva.pelmorix.main"}));
    // An ordered JSON type is needed here: the default one sorts its keys, and the order checked
    // below would be lost.
    const auto request = nlohmann::ordered_json::parse(readFile(runtime + "/bin/request").toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : request.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"xmlB64", "p12B64", "pass", "securityCode"}));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(request["xmlB64"].get<std::string>())),
              xml.toUtf8());
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(request["p12B64"].get<std::string>())), cert);
    // The accented password arrives unchanged here, where the certificate bytes are not a PKCS#12
    // store. With a real store the signer gets a one-time password for it, as the
    // accented-password test shows.
    EXPECT_EQ(QString::fromStdString(request["pass"].get<std::string>()), password);
    EXPECT_EQ(request["securityCode"], "QR \"sec\"");
    // Looks at the raw bytes, because parsing has already undone the escapes. In the file, the
    // quote and the backslash must each have a backslash before them.
    EXPECT_NE(readFile(runtime + "/bin/request").indexOf("cl\\\"a\\\\ve"), -1);  // escaped as JSON requires
}

// A table of scripts that act as the signer, each with the answer or error that must reach the
// caller. It covers the accepted answer forms, unusable output, exit codes and a killed process.
TEST_F(SignerInvokerTest, AnswersAndFailuresOfTheSigner) {
    const QByteArray payload =
        QByteArray("<rFE xmlns=\"http://dgi-fep.mef.gob.pa\"><dId>FE01</dId></rFE>").repeated(4);
    QByteArray wrapped;
    const QByteArray b64 = payload.toBase64();
    // The 240 bytes of the payload give 320 base64 characters: four lines of 76 and a last one of
    // 16, each ending in CRLF.
    for (qsizetype at = 0; at < b64.size(); at += 76) wrapped += b64.mid(at, 76) + "\r\n";
    // The script for this row writes 3000 letters, 6000 bytes, and the error message must keep
    // exactly the first 1024 of them without cutting a letter in half.
    const QString cut = QString(1024, QChar(0xE9));  // 2048 bytes of UTF-8

    struct Case {
        const char* name;
        QByteArray script;
        QByteArray answer;        // written to "$here/answer"
        std::string error;        // empty: signs and gives `payload`
        bool exactError = false;  // else the failure text begins with `error`
    };
    // The row with much error output writes 400,000 bytes before its answer, more than a pipe
    // usually holds. A caller that read standard output first and the error output later would
    // leave the script blocked.
    const std::vector<Case> cases = {
        {"base64 wrapped at 76 with CRLF", "cat \"$here/answer\"", wrapped, ""},
        {"JSON object with blanks", "cat \"$here/answer\"", "  {\"xmlSignedB64\": \"  " + b64 + " \"}\n", ""},
        {"much error output before the answer",
         "head -c 400000 /dev/zero | tr '\\0' 'e' >&2\ncat \"$here/answer\"", b64, ""},
        {"JSON object without the key", "cat \"$here/answer\"", "{\"otro\": \"" + b64 + "\"}",
         "La respuesta del firmador no es base64 válido"},
        {"garbage", "echo 'esto no es base64 ###'", "", "La respuesta del firmador no es base64 válido"},
        {"empty answer", "true", "", "El firmador no devolvió ningún documento firmado"},
        {"output that is not UTF-8", "printf '\\377\\376'", "",
         "La salida del firmador no es texto UTF-8 válido"},
        {"error output that is not UTF-8", "printf '\\377' >&2; exit 1", "",
         "La salida de errores del firmador no es texto UTF-8 válido"},
        {"exit code 2", "echo 'el certificado caducó' >&2; exit 2", "",
         "Firma falló (code 2): el certificado caducó\n", true},
        {"long error text", "i=0; while [ $i -lt 3000 ]; do printf 'é' >&2; i=$((i+1)); done; exit 1", "",
         "Firma falló (code 1): " + cut.toStdString(), true},
        {"crash", "kill -9 $$", "", "Firma falló (el firmador terminó de forma anormal)"},
    };
    // One installation without its own Java serves all rows; what changes from row to row is the
    // runtime setting.
    const QString exe = executableFolder("fake-app", false, std::nullopt);
    int n = 0;
    for (const Case& c : cases) {
        const QString runtime = fakeRuntime(QStringLiteral("fake-%1").arg(++n), c.script);
        // Must be in place before signing, since the script reads it from its own folder.
        writeFile(runtime + "/bin/answer", c.answer);
        useRuntimeSetting(runtime);
        if (c.error.empty()) {
            EXPECT_EQ(run(firmarRfeWindows("p12", "x", "QR", "<rFE/>", SignerOptions{exe})), payload)
                << c.name;
            continue;
        }
        const std::string error = errorOf(firmarRfeWindows("p12", "x", "QR", "<rFE/>", SignerOptions{exe}));
        if (c.exactError) {
            EXPECT_EQ(error, c.error) << c.name;
        } else {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
        }
    }
}

TEST_F(SignerInvokerTest, ASignerThatHangsIsKilledAtTheTimeOut) {
    // The shell records its process id and then turns into sleep through exec, so the id stays the
    // same. The id in the file is thus that of the very process that has to be stopped.
    const QString runtime = fakeRuntime("hangs", "echo $$ > \"$here/pid\"\nexec sleep 30");
    useRuntimeSetting(runtime);
    const QString exe = executableFolder("hang-app", false, std::nullopt);
    const std::string error =
        errorOf(firmarRfeWindows("p12", "x", "QR", "<rFE/>", SignerOptions{exe, 300ms}));
    EXPECT_EQ(error, "El firmador no terminó en 300 ms y se detuvo");
    const qint64 pid = readFile(runtime + "/bin/pid").trimmed().toLongLong();
    // Zero would mean that the script never wrote its id, and kill() with 0 would address the
    // test's own process group.
    ASSERT_GT(pid, 0);
    // No process outlives the call.
    EXPECT_EQ(::kill(pid_t(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace signer_invoker_test
