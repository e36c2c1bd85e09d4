#pragma once

#include <QString>
#include <optional>

// The e-mail as it is compared and stored: NFKC, without zero-width or control characters, so that
// two addresses that look alike are one address to the uniqueness check and to sign-in. Blanks
// stay: an address is still matched exactly.
QString normalizarCorreo(const QString& correo);

// The longest local part (before the "@") an e-mail address may have, and the longest password, in
// characters.
inline constexpr qsizetype kMaxParteLocalCorreo = 64;
inline constexpr qsizetype kMaxClave = 1024;

// What is wrong with a normalised e-mail's length; none when it fits.
std::optional<QString> correoDemasiadoLargo(const QString& correoNormalizado);
// What is wrong with a password's length; none when it fits.
std::optional<QString> claveDemasiadoLarga(const QString& clave);
