#pragma once

#include <QString>

class QLabel;

// The bold title a form puts above a field or a group of fields.
QLabel* captionLabel(const QString& text);
