#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "model/schema.h"

// The company's signing certificate: the PKCS#12 file in base64, its password enciphered (with the
// IV and, for legacy records, the user id of the key), the issuer's QR security code, a file name,
// a state and when it was stored. The record in use is the one with the highest id.
struct FirmaModel {
    int64_t id = kAutoIncrement;
    std::optional<QString> certificado;
    std::optional<QString> passwordCifrado;
    std::optional<QString> iv;
    QDateTime fechaCreacion = QDateTime::currentDateTime();
    std::optional<int64_t> usuarioId;
    std::optional<QString> code;
    std::optional<QString> nombreArchivo;
    std::optional<QString> estado;

    // Both the certificate and the security code hold more than white space.
    bool isValid() const;

    static const CollectionSchema<FirmaModel>& schema();
};
