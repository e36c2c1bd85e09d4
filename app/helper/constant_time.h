#pragma once

#include <QByteArray>

// Whether two secrets (password forms, message tags) are equal, in a time that does not depend on
// where they differ: every comparison of a secret in the application goes through here. Only the
// lengths may tell apart.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b);
