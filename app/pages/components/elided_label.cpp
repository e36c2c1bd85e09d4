/*
 * Keeps the whole text in _full and cuts a fresh copy on every resize, so a label made wider again
 * gets its lost letters back.
 */
#include "pages/components/elided_label.h"

#include <QResizeEvent>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    _full = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    const int room = contentsRect().width();
    // With no width yet the whole text is set; a later resize cuts it.
    setText(room > 0 ? fontMetrics().elidedText(_full, Qt::ElideRight, room) : _full);
}
