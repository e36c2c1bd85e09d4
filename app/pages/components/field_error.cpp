#include "pages/components/field_error.h"

#include <QLabel>

#include "pages/components/tone.h"

QLabel* fieldErrorLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setStyleSheet(toneTextStyle(Tone::error) + QStringLiteral("font-size:11px;"));
    label->hide();
    return label;
}

bool showFieldError(QLabel* label, const std::optional<QString>& message) {
    return showFieldError(label, message.value_or(QString()));
}

bool showFieldError(QLabel* label, const QString& message) {
    label->setText(message);
    label->setVisible(!message.isEmpty());
    return message.isEmpty();
}
