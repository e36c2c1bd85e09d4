#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

// Checks and keeps the company's signing certificate. Holds no state; both operations are static so
// a temporary service may be dropped while they run.
class CertificadoService {
  public:
    // Stores the certificate (base64 text) with its password enciphered under the installation's
    // master key, overwriting the record in use or inserting the first one. Completes with false,
    // after logging the warning "El certificado no es válido.", when validarCertificado refuses the
    // file; any other failure (a user id that is not decimal digits, text that is not base64, the
    // database) is logged as "Fallo al guardar el certificado" and reaches the caller, so enrolment
    // never reports a certificate it did not store.
    static QCoro::Task<bool> guardarCertificadoEnBase64(QString certificadoBase64, QString password,
                                                        QString code, QString usuarioId);

    // False for an empty file and for a PKCS#12 file that opens with the password but holds no
    // private key; true otherwise, also for a file that cannot be opened at all (wrong password,
    // damaged, not PKCS#12): such a certificate shows its problem when it signs. Older files
    // (RC2/3DES) are opened through OpenSSL's legacy provider.
    static QCoro::Task<bool> validarCertificado(QByteArray certificado, QString password);
};
