#pragma once

#include <QString>
#include <optional>

class QLabel;
class QWidget;

// The message under a form field: hidden until there is one, in the error tone.
QLabel* fieldErrorLabel(const QString& objectName, QWidget* parent = nullptr);
// Shows the message under its field, or hides the label when there is none; true when none.
bool showFieldError(QLabel* label, const std::optional<QString>& message);
