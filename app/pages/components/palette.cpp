/*
 * Holds the colour table and turns its entries into QColor values or style sheet text. swatch()
 * looks a colour up by its enum value, while withPalette() looks it up by the name written after
 * an @ in a sheet. Both read the same table, so painted widgets and styled ones agree.
 */
#include "pages/components/palette.h"

#include <QRegularExpression>

#include <array>

namespace {

struct Entry {
    Swatch which;
    const char* name;
    QRgb rgba;
};

// Sets the alpha byte to full: 0x18181b becomes 0xff18181b.
constexpr QRgb opaque(unsigned rgb) {
    return 0xff000000u | rgb;
}

// Alpha runs from 0 to 255 and fills the top byte: black with 90 becomes 0x5a000000. A larger
// value would lose its high bits in the shift.
constexpr QRgb seeThrough(unsigned rgb, unsigned alpha) {
    return (alpha << 24) | rgb;
}

// Each swatch needs its row here: without one, swatch() returns an invalid colour and
// withPalette() leaves the name unreplaced. The string is what style sheets write, so renaming it
// means changing the sheets too.
constexpr std::array kEntries{
    Entry{Swatch::text, "text", opaque(0x18181b)},
    Entry{Swatch::subtleText, "subtleText", opaque(0x52525b)},
    Entry{Swatch::mutedText, "mutedText", opaque(0x71717a)},
    Entry{Swatch::faintText, "faintText", opaque(0xa1a1aa)},
    Entry{Swatch::neutral, "neutral", opaque(0x3f3f46)},
    Entry{Swatch::surface, "surface", opaque(0xffffff)},
    Entry{Swatch::altSurface, "altSurface", opaque(0xfafafa)},
    Entry{Swatch::background, "background", opaque(0xf4f4f5)},
    Entry{Swatch::border, "border", opaque(0xe4e4e7)},
    Entry{Swatch::selectedFill, "selectedFill", opaque(0xf4f4f5)},
    Entry{Swatch::primary, "primary", opaque(0x18181b)},
    Entry{Swatch::primaryHover, "primaryHover", opaque(0x3f3f46)},
    Entry{Swatch::secondary, "secondary", opaque(0xf4f4f5)},
    Entry{Swatch::secondaryHover, "secondaryHover", opaque(0xe4e4e7)},
    Entry{Swatch::onFill, "onFill", opaque(0xffffff)},
    Entry{Swatch::onPrimary, "onPrimary", opaque(0xfafafa)},
    Entry{Swatch::onFillLine, "onFillLine", seeThrough(0xffffff, 150)},
    Entry{Swatch::onFillHover, "onFillHover", seeThrough(0xffffff, 40)},
    Entry{Swatch::scrim, "scrim", seeThrough(0x000000, 90)},
    Entry{Swatch::success, "success", opaque(0x16a34a)},
    Entry{Swatch::error, "error", opaque(0xdc2626)},
    Entry{Swatch::info, "info", opaque(0x2563eb)},
    Entry{Swatch::warning, "warning", opaque(0xea580c)},
    Entry{Swatch::errorFaint, "errorFaint", opaque(0xfca5a5)},
    Entry{Swatch::errorWash, "errorWash", opaque(0xfef2f2)},
    Entry{Swatch::errorWashBorder, "errorWashBorder", opaque(0xfecaca)},
    Entry{Swatch::warningWash, "warningWash", opaque(0xfff7ed)},
    Entry{Swatch::warningWashBorder, "warningWashBorder", opaque(0xfed7aa)},
    Entry{Swatch::chartLow, "chartLow", opaque(0x0000ff)},
    Entry{Swatch::chartHigh, "chartHigh", opaque(0x00ffff)},
    Entry{Swatch::ink, "ink", opaque(0x000000)},
    Entry{Swatch::ochre, "ochre", opaque(0xca8a04)},
    Entry{Swatch::violet, "violet", opaque(0x9333ea)},
};

// The match is exact and case-sensitive; null when no row has the name.
const Entry* entryNamed(QStringView name) {
    for (const Entry& e : kEntries)
        if (name == QLatin1String(e.name)) return &e;
    return nullptr;
}

QString css(const QColor& c) {
    // QColor::name() drops the alpha, so see-through colours are spelled out: onFillLine gives
    // "rgba(255, 255, 255, 150)".
    if (c.alpha() == 255) return c.name();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

QColor swatch(Swatch which) {
    for (const Entry& e : kEntries)
        if (e.which == which) return QColor::fromRgba(e.rgba);
    return {};
}

QString swatchCss(Swatch which) {
    return css(swatch(which));
}

QString withPalette(QString sheet) {
    // Takes the longest run of letters, so @textual is not read as @text followed by "ual".
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    out.reserve(sheet.size());
    qsizetype from = 0;
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between the previous token and this one. In "color: @text;" the token
        // spans 7 to 12, so "color: " is copied, "#18181b" is added, and the tail copy after the
        // loop brings the ";".
        out += QStringView(sheet).mid(from, m.capturedStart() - from);
        const Entry* e = entryNamed(m.capturedView(1));
        // An unknown name stays as written, its @ included.
        out += e ? css(QColor::fromRgba(e->rgba)) : m.captured();
        from = m.capturedEnd();
    }
    out += QStringView(sheet).mid(from);
    return out;
}

QList<QColor> penColours() {
    QList<QColor> colours;
    for (Swatch which :
         {Swatch::ink, Swatch::error, Swatch::success, Swatch::info, Swatch::ochre, Swatch::violet})
        colours << swatch(which);
    return colours;
}
