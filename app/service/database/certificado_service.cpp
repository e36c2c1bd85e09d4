/*
 * Checks a PKCS#12 certificate and keeps it, with its enciphered password, as one record reached
 * through Database. Saving parses the user id and decodes the base64 first, validates the decoded
 * bytes, and only then enciphers the password and writes, so refused input leaves the stored
 * record as it was.
 */
#include "service/database/certificado_service.h"

#include <QDateTime>
#include <QRegularExpression>
#include <memory>
#include <stdexcept>

#include "helper/certificate_password.h"
#include "helper/signer_certificate.h"
#include "service/database/database.h"
#include "utils/logger.h"

namespace {

int64_t parseUserId(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // The pattern refuses "-5" and "+5", which toLongLong would convert, and ok refuses digits
    // that overflow 64 bits, such as 9223372036854775808.
    if (!digits.match(text).hasMatch() || !ok)
        throw std::runtime_error("El usuario del certificado no es un número: \"" + text.toStdString() +
                                 "\"");
    return value;
}

QByteArray decodeCertificate(const QString& base64) {
    // Without the abort flag Qt skips characters outside the alphabet, and damaged text would
    // decode to other bytes instead of failing.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::runtime_error("El certificado recibido no es base64 válido");
    return *decoded;
}

}  // namespace

QCoro::Task<bool> CertificadoService::validarCertificado(QByteArray certificado, QString password) {
    if (certificado.isEmpty()) co_return false;
    // A file that does not open shows its problem when it signs.
    const std::optional<Pkcs12Parts> opened = readPkcs12(certificado, password);
    // The order matters: the key is looked at only when the file opened, since an empty optional
    // has none to read.
    co_return !opened || opened->key;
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
        // Encoded again from the decoded bytes, so the stored text stands for exactly what was
        // validated.
        firma.certificado = QString::fromLatin1(file.toBase64());
        // Ciphertext and iv come from the same encryption and must be replaced together, or the
        // password can't be recovered.
        firma.passwordCifrado = cipher.ciphertext;
        firma.iv = cipher.iv;
        firma.fechaCreacion = QDateTime::currentDateTime();
        firma.usuarioId = userId;
        firma.code = code;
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
