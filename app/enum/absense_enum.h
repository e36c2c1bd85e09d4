#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "enum/enum_values.h"

// The kind of a presence event; a presence record stores the value's name.
enum class AbsenseEnum { checkin, checkout };

// "checkin" or "checkout": what a presence record stores.
QString name(AbsenseEnum value);
// "Present In" or "Present Out", as the entry sheet offers them.
QString label(AbsenseEnum value);
// "AbsenseEnum.checkin", "AbsenseEnum.checkout".
QString toString(AbsenseEnum value);
// The value whose name equals `stored` exactly; none for any other text.
std::optional<AbsenseEnum> absenseEnumFromName(const QString& stored);

template <>
const std::vector<AbsenseEnum>& values<AbsenseEnum>();
