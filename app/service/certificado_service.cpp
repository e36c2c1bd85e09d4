/*
 * Checks a PKCS#12 certificate file with OpenSSL and stores it, with its password encrypted, as
 * the one signature record in use. The text inputs go through number parsing, base64 decoding and
 * the private-key check before the password is encrypted and the database is touched, so input
 * refused on the way leaves the stored record as it was. Enrolment answers false when the check
 * turns the file down and throws for other failures.
 */
#include "service/certificado_service.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <QDateTime>
#include <QRegularExpression>
#include <memory>
#include <stdexcept>

#include "helper/certificate_password.h"
#include "helper/signer_certificate.h"
#include "service/database.h"
#include "utils/logger.h"

namespace {

enum class Pkcs12Content { unreadable, withPrivateKey, withoutPrivateKey };

Pkcs12Content readPkcs12(const QByteArray& file, const QString& password) {
    // Older PKCS#12 files are often encrypted with RC2-40, which OpenSSL 3 offers only through its
    // legacy provider.
    loadOpensslLegacyProvider();
    // d2i_PKCS12 moves the pointer it is given past the bytes it read, so it gets this local one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &bytes, long(file.size())),
                                                        PKCS12_free);
    if (!p12) {
        ERR_clear_error();
        return Pkcs12Content::unreadable;
    }
    const QByteArray pass = password.toUtf8();
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    const bool opened = PKCS12_parse(p12.get(), pass.constData(), &key, &cert, &others) == 1;
    // PKCS12_parse can succeed with a null key when the file holds only certificates; this is
    // noted before the key is freed.
    const bool withKey = key != nullptr;
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(others, X509_free);
    ERR_clear_error();
    if (!opened) return Pkcs12Content::unreadable;
    return withKey ? Pkcs12Content::withPrivateKey : Pkcs12Content::withoutPrivateKey;
}

// Both tests are needed: toLongLong alone would take "-5" or "+5", and the pattern alone would
// take "99999999999999999999", which overflows 64 bits.
int64_t parseUserId(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!digits.match(text).hasMatch() || !ok)
        throw std::runtime_error("El usuario del certificado no es un número: \"" + text.toStdString() +
                                 "\"");
    return value;
}

// Fails on a character outside the base64 alphabet instead of skipping it, so damaged text is not
// decoded into other bytes. Empty text decodes to an empty file, which validarCertificado turns
// down.
QByteArray decodeCertificate(const QString& base64) {
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("El certificado recibido no es base64 válido");
    return *decoded;
}

}  // namespace

QCoro::Task<bool> CertificadoService::validarCertificado(QByteArray certificado, QString password) {
    if (certificado.isEmpty()) co_return false;
    co_return readPkcs12(certificado, password) != Pkcs12Content::withoutPrivateKey;
}

QCoro::Task<bool> CertificadoService::guardarCertificadoEnBase64(QString certificadoBase64, QString password,
                                                                 QString code, QString usuarioId) {
    try {
        const int64_t userId = parseUserId(usuarioId);
        const QByteArray file = decodeCertificate(certificadoBase64);
        if (!co_await validarCertificado(file, password)) {
            appLog().warning(QStringLiteral("El certificado no es válido."));
            co_return false;
        }
        const CipheredText cipher = co_await aesEncryptString(password);

        FirmaModel firma;
        firma.certificado = QString::fromLatin1(file.toBase64());
        firma.passwordCifrado = cipher.ciphertext;
        firma.iv = cipher.iv;
        firma.fechaCreacion = QDateTime::currentDateTime();
        firma.usuarioId = userId;
        firma.code = code;
        // Built from the text, not the parsed number: "007" gives usuarioId 7 but the file name
        // "007.p12".
        firma.nombreArchivo = usuarioId + QStringLiteral(".p12");
        firma.estado = QStringLiteral("act");

        Database database;
        std::optional<FirmaModel> stored = co_await database.obtenerFirma();
        if (!stored) {
            co_await database.crearFirma(firma);
        } else {
            // One certificate in use: the new one takes the place (and the id) of the old.
            firma.id = stored->id;
            co_await database.actualizarFirma(firma);
        }
        co_return true;
    } catch (const std::exception& error) {
        appLog().severe(QStringLiteral("Fallo al guardar el certificado"), errorText(error));
        throw;
    }
}
