/*
 * Rounds doubles to fixed decimals in integer arithmetic, so the scaling adds no floating-point
 * error of its own. The value is split exactly into an integer mantissa and a power of two; the
 * mantissa is multiplied by the power of ten, shifted by the binary exponent, and rounded by the
 * highest bit that falls off. fixedDecimals does this in BigUnsigned for a finite value of any
 * size. centavos does it in 64 bits for smaller values and reads back the text of fixedDecimals
 * for the rest.
 */
#include "utils/decimal_format.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Just enough of an unsigned big integer to scale a double's mantissa exactly: little-endian
// 32-bit limbs.
class BigUnsigned {
  public:
    // The low half goes in first. trim() then drops zero limbs from the top, so zero is held as no
    // limbs at all, which isZero and decimalDigits rely on.
    explicit BigUnsigned(uint64_t value) {
        _limbs.push_back(static_cast<uint32_t>(value));
        _limbs.push_back(static_cast<uint32_t>(value >> 32));
        trim();
    }

    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : _limbs) {
            // Cannot overflow: the largest limb times the largest factor, plus a carry below 2^32,
            // still fits in 64 bits.
            const uint64_t product = uint64_t(limb) * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) _limbs.push_back(static_cast<uint32_t>(carry));
        trim();
    }

    void shiftLeft(int bits) {
        const int whole = bits / 32;
        const int rest = bits % 32;
        // Skipped for 0, since shifting a 32-bit limb by 32 - 0 bits is undefined.
        if (rest != 0) {
            uint32_t carry = 0;
            for (uint32_t& limb : _limbs) {
                const uint32_t next = limb >> (32 - rest);
                limb = (limb << rest) | carry;
                carry = next;
            }
            if (carry != 0) _limbs.push_back(carry);
        }
        // Whole limbs of zeros go in at the low end: a shift by 40 moves the bits by 8 and then
        // adds one limb.
        _limbs.insert(_limbs.begin(), whole, 0u);
        trim();
    }

    bool bit(int index) const {
        const size_t limb = size_t(index) / 32;
        // A bit above the top limb reads as 0, so a value far too small for the wanted decimals is
        // not rounded up.
        return limb < _limbs.size() && ((_limbs[limb] >> (index % 32)) & 1u) != 0;
    }

    void shiftRight(int bits) {
        const size_t whole = size_t(bits) / 32;
        const int rest = bits % 32;
        if (whole >= _limbs.size()) {
            _limbs.clear();
            return;
        }
        _limbs.erase(_limbs.begin(), _limbs.begin() + static_cast<std::ptrdiff_t>(whole));
        if (rest != 0) {
            for (size_t i = 0; i < _limbs.size(); ++i) {
                // The upper bits come from the next limb, which is still unshifted because the
                // loop goes upward.
                const uint32_t high = i + 1 < _limbs.size() ? _limbs[i + 1] << (32 - rest) : 0u;
                _limbs[i] = (_limbs[i] >> rest) | high;
            }
        }
        trim();
    }

    void increment() {
        for (uint32_t& limb : _limbs) {
            // A limb that wraps to 0 carries into the next one. With no limbs left, the push below
            // makes 1, as when 0.5 is rounded at 0 decimals.
            if (++limb != 0) return;
        }
        _limbs.push_back(1u);
    }

    bool isZero() const { return _limbs.empty(); }

    std::string decimalDigits() const {
        if (_limbs.empty()) return "0";
        std::vector<uint32_t> rest = _limbs;
        std::string reversed;
        while (!rest.empty()) {
            // Long division from the top limb down by 10^9, the largest power of ten that fits in
            // a limb. The remainder holds the lowest nine digits not yet written.
            uint64_t remainder = 0;
            for (size_t i = rest.size(); i-- > 0;) {
                const uint64_t current = (remainder << 32) | rest[i];
                rest[i] = static_cast<uint32_t>(current / 1000000000u);
                remainder = current % 1000000000u;
            }
            while (!rest.empty() && rest.back() == 0) rest.pop_back();
            // Writes all nine digits, zeros included, because inner groups need them; the surplus
            // zeros of the last group are removed after the loop.
            for (int i = 0; i < 9; ++i) {
                reversed.push_back(char('0' + remainder % 10));
                remainder /= 10;
            }
        }
        while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
        return std::string(reversed.rbegin(), reversed.rend());
    }

  private:
    void trim() {
        while (!_limbs.empty() && _limbs.back() == 0) _limbs.pop_back();
    }

    std::vector<uint32_t> _limbs;
};

}  // namespace

QString fixedDecimals(double value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    if (decimals < 0) decimals = 0;

    // |value| = mantissa * 2^exponent exactly, with an integer mantissa below 2^53.
    int binaryExponent = 0;
    const double fraction = std::frexp(std::fabs(value), &binaryExponent);
    BigUnsigned scaled(static_cast<uint64_t>(std::ldexp(fraction, 53)));
    const int exponent = binaryExponent - 53;

    // scaled = |value| * 10^decimals * 2^-exponent, then divided by 2^-exponent with the
    // first dropped bit deciding: it is set exactly when the remainder is half or more.
    for (int i = 0; i < decimals; ++i) scaled.multiply(10);
    if (exponent >= 0) {
        scaled.shiftLeft(exponent);
    } else {
        // Must be read before the shift discards it. 0.125 at 2 decimals scales to 12.5: the shift
        // leaves 12, the dropped bit is 1, and the result is 0.13.
        const bool roundUp = scaled.bit(-exponent - 1);
        scaled.shiftRight(-exponent);
        if (roundUp) scaled.increment();
    }

    std::string digits = scaled.decimalDigits();
    // Makes sure a digit stands before the point: "5" at 2 decimals becomes "005" and then "0.05".
    if (digits.size() < size_t(decimals) + 1) digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    std::string text;
    if (std::signbit(value) && !scaled.isZero()) text.push_back('-');
    text.append(digits, 0, digits.size() - size_t(decimals));
    if (decimals > 0) {
        text.push_back('.');
        text.append(digits, digits.size() - size_t(decimals), std::string::npos);
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

int64_t centavos(double value) {
    if (std::isnan(value) || std::isinf(value)) return 0;
    // The same rounding as fixedDecimals at 2 in integers, for every amount whose cents fit in 64 bits
    // with room (below 2^53 cents): sums over a window of sales take this once per sale.
    int binaryExponent = 0;
    const double fraction = std::frexp(std::fabs(value), &binaryExponent);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    const int exponent = binaryExponent - 53;
    // The exponent is above 0 only for values from 2^53 up, which take the text route below.
    if (exponent <= 0) {
        const uint64_t scaled = mantissa * 100;  // below 2^60
        const int shift = -exponent;
        uint64_t cents = 0;
        // A shift of 0 is set apart because shift - 1 would be negative. Above 61 the value is
        // under half a cent, scaled being below 2^60, so cents stays 0 and no shift reaches the
        // undefined width of 64.
        if (shift == 0)
            cents = scaled;
        else if (shift <= 61)
            cents = (scaled >> shift) + ((scaled >> (shift - 1)) & 1);
        return std::signbit(value) ? -int64_t(cents) : int64_t(cents);
    }
    QString text = fixedDecimals(value, 2);
    text.remove(u'.');
    return text.toLongLong();
}
