#define ZX_USE_UTF8 1
#include "utils/barcode_decoder.h"

#include <ZXing/ReadBarcode.h>

namespace {

// Wide enough for a barcode across a phone or laptop camera's picture, small enough to read on the
// event loop between two frames.
constexpr int kMaxWidth = 1024;

}  // namespace

std::optional<QString> decodeBarcode(const QImage& picture) {
    if (picture.isNull()) return std::nullopt;
    QImage gray =
        picture.width() > kMaxWidth ? picture.scaledToWidth(kMaxWidth, Qt::SmoothTransformation) : picture;
    gray = gray.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    // An EAN-13 whose first digit is 0 is also a UPC-A, and the reader gives it as the 12-digit UPC-A;
    // the catalogue and the scanners write it with its 13 digits.
    if (result.format() == ZXing::BarcodeFormat::UPCA) return u'0' + QString::fromStdString(result.text());
    return QString::fromStdString(result.text());
}
