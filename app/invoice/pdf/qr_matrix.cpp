#include "invoice/pdf/qr_matrix.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

QrMatrix QrMatrix::encode(const QString& text) {
    if (text.isEmpty()) throw std::invalid_argument("Un código QR necesita un texto que no esté vacío.");
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest version that holds the text; 8-bit mode keeps
    // the text's bytes exactly as they are.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        throw std::runtime_error(std::string("No se pudo generar el código QR: ") + std::strerror(errno));
    }
    QrMatrix matrix;
    matrix._size = code->width;
    matrix._modules.resize(std::size_t(code->width) * code->width);
    for (std::size_t i = 0; i < matrix._modules.size(); ++i) matrix._modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}
