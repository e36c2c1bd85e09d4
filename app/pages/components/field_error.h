#pragma once

#include <QString>
#include <optional>

class QLabel;
class QWidget;

// The error line under a form field: small text in the error tone, hidden while there is nothing
// to say. Its line is kept free while hidden, so showing an error moves nothing below it (a click
// aimed at the next field still lands there).
QLabel* fieldErrorLabel(const QString& objectName, QWidget* parent = nullptr);

// Shows `message` under the field, or hides the line when there is none (an empty text counts as
// none). True when the field is fine, so a form can fold its checks: `ok &= showFieldError(...)`.
bool showFieldError(QLabel* label, const std::optional<QString>& message);
bool showFieldError(QLabel* label, const QString& message);
