/*
 * Maps each ItmbsEnum value to its texts, its code and its fraction through one constant table,
 * and maps a fraction or a code back to the value. The reverse lookups walk values() and compare
 * with what the forward functions give, so the table is the sole source for both directions.
 */
#include "enum/itmbs_enum.h"

namespace {

struct Row {
    const char* label;
    const char* code;
    double rate;
    const char* name;
};

const Row& row(ItmbsEnum value) {
    // Indexed by the enumerator's number, so the rows must keep the enum's order: itbms10 is 2 and
    // gives the "10%" row.
    static const Row rows[] = {
        {"0%", "00", 0.0, "ItmbsEnum.itbms0"},
        {"7%", "01", 0.07, "ItmbsEnum.itbms7"},
        {"10%", "02", 0.1, "ItmbsEnum.itbms10"},
        {"15%", "03", 0.15, "ItmbsEnum.itbms15"},
    };
    return rows[static_cast<int>(value)];
}

}  // namespace

QString label(ItmbsEnum value) {
    return QString::fromLatin1(row(value).label);
}

QString code(ItmbsEnum value) {
    return QString::fromLatin1(row(value).code);
}

double rate(ItmbsEnum value) {
    return row(value).rate;
}

QString toString(ItmbsEnum value) {
    return QString::fromLatin1(row(value).name);
}

std::optional<ItmbsEnum> itmbsFromRate(double storedRate) {
    for (ItmbsEnum value : values<ItmbsEnum>()) {
        if (rate(value) == storedRate) return value;
    }
    return std::nullopt;
}

std::optional<ItmbsEnum> itmbsFromCode(const QString& rateCode) {
    for (ItmbsEnum value : values<ItmbsEnum>()) {
        if (code(value) == rateCode) return value;
    }
    return std::nullopt;
}

template <>
const std::vector<ItmbsEnum>& values<ItmbsEnum>() {
    static const std::vector<ItmbsEnum> all{ItmbsEnum::itbms0, ItmbsEnum::itbms7, ItmbsEnum::itbms10,
                                            ItmbsEnum::itbms15};
    return all;
}
