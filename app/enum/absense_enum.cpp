/*
 * Turns presence kinds into their stored name and their label, and finds the kind again from a
 * stored name.
 */
#include "enum/absense_enum.h"

QString name(AbsenseEnum value) {
    return value == AbsenseEnum::checkin ? QStringLiteral("checkin") : QStringLiteral("checkout");
}

QString label(AbsenseEnum value) {
    return value == AbsenseEnum::checkin ? QStringLiteral("Present In") : QStringLiteral("Present Out");
}

QString toString(AbsenseEnum value) {
    return QStringLiteral("AbsenseEnum.") + name(value);
}

std::optional<AbsenseEnum> absenseEnumFromName(const QString& stored) {
    // Compares against `name()` itself, so both directions stay in step; a kind left out of
    // `values` would never be found here.
    for (AbsenseEnum value : values<AbsenseEnum>()) {
        if (name(value) == stored) return value;
    }
    return std::nullopt;
}

template <>
const std::vector<AbsenseEnum>& values<AbsenseEnum>() {
    static const std::vector<AbsenseEnum> all{AbsenseEnum::checkin, AbsenseEnum::checkout};
    return all;
}
