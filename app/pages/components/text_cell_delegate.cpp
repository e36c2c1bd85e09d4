/*
 * Paints simple table cells with a single text layout and hands every other cell to the base
 * delegate. paint() fills in the style option, asks plainText() whether the short way applies,
 * then draws the item background and one line of text, elided when it is too wide. The short way
 * has to match the style's own placing, so margin, colour group and alignment are worked out here
 * from the same option.
 */
#include "pages/components/text_cell_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace {

// A cell the style would draw as its background and one line of text, nothing else.
bool plainText(const QStyleOptionViewItem& opt) {
    constexpr auto others = QStyleOptionViewItem::WrapText | QStyleOptionViewItem::Alternate |
                            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    // Selection, focus, an open editor, a background brush or right-to-left text would each need
    // drawing that paint() leaves out. A newline in the model's text arrives here as a line
    // separator, so that is what marks several lines.
    return !(opt.features & others) &&
           !(opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing)) &&
           opt.backgroundBrush.style() == Qt::NoBrush && opt.direction == Qt::LeftToRight &&
           opt.showDecorationSelected && !opt.text.contains(QChar::LineSeparator);
}

// One line of `layout` laid out at `width`.
QTextLine layOut(QTextLayout& layout, qreal width) {
    // createLine() is called just once, so text beyond the first line is not laid out.
    // beginLayout() drops earlier lines, which lets paint() call this again on the same layout.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return line;
}

}  // namespace

void TextCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!plainText(opt)) {
        // The base gets the untouched `option`, as it runs initStyleOption() on its own copy.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    painter->save();
    // Narrows a clip that is already set instead of replacing it, so nothing is painted outside
    // the region the view asked for.
    painter->setClipRegion(painter->hasClipping() ? painter->clipRegion() & opt.rect : QRegion(opt.rect));
    // The style's item background: nothing for a cell without a brush, unless the style adds one.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        // Disabled wins over inactive: only an enabled cell in a window without focus takes the
        // Inactive colours.
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, QPalette::Text));
        // Where and how the style places the text: inside its focus margin, centred as a whole line.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        QTextLayout layout(opt.text, opt.font);
        layout.setTextOption(textOption);
        QTextLine line = layOut(layout, textRect.width());
        // Taken before the text may be replaced, since setText() makes `line` unusable.
        const qreal height = line.height();
        if (line.naturalTextWidth() > textRect.width()) {
            layout.setText(QFontMetricsF(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width()));
            layOut(layout, textRect.width());
        }
        const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                                 QSize(textRect.width(), int(height)), textRect);
        layout.draw(painter, QPointF(textRect.x(), placed.top()));
    }
    painter->restore();
}
