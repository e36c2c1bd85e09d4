/*
 * Draws one printer as a row that can be chosen with the mouse or the keyboard. The constructor
 * sets the icon, texts and visibility once from the printer and its selected state, so a change of
 * selection calls for a new entry. Both event handlers end in the chosen signal and leave the
 * marking to the receiver.
 */
#include "pages/print_setting/printer_entry.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "pages/components/icons.h"

PrinterEntry::PrinterEntry(const Printer& printer, bool selected, QWidget* parent)
    : QFrame(parent), _printer(printer), _selected(selected) {
    setObjectName(QStringLiteral("printerEntry"));
    // An unavailable printer is still listed but cannot be chosen: the row is disabled, skipped by
    // the Tab key and shown with the ordinary arrow cursor.
    setEnabled(printer.isAvailable);
    setFocusPolicy(printer.isAvailable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(printer.isAvailable ? Qt::PointingHandCursor : Qt::ArrowCursor);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("printerIcon"));
    const QIcon image = appIcon(selected ? QStringLiteral("check") : QStringLiteral("printer"));
    icon->setFixedSize(24, 24);
    icon->setPixmap(image.pixmap(24, 24));
    icon->setProperty("checkMark", selected);

    _name = new QLabel(printer.name, this);
    _name->setObjectName(QStringLiteral("printerName"));
    QFont bold = _name->font();
    bold.setBold(true);
    _name->setFont(bold);
    _subtitle = new QLabel(subtitleOf(printer), this);
    _subtitle->setObjectName(QStringLiteral("printerSubtitle"));
    // Hidden when there is nothing to say, so that the name does not share the row with an empty
    // line.
    _subtitle->setVisible(!_subtitle->text().isEmpty());
    _trailing = new QLabel(selected ? QStringLiteral("Seleccionada") : QString(), this);
    _trailing->setObjectName(QStringLiteral("printerSelected"));
    _trailing->setVisible(selected);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_name);
    texts->addWidget(_subtitle);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(_trailing);
}

QString PrinterEntry::nameText() const {
    return _name->text();
}
QString PrinterEntry::subtitleText() const {
    return _subtitle->text();
}
QString PrinterEntry::trailingText() const {
    return _trailing->text();
}

// Joins only the parts that exist, so no stray dash appears. Model "X80", no location and default
// give "X80 - Predeterminada"; an available printer with none of these gives an empty text.
QString PrinterEntry::subtitleOf(const Printer& printer) {
    QStringList parts;
    if (!printer.model.isEmpty()) parts << printer.model;
    if (!printer.location.isEmpty()) parts << printer.location;
    if (printer.isDefault) parts << QStringLiteral("Predeterminada");
    if (!printer.isAvailable) parts << QStringLiteral("No disponible");
    return parts.join(QStringLiteral(" - "));
}

// Acts on release, and only inside the row, so the user can back out by dragging the pointer away
// before letting go. The base handler runs after the signal, so a receiver must not delete the
// entry directly; PrintSetting uses deleteLater.
void PrinterEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit chosen(_printer);
    QFrame::mouseReleaseEvent(event);
}

void PrinterEntry::keyPressEvent(QKeyEvent* event) {
    // Key_Return is the main key and Key_Enter the one on the keypad, so both are tested. A key
    // that chooses the printer is consumed here; other keys go to the base class, which lets them
    // travel on to the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        isEnabled()) {
        emit chosen(_printer);
        return;
    }
    QFrame::keyPressEvent(event);
}
