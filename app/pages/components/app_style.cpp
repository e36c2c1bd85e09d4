/*
 * Produces the application's look in two layers: a style sheet for the kit's widgets and a palette
 * for what is painted without it. appStyleSheet() fills the colour names of a fixed template and
 * adds one generated rule per tone. applyAppStyle() installs the base style, palette, font and
 * sheet in that order, since the palette starts from the style's own.
 */
#include "pages/components/app_style.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "pages/components/palette.h"
#include "pages/components/tone.h"

namespace {

QString toneRules() {
    QString rules;
    // The tones are listed by hand, so a new one has to be added here: Toast, SnackBar and Badge
    // get their background from these rules alone.
    for (Tone tone : {Tone::neutral, Tone::success, Tone::error, Tone::info, Tone::warning}) {
        const QString name = toneName(tone);
        // One arg() call with both values replaces the three %1 and the %2 in a single pass. For a
        // tone named "error" the line selects Toast[tone="error"], SnackBar[tone="error"] and
        // Badge[tone="error"] and gives them that tone's colour.
        rules += QStringLiteral(
                     "Toast[tone=\"%1\"], SnackBar[tone=\"%1\"], Badge[tone=\"%1\"] { background: %2; }\n")
                     .arg(name, toneColor(tone).name());
    }
    return rules;
}

}  // namespace

// Type selectors such as Card or Toast match the class name in Qt's meta-object, so those classes
// need Q_OBJECT, and renaming one silently drops its look. The same holds for the object names
// after # and the property values in brackets. A button variant without a rule of its own, such as
// outline, keeps the plain QPushButton look.
QString appStyleSheet() {
    // Rule order matters, because a state and a property weigh the same and the later rule wins a
    // tie. QPushButton:disabled alone would lose to the later QPushButton[variant="ghost"], so the
    // variants repeat :disabled with their own selector. For the same reason QPushButton:checked,
    // placed after the variants, overrides their background, while the chip's :checked rule
    // carries both property and state and beats it.
    QString sheet = QStringLiteral(R"(
QWidget { color: @text; font-size: 10pt; }
QMainWindow, QDialog, AppScaffold { background: @background; }
QToolTip { color: @surface; background: @primary; border: none; padding: 4px 6px; }

#titleBar { background: @surface; border-bottom: 1px solid @border; min-height: 44px; }
#scaffoldTitle { font-size: 14pt; font-weight: 600; padding-left: 4px; }
#scaffoldScroll, #scaffoldScroll > QWidget > QWidget { background: transparent; }

QPushButton {
    border-radius: 6px; padding: 6px 14px; min-height: 20px;
    border: 1px solid @border; background: @surface; color: @text;
}
QPushButton:hover { background: @secondary; }
QPushButton:focus { border-color: @faintText; }
QPushButton:disabled { color: @faintText; background: @altSurface; border-color: @border; }
QPushButton[variant="primary"] { background: @primary; color: @onPrimary; border-color: @primary; }
QPushButton[variant="primary"]:hover { background: @primaryHover; }
QPushButton[variant="primary"]:disabled { background: @faintText; border-color: @faintText; color: @secondary; }
QPushButton[variant="secondary"] { background: @secondary; border-color: @secondary; }
QPushButton[variant="secondary"]:hover { background: @secondaryHover; }
QPushButton[variant="ghost"] { background: transparent; border-color: transparent; }
QPushButton[variant="ghost"]:hover { background: @secondary; }
QPushButton[variant="destructive"] { background: @error; border-color: @error; color: @onFill; }
QPushButton[variant="destructiveOutline"] { color: @error; border-color: @error; }
QPushButton[variant="successOutline"] { color: @success; border-color: @success; }
QPushButton[variant="link"] { background: transparent; border: none; color: @info; padding: 0; }
QPushButton[variant="link"]:hover { text-decoration: underline; }
QPushButton:checked { background: @secondaryHover; border-color: @faintText; }
QPushButton[variant="secondary"]:disabled, QPushButton[variant="ghost"]:disabled,
QPushButton[variant="destructiveOutline"]:disabled, QPushButton[variant="successOutline"]:disabled,
QPushButton[variant="chip"]:disabled { color: @faintText; background: @altSurface; border-color: @border; }
QPushButton[variant="destructive"]:disabled { background: @errorFaint; border-color: @errorFaint; color: @errorWash; }
QPushButton[variant="link"]:disabled { color: @faintText; }
QPushButton[variant="chip"] { border-radius: 14px; padding: 4px 12px; }
QPushButton[variant="chip"]:checked { background: @primary; color: @onPrimary; border-color: @primary; }
QPushButton[variant="chip"]:checked:hover { background: @primaryHover; }
QToolButton:checked { background: @secondaryHover; border-radius: 6px; }
#titleMenu::menu-indicator, #accountMenuButton::menu-indicator { image: none; width: 0px; }
QPushButton[moreMenu="true"]::menu-indicator, QToolButton[moreMenu="true"]::menu-indicator { image: none; width: 0px; }

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
    background: @surface; border: 1px solid @border; border-radius: 6px; padding: 5px 8px;
    selection-background-color: @info;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border-color: @faintText; }
QLineEdit:read-only, QLineEdit:disabled, QComboBox:disabled { background: @secondary; color: @mutedText; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @border; selection-background-color: @secondary; selection-color: @text; }

QTableView, QTableWidget, QListView, QTreeView {
    background: @surface; border: 1px solid @border; border-radius: 6px; gridline-color: @border;
    selection-background-color: @secondary; selection-color: @text;
}
QHeaderView::section { background: @altSurface; border: none; border-bottom: 1px solid @border; padding: 6px 8px; font-weight: 600; }
QScrollArea { border: none; }

Card { background: @surface; border: 1px solid @border; border-radius: 10px; }
Card[tone="error"] { background: @errorWash; border-color: @errorWashBorder; }
Card[tone="warning"] { background: @warningWash; border-color: @warningWashBorder; }
#cardTitle { font-size: 13pt; font-weight: 600; }
#cardDescription { color: @mutedText; }

Badge { color: @onFill; border-radius: 9px; padding: 1px 8px; font-size: 9pt; font-weight: 600; }

Toast, SnackBar { border-radius: 8px; }
Toast QLabel, SnackBar QLabel { color: @onFill; background: transparent; }
#toastTitle { font-weight: 600; font-size: 10.5pt; }
QPushButton[onTone="true"] { color: @onFill; background: transparent; border-color: @onFillLine; padding: 4px 12px; }
QPushButton[onTone="true"]:hover { background: @onFillHover; }
#toastClose { border: none; padding: 0 4px; min-height: 16px; font-size: 12pt; }

QDialog { border-radius: 10px; }
#dialogTitle { font-size: 13pt; font-weight: 600; }
#dialogText { color: @neutral; }

#sideSheetPanel { background: @surface; }
#sideSheetPanel[side="right"] { border-left: 1px solid @border; }
#sideSheetPanel[side="left"] { border-right: 1px solid @border; }
#sideSheetClose { font-size: 13pt; padding: 0 6px; }

#listStateError { color: @error; }
#listStateEmpty { color: @mutedText; }
QProgressBar { border: none; background: @secondary; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: @primary; border-radius: 3px; }

QCalendarWidget QToolButton { color: @text; background: transparent; padding: 4px 8px; font-weight: 600; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: @surface; }
QCalendarWidget QAbstractItemView { selection-background-color: @primary; selection-color: @onFill; }
#dateRangeLabel { color: @mutedText; }
)");
    // Names such as @text are not style sheet syntax, so withPalette() has to run before Qt sees
    // the sheet. The tone rules already hold finished colour values and are added afterwards.
    return withPalette(sheet) + toneRules();
}

void applyAppStyle(QApplication& app) {
    // The factory returns null when it lacks the style; the current one then stays and supplies
    // the base palette below. The application takes ownership of the new style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    QPalette palette = app.style()->standardPalette();
    // setColor() without a colour group sets the active, inactive and disabled groups alike, so
    // the palette does not grey out disabled text in these roles; the sheet's :disabled rules do
    // that. Roles not set here keep the style's standard colours.
    palette.setColor(QPalette::Window, swatch(Swatch::background));
    palette.setColor(QPalette::Base, swatch(Swatch::surface));
    palette.setColor(QPalette::AlternateBase, swatch(Swatch::altSurface));
    palette.setColor(QPalette::WindowText, swatch(Swatch::text));
    palette.setColor(QPalette::Text, swatch(Swatch::text));
    palette.setColor(QPalette::ButtonText, swatch(Swatch::text));
    palette.setColor(QPalette::Button, swatch(Swatch::surface));
    palette.setColor(QPalette::Highlight, toneColor(Tone::info));
    palette.setColor(QPalette::HighlightedText, swatch(Swatch::onFill));
    palette.setColor(QPalette::PlaceholderText, swatch(Swatch::mutedText));
    app.setPalette(palette);
    QFont font = app.font();
    // The same 10 points that the sheet's QWidget rule sets, so change both together.
    font.setPointSizeF(10);
    app.setFont(font);
    app.setStyleSheet(appStyleSheet());
}
