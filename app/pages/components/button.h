#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The looks of a button, chosen by the style sheet through the `variant` property: `primary` (dark
// fill), `secondary` (light fill), `outline`, `ghost` (plain text), `destructive` (red fill),
// `destructiveOutline` (red outline, "Logout"), `successOutline` (green outline, "Login"), `link`,
// `chip` (a round choice that is filled and ticked while chosen).
enum class ButtonVariant {
    primary,
    secondary,
    outline,
    ghost,
    destructive,
    destructiveOutline,
    successOutline,
    link,
    chip
};

QString variantName(ButtonVariant variant);

// A push button with the text and look; `objectName` is set to `name` when given.
QPushButton* makeButton(const QString& text, ButtonVariant variant = ButtonVariant::primary,
                        QWidget* parent = nullptr, const QString& name = {});

void setVariant(QPushButton* button, ButtonVariant variant);

// A selectable chip ("Factura", "Cliente"): checkable, and while checked filled dark with a tick, so
// the choice reads at a glance and not by colour alone.
QPushButton* makeChip(const QString& text, QWidget* parent = nullptr, const QString& name = {});
