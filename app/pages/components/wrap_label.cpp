/*
 * A label that measures and paints its text with the same routine, layOut(), so the height it
 * reports always fits the lines it draws. heightForWidth() and sizeHint() call it without a
 * painter, paintEvent() with one.
 */
#include "pages/components/wrap_label.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy says so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrapLabel::layOut(int width, QPainter* painter, QPointF origin) const {
    // A text with a line break (a message, then its reason beneath) keeps it: QTextLayout breaks
    // lines only at the Unicode line separator.
    QString shown = text();
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A width of 0 or less, once margins are taken off, becomes 1, and lines then break
        // between single characters.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    if (painter != nullptr) layout.draw(painter, origin);
    // Rounded up so the last line is not cut: two lines of 16.4 need 33 pixels.
    return static_cast<int>(std::ceil(height));
}

int WrapLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Text is laid out between the margins: with 8 on each side, a width of 200 leaves 184.
    return layOut(width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize WrapLabel::sizeHint() const {
    // As wide as a QLabel would make a wrapped text, never wider than the text needs.
    const QMargins m = contentsMargins();
    const int width =
        std::min(fontMetrics().horizontalAdvance(text()), fontMetrics().averageCharWidth() * 40) + m.left() +
        m.right();
    return {width, heightForWidth(width)};
}

QSize WrapLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    // Room for about four characters on one line; a layout may squeeze the label that far, and the
    // text wraps.
    return {fontMetrics().averageCharWidth() * 4 + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

void WrapLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // QLabel's own painting is replaced entirely, so the palette's text colour has to be set here.
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    layOut(box.width(), &painter, box.topLeft());
}
