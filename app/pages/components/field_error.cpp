/*
 * Builds a form's error line at a fixed height, then fills it and shows or hides it by whether the
 * message is empty.
 */
#include "pages/components/field_error.h"

#include <QFontMetrics>
#include <QLabel>

#include "pages/components/tone.h"

QLabel* fieldErrorLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setStyleSheet(toneTextStyle(Tone::error) + QStringLiteral("font-size:11px;"));
    QFont small = label->font();
    small.setPixelSize(11);
    // Measured at the same 11 px as the style sheet above; the two sizes must change together, or
    // a larger text would be clipped.
    label->setFixedHeight(QFontMetrics(small).height());
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    label->hide();
    return label;
}

bool showFieldError(QLabel* label, const std::optional<QString>& message) {
    // No message becomes an empty text, which counts as fine.
    return showFieldError(label, message.value_or(QString()));
}

bool showFieldError(QLabel* label, const QString& message) {
    label->setText(message);
    // A message longer than its line still reads whole in the tooltip.
    label->setToolTip(message);
    label->setVisible(!message.isEmpty());
    return message.isEmpty();
}
