/*
 * Drives CertificadoService end to end: which certificate files it accepts, what it stores for
 * them and how it reports input it cannot use. makePkcs12 builds the files in memory,
 * guardarCertificadoEnBase64 takes them as base64 text, and the stored rows are read back with
 * listarFirmas. Passwords are checked by deciphering the stored text with the iv and user id of
 * the same row. The fixture collects log lines while a test runs, so refusals and failures are
 * also checked by what was logged.
 */
#include "service/database/certificado_service.h"

#include <QFile>
#include <QStringList>

#include "helper/aes_cbc.h"
#include "helper/certificate_password.h"
#include "helper/master_key.h"
#include "model/firma_model.h"
#include "support/db_fixture.h"
#include "support/test_certificates.h"
#include "utils/logger.h"

namespace certificado_service_test {

using kestrova::test::makePkcs12;
using kestrova::test::Pkcs12Kind;
using kestrova::test::run;

class CertificadoServiceTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&FirmaModel::schema()}; }
    void SetUp() override {
        DbFixture::SetUp();
        Logger::setRootLevel(LogLevel::ALL);
        // One string per record: level name, message and, if there is one, the error after " | ".
        // A test can thus match a whole line, or search the error text along with the message.
        _subscription = Logger::subscribe([this](const LogRecord& r) {
            _logged << logLevelName(r.level) + " " + r.message + (r.error ? " | " + *r.error : QString());
        });
    }
    void TearDown() override {
        // The subscribed lambda holds this, so it has to be removed while the fixture object still
        // exists. Doing it first also keeps the base teardown's log lines out of _logged.
        Logger::unsubscribe(_subscription);
        DbFixture::TearDown();
    }

    static QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
    static std::vector<FirmaModel> stored() { return run(Database().listarFirmas()); }

    int _subscription = 0;
    QStringList _logged;
};

TEST_F(CertificadoServiceTest, ChecksForAPrivateKeyIncludingInLegacyFiles) {
    struct Case {
        const char* name;
        QByteArray file;
        QString password;
        bool accepted;
    };
    // A file is refused when it is empty, or when it opens and turns out to hold no key. One that
    // cannot be opened is accepted, because nothing can be said about its key: the same keyless
    // file gives false with "clave" and true with "otra".
    const std::vector<Case> cases = {
        {"empty file", QByteArray(), "x", false},
        {"modern file with key", makePkcs12(Pkcs12Kind::modern, "clave"), "clave", true},
        {"modern file without key", makePkcs12(Pkcs12Kind::modernWithoutKey, "clave"), "clave", false},
        // RC2-40 certificate bags only open through the legacy provider: without it the file would
        // count as unreadable, and so be accepted.
        {"legacy file with key", makePkcs12(Pkcs12Kind::legacy, "clave"), "clave", true},
        {"legacy file without key", makePkcs12(Pkcs12Kind::legacyWithoutKey, "clave"), "clave", false},
        {"wrong password", makePkcs12(Pkcs12Kind::modernWithoutKey, "clave"), "otra", true},
        {"not PKCS#12", QByteArray("no es un certificado"), "clave", true},
        {"empty password", makePkcs12(Pkcs12Kind::modernWithoutKey, ""), "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(CertificadoService::validarCertificado(c.file, c.password)), c.accepted) << c.name;
}

TEST_F(CertificadoServiceTest, StoresTheCertificateWithItsPasswordEnciphered) {
    // The quote, the space and the non-ASCII letter have to survive both opening the file and the
    // enciphering round trip.
    const QByteArray file = makePkcs12(Pkcs12Kind::modern, "cl\"ave ñ");
    // Taken before the save, as the lower bound for fechaCreacion below.
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_TRUE(
        run(CertificadoService::guardarCertificadoEnBase64(base64(file), "cl\"ave ñ", "QR-1", "0801")));
    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    const FirmaModel& f = all[0];
    EXPECT_NE(f.id, kAutoIncrement);
    EXPECT_EQ(f.certificado, base64(file));
    // The user id is read as a decimal number, so "0801" becomes 801, while the file name keeps
    // the text as given, leading zero included.
    EXPECT_EQ(f.usuarioId, 801);
    EXPECT_EQ(f.nombreArchivo, QString("0801.p12"));
    EXPECT_EQ(f.code, QString("QR-1"));
    EXPECT_EQ(f.estado, QString("act"));
    // The added millisecond tolerates a creation time that reads up to 1 ms earlier than before.
    EXPECT_GE(f.fechaCreacion.addMSecs(1), before);
    EXPECT_FALSE(f.passwordCifrado->contains("ave"));
    // Deciphering needs the cipher text, its iv and the user id together; a row that mixed values
    // of two saves could not be read.
    EXPECT_EQ(run(aesDecryptString(*f.passwordCifrado, *f.iv, f.usuarioId)), QString::fromUtf8("cl\"ave ñ"));
    EXPECT_TRUE(f.isValid());
}

TEST_F(CertificadoServiceTest, ASecondEnrolmentReplacesTheRecordInUseAndUpgradesALegacyPassword) {
    // A record from before the master key: the password enciphered under SHA-256 of the user id.
    FirmaModel legacy;
    legacy.certificado = "MIIKviejo";
    const QByteArray iv = secureRandomBytes(16);
    // This form is plain base64, whose alphabet has no colon, so it can never be mistaken for a
    // value that starts with "mk:".
    legacy.passwordCifrado = base64(aesCbcEncrypt(generarClaveDesdeUID(801), iv, "vieja"));
    legacy.iv = base64(iv);
    legacy.usuarioId = 801;
    legacy.code = "QR-0";
    run(Database().crearFirma(legacy));
    // Read back from the row, to compare with the id found after the second save.
    const int64_t id = stored().at(0).id;
    // Shows that the old form is still readable before the upgrade; otherwise the checks below
    // would say nothing about a working legacy record.
    EXPECT_EQ(run(aesDecryptString(*legacy.passwordCifrado, *legacy.iv, 801)), "vieja");

    const QByteArray file = makePkcs12(Pkcs12Kind::modern, "nueva");
    EXPECT_TRUE(run(CertificadoService::guardarCertificadoEnBase64(base64(file), "nueva", "QR-2", "801")));
    const auto all = stored();
    ASSERT_EQ(all.size(), 1u);
    // One row with the same id means the record was overwritten in place, not added beside the old
    // one.
    EXPECT_EQ(all[0].id, id);
    EXPECT_EQ(all[0].certificado, base64(file));
    EXPECT_EQ(all[0].code, QString("QR-2"));
    EXPECT_TRUE(all[0].passwordCifrado->startsWith("mk:"));
    EXPECT_EQ(run(aesDecryptString(*all[0].passwordCifrado, *all[0].iv, all[0].usuarioId)), "nueva");
}

TEST_F(CertificadoServiceTest, AcceptsAFileItCannotOpen) {
    // The problem shows when the signer uses it.
    EXPECT_TRUE(run(CertificadoService::guardarCertificadoEnBase64(
        base64(makePkcs12(Pkcs12Kind::modern, "a")), "b", "QR", "5")));
    // The text decodes as base64 but is no PKCS#12 file, so it passes like the wrong password
    // above. Both saves succeed, and the second takes over the first one's row, which leaves one.
    EXPECT_TRUE(run(CertificadoService::guardarCertificadoEnBase64(base64("no es pkcs12"), "b", "QR", "5")));
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(CertificadoServiceTest, RefusedCertificatesAreNotStored) {
    for (const QByteArray& file : {QByteArray(), makePkcs12(Pkcs12Kind::modernWithoutKey, "a")}) {
        _logged.clear();
        // A refusal is an ordinary false result with a warning in the log, unlike the malformed
        // input of the next test, which throws.
        EXPECT_FALSE(run(CertificadoService::guardarCertificadoEnBase64(base64(file), "a", "QR", "5")));
        EXPECT_TRUE(_logged.contains("WARNING El certificado no es válido."))
            << _logged.join("\n").toStdString();
    }
    EXPECT_TRUE(stored().empty());
}

TEST_F(CertificadoServiceTest, BadInputIsLoggedAndReachesTheCaller) {
    const QString file = base64(makePkcs12(Pkcs12Kind::modern, "Pw-9Zq!"));
    struct Case {
        QString certificate;
        QString userId;
    };
    // The user id must be plain digits that fit the number type: empty text, a letter, a sign, a
    // leading space and a value beyond the 64-bit range all fail. The last case has a good id and
    // breaks on the certificate text instead.
    for (const Case& c : {Case{file, ""}, Case{file, "8a01"}, Case{file, "-801"}, Case{file, " 801"},
                          Case{file, "99999999999999999999"}, Case{"no es base64!", "801"}}) {
        _logged.clear();
        EXPECT_THROW(
            run(CertificadoService::guardarCertificadoEnBase64(c.certificate, "Pw-9Zq!", "QR", c.userId)),
            std::runtime_error)
            << c.userId.toStdString();
        // Has to be an ASSERT, since last() must not be called on an empty list.
        ASSERT_FALSE(_logged.isEmpty());
        EXPECT_TRUE(_logged.last().startsWith("SEVERE Fallo al guardar el certificado"))
            << _logged.last().toStdString();
        // The password never reaches the log.
        EXPECT_FALSE(_logged.join("\n").contains("Pw-9Zq!")) << _logged.join("\n").toStdString();
    }
    EXPECT_TRUE(stored().empty());
}

}  // namespace certificado_service_test
