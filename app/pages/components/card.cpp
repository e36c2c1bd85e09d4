/*
 * Arranges a card as a column of title row, description, content and footer. Empty title and
 * description labels are hidden, not removed, so the setters can bring them back. Footer buttons
 * are found by walking the footer's layout, so no separate list has to be kept in step.
 */
#include "pages/components/card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Card::Card(const QString& title, const QString& description, QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);

    _titleRow = new QHBoxLayout();
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("cardTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setVisible(!title.isEmpty());
    // Maximum stops the label from growing past its text height when the card is tall.
    _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    _titleRow->addWidget(_title, 1);
    layout->addLayout(_titleRow);

    _description = new QLabel(description, this);
    _description->setObjectName(QStringLiteral("cardDescription"));
    _description->setTextFormat(Qt::PlainText);
    _description->setWordWrap(true);
    _description->setVisible(!description.isEmpty());
    _description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(_description);

    _content = new QVBoxLayout();
    _content->setSpacing(10);
    layout->addLayout(_content, 1);
    // Takes the height that a content of fixed height leaves, so a tall card keeps its rows together
    // at the top and its footer at the bottom.
    layout->addStretch(0);

    _footer = new QHBoxLayout();
    _footer->setSpacing(8);
    // This stretch stays the footer's first item and pushes the buttons to the right.
    _footer->addStretch(1);
    layout->addLayout(_footer);
}

void Card::setTitle(const QString& title) {
    _title->setText(title);
    _title->setVisible(!title.isEmpty());
}

QString Card::title() const {
    return _title->text();
}

void Card::setDescription(const QString& description) {
    _description->setText(description);
    _description->setVisible(!description.isEmpty());
}

QString Card::description() const {
    return _description->text();
}

void Card::setTitleTrailing(QWidget* widget) {
    // Deletes the old widget first, so never pass the current one again. Null just empties the
    // place.
    delete _trailing;
    _trailing = widget;
    if (_trailing != nullptr) _titleRow->addWidget(_trailing, 0, Qt::AlignTop);
}

void Card::addContent(QWidget* widget, int stretch) {
    _content->addWidget(widget, stretch);
}

QPushButton* Card::addFooterButton(const QString& text, ButtonVariant variant) {
    QPushButton* button = makeButton(text, variant, this, QStringLiteral("cardButton:") + text);
    _footer->addWidget(button);
    return button;
}

QPushButton* Card::footerButton(const QString& text) const {
    for (int i = 0; i < _footer->count(); ++i) {
        // The stretch item has no widget, and qobject_cast turns that null into null, so it is
        // skipped.
        auto* button = qobject_cast<QPushButton*>(_footer->itemAt(i)->widget());
        if (button != nullptr && button->text() == text) return button;
    }
    return nullptr;
}

void Card::clearFooter() {
    // Runs backwards because deleting a widget also takes its item out of the layout and shifts
    // the later ones. With a stretch and two buttons it deletes items 2 and 1 and leaves the
    // stretch at 0, so buttons added later still sit at the right.
    for (int i = _footer->count() - 1; i >= 0; --i) {
        if (QWidget* widget = _footer->itemAt(i)->widget()) delete widget;
    }
}
