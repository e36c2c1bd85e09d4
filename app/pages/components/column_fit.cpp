#include "pages/components/column_fit.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <algorithm>
#include <numeric>

ColumnFit::ColumnFit(QTableWidget* table, QList<int> weights)
    : QObject(table), _table(table), _weights(std::move(weights)) {
    _weights.resize(table->columnCount(), 1);
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setTextElideMode(Qt::ElideRight);
    table->setTextElideMode(Qt::ElideRight);
    table->setWordWrap(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A title cut short still reads whole in its tooltip.
    for (int column = 0; column < table->columnCount(); ++column) {
        if (QTableWidgetItem* title = table->horizontalHeaderItem(column)) title->setToolTip(title->text());
    }
    table->viewport()->installEventFilter(this);
    table->installEventFilter(this);
    relayout();
}

int ColumnFit::titleWidth(int column) const {
    return _table->horizontalHeader()->sectionSizeHint(column);
}

ColumnFit::Basis ColumnFit::basis() const {
    Basis b;
    for (int column = 0; column < _table->columnCount(); ++column) {
        const QTableWidgetItem* title = _table->horizontalHeaderItem(column);
        b.titles << (title ? title->text() : QString());
    }
    b.viewport = _table->viewport()->size();
    b.scrolled = _table->verticalScrollBar()->value();
    // A column's need is that of its widest cell: which texts it holds counts, not in which rows.
    for (int column = 0; column < _table->columnCount(); ++column) {
        if (_weights[column] > 0) continue;
        QStringList cells;
        for (int row = 0; row < _table->rowCount(); ++row) {
            const QTableWidgetItem* item = _table->item(row, column);
            cells << (_table->cellWidget(row, column) ? "1" : "0") + (item ? item->text() : QString());
        }
        cells.sort();
        cells.removeDuplicates();
        b.fixedCells << cells << QString();
    }
    return b;
}

namespace {
// Enough for the subsets of receiver types and states a page shows, at one or two view sizes.
constexpr std::size_t kKnownBases = 16;
}  // namespace

void ColumnFit::relayout() {
    const int count = _table->columnCount();
    if (count == 0) return;
    const Basis now = basis();
    // The newest basis is the one the columns are laid out for.
    if (!_known.empty() && _known.back().first == now) return;
    QList<int> widths;
    if (auto known =
            std::find_if(_known.begin(), _known.end(), [&](const auto& k) { return k.first == now; });
        known != _known.end()) {
        widths = known->second;
        std::rotate(known, known + 1, _known.end());
    } else {
        widths = measuredWidths();
        if (_known.size() >= kKnownBases) _known.erase(_known.begin());
        _known.emplace_back(now, widths);
    }
    QHeaderView* header = _table->horizontalHeader();
    for (int column = 0; column < count; ++column) header->resizeSection(column, widths[column]);
}

QList<int> ColumnFit::measuredWidths() const {
    const int count = _table->columnCount();
    const int available = _table->viewport()->width();
    QList<int> titles(count, 0);
    for (int column = 0; column < count; ++column) titles[column] = titleWidth(column);
    QList<int> widths(count, 0);
    QList<bool> settled(count, false);
    int left = available;
    for (int column = 0; column < count; ++column) {
        if (_weights[column] > 0) continue;
        const auto* view = static_cast<const QAbstractItemView*>(_table);
        widths[column] = std::max(titles[column], view->sizeHintForColumn(column));
        settled[column] = true;
        left -= widths[column];
    }
    // Columns whose share is narrower than their title take the title's width; the others share
    // what is left, until every share fits. The shares of one pass all come from what was left
    // when it began.
    for (bool changed = true; changed;) {
        changed = false;
        int weight = 0;
        for (int column = 0; column < count; ++column)
            if (!settled[column]) weight += _weights[column];
        if (weight == 0) break;
        const int room = std::max(0, left);
        for (int column = 0; column < count; ++column) {
            if (settled[column] || room * _weights[column] / weight >= titles[column]) continue;
            widths[column] = titles[column];
            settled[column] = true;
            changed = true;
        }
        if (changed) {
            left = available;
            for (int column = 0; column < count; ++column)
                if (settled[column]) left -= widths[column];
            continue;
        }
        int given = 0;
        int widest = -1;
        for (int column = 0; column < count; ++column) {
            if (settled[column]) continue;
            widths[column] = left * _weights[column] / weight;
            given += widths[column];
            if (widest < 0 || _weights[column] > _weights[widest]) widest = column;
        }
        // The pixels lost to rounding go to the heaviest column, so the columns fill the width.
        if (widest >= 0) widths[widest] += left - given;
    }
    return widths;
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _table->viewport() && event->type() == QEvent::Resize) relayout();
    // Another look or font measures the titles and cells anew.
    if (watched == _table && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
        _known.clear();
        relayout();
    }
    return QObject::eventFilter(watched, event);
}
