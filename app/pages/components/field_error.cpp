#include "pages/components/field_error.h"

#include <QLabel>

#include "pages/components/tone.h"

QLabel* fieldErrorLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(toneColor(Tone::error).name()));
    label->hide();
    return label;
}

bool showFieldError(QLabel* label, const std::optional<QString>& message) {
    const bool none = !message || message->isEmpty();
    label->setText(none ? QString() : *message);
    label->setVisible(!none);
    return none;
}
