#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "enum/enum_values.h"

// ITBMS rates a product can carry. A product stores the rate (a fraction); the rFE document
// carries the code.
enum class ItmbsEnum { itbms0, itbms7, itbms10, itbms15 };

// The text shown for the rate: "0%", "7%", "10%", "15%".
QString label(ItmbsEnum value);
// The rate's code in the invoice document (dTasaITBMS): "00", "01", "02", "03".
QString code(ItmbsEnum value);
// The rate as a fraction: 0.0, 0.07, 0.1, 0.15.
double rate(ItmbsEnum value);
// "ItmbsEnum.itbms7" and so on.
QString toString(ItmbsEnum value);

// The value whose rate equals `storedRate` exactly; none for any other number (NaN included).
std::optional<ItmbsEnum> itmbsFromRate(double storedRate);
// The value with this code (exact); none for any other text.
std::optional<ItmbsEnum> itmbsFromCode(const QString& rateCode);

template <>
const std::vector<ItmbsEnum>& values<ItmbsEnum>();
