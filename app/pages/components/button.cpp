/*
 * Makes the kit's push buttons and chips, whose look the style sheet chooses by the `variant`
 * property. variantName() supplies that property's value, so its strings have to match the sheet's
 * selectors. A button already in use changes look through setVariant(), which renews icon and
 * style together.
 */
#include "pages/components/button.h"

#include <QPushButton>

#include "pages/components/icons.h"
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
        case ButtonVariant::chip:
            return QStringLiteral("chip");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("primary");
}

QPushButton* makeButton(const QString& text, ButtonVariant variant, QWidget* parent, const QString& name) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("variant", variantName(variant));
    button->setCursor(Qt::PointingHandCursor);
    if (!name.isEmpty()) button->setObjectName(name);
    return button;
}

QPushButton* makeChip(const QString& text, QWidget* parent, const QString& name) {
    QPushButton* chip = makeButton(text, ButtonVariant::chip, parent, name);
    chip->setCheckable(true);
    const auto showState = [chip](bool checked) {
        if (checked) {
            setIcon(chip, QStringLiteral("check"));
        } else {
            clearIcon(chip);
        }
    };
    QObject::connect(chip, &QPushButton::toggled, chip, showState);
    // A new chip starts unchecked without emitting toggled, so its first state is applied by hand.
    showState(false);
    return chip;
}

void setVariant(QPushButton* button, ButtonVariant variant) {
    // Has to come before the icon is set again, since the icon's colour depends on the variant.
    button->setProperty("variant", variantName(variant));
    // The icon's colour follows the look (white on a filled button).
    const QString icon = button->property(kIconNameProperty).toString();
    if (!icon.isEmpty()) setIcon(button, icon);
    // Qt does not re-evaluate property selectors when a dynamic property changes, so the style
    // must be applied again.
    repolish(button);
}
