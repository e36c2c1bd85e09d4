#pragma once

#include <QImage>
#include <QString>
#include <optional>

// The text of the first barcode found in a camera picture (linear codes such as EAN-13 and
// Code 128, and 2-D codes); none when the picture holds none. An EAN-13 keeps its leading zero.
// Large pictures are read scaled down.
std::optional<QString> decodeBarcode(const QImage& picture);
