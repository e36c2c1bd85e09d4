#include "service/storage/sqlite_contains.h"

#include <sqlite3.h>

#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct FoldedNeedle {
    QString folded;
    std::string ascii;  // the folded needle when it is plain ASCII
    bool isAscii = true;
};

QString foldedText(const unsigned char* text, int bytes) {
    return foldedForSearch(QString::fromUtf8(reinterpret_cast<const char*>(text), bytes));
}

inline unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Searches an ASCII needle in ASCII text, folding ASCII letters: most searches are plain ASCII and
// need no decoding. Any other character may fold into ASCII ("é" into "e"), so text holding one
// takes the general road instead.
bool asciiContains(const unsigned char* hay, int n, const std::string& needle, bool& undecided) {
    undecided = std::any_of(hay, hay + n, [](unsigned char c) { return c >= 0x80; });
    if (undecided) return false;
    const int m = int(needle.size());
    const auto* nd = reinterpret_cast<const unsigned char*>(needle.data());
    for (int i = 0; i + m <= n; ++i) {
        if (asciiLower(hay[i]) != nd[0]) continue;
        int k = 1;
        while (k < m && asciiLower(hay[i + k]) == nd[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded = foldedUtf8ForSearch(text, sqlite3_value_bytes(argv[0]));
    sqlite3_result_text64(ctx, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// The folded needle is kept with the statement, so a query folds it once, not once per row.
void containsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    auto* needle = static_cast<FoldedNeedle*>(sqlite3_get_auxdata(ctx, 1));
    if (!needle) {
        auto* made = new FoldedNeedle;
        made->folded = foldedText(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]));
        for (const QChar c : std::as_const(made->folded)) {
            if (c.unicode() >= 0x80)
                made->isAscii = false;
            else
                made->ascii.push_back(char(c.unicode()));
        }
        sqlite3_set_auxdata(ctx, 1, made, [](void* p) { delete static_cast<FoldedNeedle*>(p); });
        needle = static_cast<FoldedNeedle*>(sqlite3_get_auxdata(ctx, 1));
        if (!needle) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    if (needle->folded.isEmpty()) {
        sqlite3_result_int(ctx, 1);
        return;
    }
    const auto* text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (needle->isAscii) {
        bool undecided = false;
        const bool found = asciiContains(text, bytes, needle->ascii, undecided);
        if (!undecided) {
            sqlite3_result_int(ctx, found ? 1 : 0);
            return;
        }
    }
    sqlite3_result_int(ctx, foldedText(text, bytes).contains(needle->folded) ? 1 : 0);
}

}  // namespace

int registerContainsFunction(sqlite3* db) {
    return sqlite3_create_function_v2(db, "kv_contains", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      containsFunction, nullptr, nullptr, nullptr);
}

QString foldedForSearch(const QString& text) {
    QString folded = text.toCaseFolded();
    if (std::all_of(folded.cbegin(), folded.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return folded;
    // Accents go as case does: the letters are taken apart, their marks dropped ("é" is "e", "ñ" is
    // "n"), and what is left put together again, so that other scripts keep their characters.
    const QList<uint> points = folded.normalized(QString::NormalizationForm_D).toUcs4();
    std::vector<char32_t> kept;
    kept.reserve(points.size());
    for (const uint c : points)
        if (QChar::category(char32_t(c)) != QChar::Mark_NonSpacing) kept.push_back(char32_t(c));
    return QString::fromUcs4(kept.data(), qsizetype(kept.size()))
        .normalized(QString::NormalizationForm_C)
        .toCaseFolded();
}

namespace {

// Each Latin-1 character folded alone, in UTF-8. A text of these characters folds one character at
// a time: none of them is a mark, and what is left of them once their marks are dropped never
// combines with a neighbour.
const std::array<QByteArray, 256>& latin1Folds() {
    static const std::array<QByteArray, 256> folds = [] {
        std::array<QByteArray, 256> made;
        for (char16_t c = 0; c < 256; ++c) made[c] = foldedForSearch(QString(QChar(c))).toUtf8();
        return made;
    }();
    return folds;
}

// The text folded through latin1Folds(), or nothing when it holds a character beyond Latin-1.
std::optional<QByteArray> latin1Folded(const unsigned char* text, qsizetype bytes) {
    const std::array<QByteArray, 256>& folds = latin1Folds();
    QByteArray out;
    out.reserve(bytes);
    for (qsizetype i = 0; i < bytes; ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out.append(char(asciiLower(c)));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < bytes && (text[i + 1] & 0xC0) == 0x80) {
            out.append(folds[((c & 0x1F) << 6) | (text[i + 1] & 0x3F)]);
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

QByteArray foldedUtf8ForSearch(const char* text, qsizetype bytes) {
    // Plain ASCII folds byte by byte, Spanish text through a table; every record an import or a
    // rebuild indexes passes here.
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    if (std::all_of(u, u + bytes, [](unsigned char c) { return c < 0x80; })) {
        QByteArray lower(text, bytes);
        for (char& c : lower) c = char(asciiLower(static_cast<unsigned char>(c)));
        return lower;
    }
    if (std::optional<QByteArray> folded = latin1Folded(u, bytes)) return std::move(*folded);
    return foldedForSearch(QString::fromUtf8(text, bytes)).toUtf8();
}

int registerFoldFunction(sqlite3* db) {
    return sqlite3_create_function_v2(db, "kv_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, foldFunction, nullptr, nullptr, nullptr);
}
