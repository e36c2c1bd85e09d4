#pragma once

// The sales counter's product suggestions as one model and one painted row kind: twenty rows cost a
// list's repaint, not twenty widgets with their layouts and labels.

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <vector>

#include "model/producto_model.h"

class SuggestionModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        // The line under the description: the price and the main code.
        DetailRole = Qt::UserRole + 1,
        // The stock shown in the round badge, as text.
        StockRole,
        // The badge's Tone, as an int: error for a tracked product without stock.
        StockToneRole,
    };

    explicit SuggestionModel(QObject* parent = nullptr);

    void setProducts(std::vector<ProductoModel> productos);
    const std::vector<ProductoModel>& products() const { return _productos; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    std::vector<ProductoModel> _productos;
};

// Paints a suggestion: the stock in a round badge of its tone, the description, and the price with
// the main code in the muted colour below it.
class SuggestionDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// True for a tracked product whose stock is spent: it cannot be tapped into the cart.
bool suggestionSinStock(const ProductoModel& p);
