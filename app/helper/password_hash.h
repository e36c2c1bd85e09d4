#pragma once

#include <QString>

// The digest that every screen computes from a typed password before it reaches the database: the
// SHA-256 of the text's UTF-8 bytes exactly as typed (not trimmed, no salt), as 64 lower-case
// hexadecimal digits. The database never sees the typed text, only this digest.
QString hashPassword(const QString& text);

// True for a text of exactly 64 lower-case hexadecimal digits, the form hashPassword gives.
bool isPasswordDigest(const QString& text);
