#pragma once

#include <QString>
#include <cstdint>
#include <variant>

// Why a typed amount cannot be stored as a whole number.
enum class AmountProblem { empty, notDigits, tooLarge };

// The digits of an amount field read as a whole number (leading zeros allowed: "007" is 7); an
// empty text, any character other than 0 to 9, or a number beyond the 64-bit range is refused.
std::variant<int64_t, AmountProblem> readWholeAmount(const QString& text);

// Whether every character is one of 0 to 9 (an empty text is).
bool wholeAmountDigitsOnly(const QString& text);

// The rule shown under an amount field that holds anything but digits: "Solo números enteros".
QString wholeAmountRule();

// What the form shows under the field: "<field> is required", the rule above, "<field> is too large".
QString wholeAmountMessage(const QString& field, AmountProblem problem);
