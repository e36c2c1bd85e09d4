/*
 * Feeds a list view with products and paints each as a row: a stock badge on the left, the
 * description above the price and code on its right. The model owns the products and turns them
 * into role values; the delegate reads only those roles, so the two meet through the role contract
 * alone. New results go in through setProducts, whose row signals make an attached view repaint.
 */
#include "pages/selling/suggestion_list.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "pages/components/palette.h"
#include "pages/components/tone.h"
#include "utils/constant.h"

namespace {

constexpr int kMarginX = 6;
constexpr int kMarginY = 4;
constexpr int kGap = 8;

}  // namespace

// Zero stock counts only for a product whose kardex is true; an unset kardex is taken as false.
bool suggestionSinStock(const ProductoModel& p) {
    return p.kardex.value_or(false) && p.cantidadProducto == 0;
}

SuggestionModel::SuggestionModel(QObject* parent) : QAbstractListModel(parent) {}

void SuggestionModel::setProducts(std::vector<ProductoModel> productos) {
    // The rows shown take the new products in place, rows added or taken at the end: a keystroke
    // repaints the list instead of laying it out anew.
    const int before = int(_productos.size());
    // Going from 5 rows to 3 removes rows 3 to 4, then overwrites 0 to 2; going from 2 to 5
    // overwrites 0 to 1, then inserts 2 to 4.
    const int after = int(productos.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        // The vector must shrink between the begin and end calls, since views rely on rowCount
        // matching the rows announced.
        _productos.resize(std::size_t(after));
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    for (int r = 0; r < kept; ++r) _productos[std::size_t(r)] = std::move(productos[std::size_t(r)]);
    // With no kept rows, index(kept - 1) would be invalid, hence the guard.
    if (kept > 0) emit dataChanged(index(0), index(kept - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int r = before; r < after; ++r) _productos.push_back(std::move(productos[std::size_t(r)]));
        endInsertRows();
    }
}

int SuggestionModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_productos.size());
}

QVariant SuggestionModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(_productos.size())) return {};
    const ProductoModel& p = _productos[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return p.descripcion;
        case DetailRole:
            return currency().format(p.precioUnitario) + QStringLiteral(" - ") + p.codigoPrincipal;
        case StockRole:
            return QString::number(p.cantidadProducto);
        case StockToneRole:
            // Sent as an int so it fits a QVariant; paint casts it back to Tone.
            return int(suggestionSinStock(p) ? Tone::error : Tone::neutral);
        default:
            return {};
    }
}

void SuggestionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    // The view shares this painter between rows, so the pen and render hint set here must be
    // undone at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = option.rect.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    const QFontMetrics fm(option.font);

    // The badge: white text on the tone's colour, round for a short number.
    const QString stock = index.data(SuggestionModel::StockRole).toString();
    const int badgeHeight = fm.height() + 4;
    // Never narrower than high: at font height 16 the badge is 20 high, so a 7-wide digit gives a
    // circle and a 24-wide number a 34-wide pill.
    const int badgeWidth = std::max(badgeHeight, fm.horizontalAdvance(stock) + 10);
    const QRect badge(area.left(), area.center().y() - badgeHeight / 2, badgeWidth, badgeHeight);
    QPainterPath pill;
    pill.addRoundedRect(badge, badgeHeight / 2.0, badgeHeight / 2.0);
    painter->fillPath(pill, toneColor(Tone(index.data(SuggestionModel::StockToneRole).toInt())));
    painter->setPen(swatch(Swatch::onFill));
    painter->drawText(badge, Qt::AlignCenter, stock);

    const QRect texts = area.adjusted(badgeWidth + kGap, 0, 0, 0);
    const QRect title(texts.left(), texts.top(), texts.width(), fm.height());
    // QRect::bottom() is the last row inside the rectangle, so adding 1 puts the detail directly
    // under the title.
    const QRect detail(texts.left(), title.bottom() + 1, texts.width(), fm.height());
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : swatch(Swatch::text));
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : swatch(Swatch::mutedText));
    painter->drawText(
        detail, Qt::AlignLeft | Qt::AlignVCenter,
        fm.elidedText(index.data(SuggestionModel::DetailRole).toString(), Qt::ElideRight, detail.width()));
    painter->restore();
}

QSize SuggestionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics fm(option.font);
    // Must leave room for the two lines paint draws inside the vertical margins: font height 16
    // gives 32 + 1 + 8 + 4 = 45.
    return QSize(200, 2 * fm.height() + 1 + 2 * kMarginY + 4);
}
