#include "pages/components/app_style.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "pages/components/tone.h"

namespace {

constexpr auto surface = "#ffffff";
constexpr auto background = "#f4f4f5";
constexpr auto primary = "#18181b";
constexpr auto primaryHover = "#3f3f46";
constexpr auto secondary = "#f4f4f5";
constexpr auto secondaryHover = "#e4e4e7";

QString hex(Tone tone) {
    return toneColor(tone).name();
}

QString toneRules() {
    QString rules;
    for (Tone tone : {Tone::neutral, Tone::success, Tone::error, Tone::info, Tone::warning}) {
        const QString name = toneName(tone);
        rules += QStringLiteral(
                     "Toast[tone=\"%1\"], SnackBar[tone=\"%1\"], Badge[tone=\"%1\"] { background: %2; }\n")
                     .arg(name, hex(tone));
    }
    return rules;
}

}  // namespace

QString appStyleSheet() {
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
QPushButton:focus { border-color: @focus; }
QPushButton:disabled { color: #a1a1aa; background: #fafafa; border-color: @border; }
QPushButton[variant="primary"] { background: @primary; color: #fafafa; border-color: @primary; }
QPushButton[variant="primary"]:hover { background: @primaryHover; }
QPushButton[variant="primary"]:disabled { background: #a1a1aa; border-color: #a1a1aa; color: #f4f4f5; }
QPushButton[variant="secondary"] { background: @secondary; border-color: @secondary; }
QPushButton[variant="secondary"]:hover { background: @secondaryHover; }
QPushButton[variant="ghost"] { background: transparent; border-color: transparent; }
QPushButton[variant="ghost"]:hover { background: @secondary; }
QPushButton[variant="destructive"] { background: @error; border-color: @error; color: white; }
QPushButton[variant="destructiveOutline"] { color: @error; border-color: @error; }
QPushButton[variant="successOutline"] { color: @success; border-color: @success; }
QPushButton[variant="link"] { background: transparent; border: none; color: @info; padding: 0; }
QPushButton[variant="link"]:hover { text-decoration: underline; }
QPushButton:checked { background: @secondaryHover; border-color: @focus; }
QPushButton[variant="secondary"]:disabled, QPushButton[variant="ghost"]:disabled,
QPushButton[variant="destructiveOutline"]:disabled, QPushButton[variant="successOutline"]:disabled,
QPushButton[variant="chip"]:disabled { color: #a1a1aa; background: #fafafa; border-color: @border; }
QPushButton[variant="destructive"]:disabled { background: #fca5a5; border-color: #fca5a5; color: #fef2f2; }
QPushButton[variant="link"]:disabled { color: #a1a1aa; }
QPushButton[variant="chip"] { border-radius: 14px; padding: 4px 12px; }
QPushButton[variant="chip"]:checked { background: @primary; color: #fafafa; border-color: @primary; }
QPushButton[variant="chip"]:checked:hover { background: @primaryHover; }
QToolButton:checked { background: @secondaryHover; border-radius: 6px; }
#titleMenu::menu-indicator, #accountMenuButton::menu-indicator { image: none; width: 0px; }

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QComboBox {
    background: @surface; border: 1px solid @border; border-radius: 6px; padding: 5px 8px;
    selection-background-color: @info;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border-color: @focus; }
QLineEdit:read-only, QLineEdit:disabled, QComboBox:disabled { background: @secondary; color: @muted; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView { background: @surface; border: 1px solid @border; selection-background-color: @secondary; selection-color: @text; }

QTableView, QTableWidget, QListView, QTreeView {
    background: @surface; border: 1px solid @border; border-radius: 6px; gridline-color: @border;
    selection-background-color: @secondary; selection-color: @text;
}
QHeaderView::section { background: #fafafa; border: none; border-bottom: 1px solid @border; padding: 6px 8px; font-weight: 600; }
QScrollArea { border: none; }

Card { background: @surface; border: 1px solid @border; border-radius: 10px; }
Card[tone="error"] { background: #fef2f2; border-color: #fecaca; }
Card[tone="warning"] { background: #fff7ed; border-color: #fed7aa; }
#cardTitle { font-size: 13pt; font-weight: 600; }
#cardDescription { color: @muted; }

Badge { color: white; border-radius: 9px; padding: 1px 8px; font-size: 9pt; font-weight: 600; }

Toast, SnackBar { border-radius: 8px; }
Toast QLabel, SnackBar QLabel { color: white; background: transparent; }
#toastTitle { font-weight: 600; font-size: 10.5pt; }
QPushButton[onTone="true"] { color: white; background: transparent; border-color: rgba(255, 255, 255, 150); padding: 4px 12px; }
QPushButton[onTone="true"]:hover { background: rgba(255, 255, 255, 40); }
#toastClose { border: none; padding: 0 4px; min-height: 16px; font-size: 12pt; }

QDialog { border-radius: 10px; }
#dialogTitle { font-size: 13pt; font-weight: 600; }
#dialogText { color: #3f3f46; }

#sideSheetPanel { background: @surface; }
#sideSheetPanel[side="right"] { border-left: 1px solid @border; }
#sideSheetPanel[side="left"] { border-right: 1px solid @border; }
#sideSheetClose { font-size: 13pt; padding: 0 6px; }

#listStateError { color: @error; }
#listStateEmpty { color: @muted; }
QProgressBar { border: none; background: @secondary; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: @primary; border-radius: 3px; }

QCalendarWidget QToolButton { color: @text; background: transparent; padding: 4px 8px; font-weight: 600; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: @surface; }
QCalendarWidget QAbstractItemView { selection-background-color: @primary; selection-color: white; }
#dateRangeLabel { color: @muted; }
)");
    const std::pair<const char*, QString> values[] = {
        {"@background", background},         {"@surface", surface},
        {"@border", borderColor().name()},   {"@muted", mutedTextColor().name()},
        {"@primaryHover", primaryHover},     {"@primary", primary},
        {"@secondaryHover", secondaryHover}, {"@secondary", secondary},
        {"@focus", faintTextColor().name()}, {"@text", textColor().name()},
        {"@error", hex(Tone::error)},        {"@success", hex(Tone::success)},
        {"@info", hex(Tone::info)},
    };
    for (const auto& [name, value] : values) sheet.replace(QLatin1String(name), value);
    return sheet + toneRules();
}

void applyAppStyle(QApplication& app) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(background));
    palette.setColor(QPalette::Base, QColor(surface));
    palette.setColor(QPalette::AlternateBase, QColor("#fafafa"));
    palette.setColor(QPalette::WindowText, textColor());
    palette.setColor(QPalette::Text, textColor());
    palette.setColor(QPalette::ButtonText, textColor());
    palette.setColor(QPalette::Button, QColor(surface));
    palette.setColor(QPalette::Highlight, toneColor(Tone::info));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, mutedTextColor());
    app.setPalette(palette);
    QFont font = app.font();
    font.setPointSizeF(10);
    app.setFont(font);
    app.setStyleSheet(appStyleSheet());
}
