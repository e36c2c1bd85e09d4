#pragma once

#include <QStyledItemDelegate>

// Draws a cell of plain text as the style draws it (same pixels), laying its text out once where
// the style lays it out four or five times; any other cell (selected, focused, checked, with an
// icon, a brush or several lines) the style draws itself. For tables whose items have no style
// sheet rules of their own: a list redraws every cell of its page at each keystroke.
class TextCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
