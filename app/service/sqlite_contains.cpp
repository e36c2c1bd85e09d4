#include "service/sqlite_contains.h"

#include <sqlite3.h>

#include <QString>
#include <cstring>
#include <string>

namespace {

struct FoldedNeedle {
    QString folded;
    std::string ascii;  // the folded needle when it is plain ASCII
    bool isAscii = true;
};

QString foldedText(const unsigned char* text, int bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes).toCaseFolded();
}

inline unsigned char asciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Searches an ASCII needle in UTF-8 text, folding ASCII letters: most searches are plain ASCII and
// need no decoding. Only U+212A (Kelvin sign, lead byte E2) and U+017F (long s, lead byte C5) fold
// into ASCII, so text holding those bytes takes the general road instead.
bool asciiContains(const unsigned char* hay, int n, const std::string& needle, bool& undecided) {
    undecided = std::memchr(hay, 0xE2, size_t(n)) || std::memchr(hay, 0xC5, size_t(n));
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
    const QByteArray folded = foldedText(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0])).toUtf8();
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
    return text.toCaseFolded();
}

int registerFoldFunction(sqlite3* db) {
    return sqlite3_create_function_v2(db, "kv_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, foldFunction, nullptr, nullptr, nullptr);
}
