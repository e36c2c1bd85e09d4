#pragma once

#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QString>

class QAbstractButton;
class QAction;

// The application's icons: one-colour SVG files compiled into the application (":/icons/<name>.svg",
// app/assets/icons), drawn in the colour asked for. No icon comes from the machine's theme, so a bare
// machine shows what every other one shows.
//
//     setIcon(enviar, "send");
//     addFieldIcon(buscar, "search", QLineEdit::LeadingPosition);

// The property naming the icon a button or action was given, for the checks that every named icon
// loads.
inline constexpr const char* kIconNameProperty = "iconName";

// Whether the resources hold an icon of that name.
bool iconExists(const QString& name);

// The icon drawn in `color` (the kit's text colour when invalid), greyed when disabled; a null
// icon when there is no file of that name.
QIcon appIcon(const QString& name, const QColor& color = {});

// Gives the button the icon, in the colour that reads on its look (white on a filled button) and
// records the name.
void setIcon(QAbstractButton* button, const QString& name);
void setIcon(QAction* action, const QString& name, const QColor& color = {});
// Takes the button's icon away (a busy button shows a progress indicator in its place).
void clearIcon(QAbstractButton* button);

// Adds the icon as an action inside the field (a search glass, a lock, an eye) and returns it.
QAction* addFieldIcon(QLineEdit* field, const QString& name, QLineEdit::ActionPosition position);
