#pragma once

#include <QString>
#include <vector>

// The modules of a QR code, row by row, from libqrencode at error-correction level low.
class QrMatrix {
  public:
    // Throws std::invalid_argument for an empty text (libqrencode refuses one) and
    // std::runtime_error when the text cannot be encoded (too long for any QR version).
    static QrMatrix encode(const QString& text);

    int size() const { return _size; }
    bool dark(int row, int column) const { return _modules[std::size_t(row) * _size + column]; }

  private:
    int _size = 0;
    std::vector<bool> _modules;
};
