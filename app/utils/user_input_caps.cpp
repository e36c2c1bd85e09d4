/*
 * Normalises e-mails for comparison and words the refusal of over-long input; the e-mail check
 * expects text already normalised, since NFKC can change its length.
 */
#include "utils/user_input_caps.h"

#include <QList>

namespace {

// Characters that show nothing: zero-width spaces and joiners, the word joiner, the byte-order mark,
// and every other format character.
bool invisible(char32_t c) {
    return QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format ||
           c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

}  // namespace

QString normalizarCorreo(const QString& correo) {
    const QString nfkc = correo.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(nfkc.size());
    // Goes by code point, so a character beyond the basic plane is judged whole, not as two
    // surrogates.
    for (const char32_t c : nfkc.toUcs4())
        if (!invisible(c)) out += QString::fromUcs4(&c, 1);
    return out;
}

std::optional<QString> correoDemasiadoLargo(const QString& correoNormalizado) {
    // The last @ splits: "a@b@c" has the local part "a@b", 3 long; with no @ the whole text
    // counts.
    const qsizetype arroba = correoNormalizado.lastIndexOf(u'@');
    const qsizetype local = arroba < 0 ? correoNormalizado.size() : arroba;
    if (local <= kMaxParteLocalCorreo) return std::nullopt;
    return QStringLiteral("La parte del correo antes de la @ admite hasta %1 caracteres.")
        .arg(kMaxParteLocalCorreo);
}

std::optional<QString> claveDemasiadoLarga(const QString& clave) {
    // Counts UTF-16 units, so an emoji beyond the basic plane takes two.
    if (clave.size() <= kMaxClave) return std::nullopt;
    return QStringLiteral("La contraseña admite hasta %1 caracteres.").arg(kMaxClave);
}
