#include "pages/components/button.h"

#include <QPushButton>

#include "pages/components/tone.h"

QString variantName(ButtonVariant variant) {
    switch (variant) {
        case ButtonVariant::primary:
            return QStringLiteral("primary");
        case ButtonVariant::secondary:
            return QStringLiteral("secondary");
        case ButtonVariant::outline:
            return QStringLiteral("outline");
        case ButtonVariant::ghost:
            return QStringLiteral("ghost");
        case ButtonVariant::destructive:
            return QStringLiteral("destructive");
        case ButtonVariant::destructiveOutline:
            return QStringLiteral("destructiveOutline");
        case ButtonVariant::successOutline:
            return QStringLiteral("successOutline");
        case ButtonVariant::link:
            return QStringLiteral("link");
    }
    return QStringLiteral("primary");
}

QPushButton* makeButton(const QString& text, ButtonVariant variant, QWidget* parent, const QString& name) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", variantName(variant));
    button->setCursor(Qt::PointingHandCursor);
    if (!name.isEmpty()) button->setObjectName(name);
    return button;
}

void setVariant(QPushButton* button, ButtonVariant variant) {
    button->setProperty("variant", variantName(variant));
    repolish(button);
}
