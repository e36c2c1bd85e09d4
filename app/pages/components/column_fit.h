#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <utility>
#include <vector>

class QTableWidget;

// Lays the columns of a table out to its width, again at every resize: a column of weight 0 takes
// what its title and cells need (a state, a button); the others share the rest by their weights,
// each at least as wide as its title, so every title reads whole. A cell text that still does not
// fit is elided at its end and should carry its whole text as its tooltip. Only when the titles
// alone are wider than the table does it scroll sideways.
//
//     auto* fit = new ColumnFit(tabla, {2, 3, 2, 3, 0, 0});
//     ... fill the rows ...
//     fit->relayout();
class ColumnFit : public QObject {
    Q_OBJECT

  public:
    ColumnFit(QTableWidget* table, QList<int> weights);

    // Lays the columns out again, after rows were filled or changed. Nothing is measured again while
    // the view's size and the cells of the columns of weight 0 are what they were at one of the last
    // layouts (until the look or the font changes).
    void relayout();

    // The width each column needs for its title to read whole.
    int titleWidth(int column) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What the widths depend on besides the look: the titles, the viewport, and the texts of the
    // columns that take what they need (each marked with whether a widget stands in its cell).
    struct Basis {
        QStringList titles;
        QSize viewport;
        int scrolled = 0;
        QStringList fixedCells;
        bool operator==(const Basis&) const = default;
    };
    Basis basis() const;
    QList<int> measuredWidths() const;

    QTableWidget* _table;
    QList<int> _weights;
    // The widths of the last few bases, newest last (the one laid out now): typing and deleting in a search
    // brings back pages whose short columns hold the same texts, and measuring them again costs every
    // keystroke.
    std::vector<std::pair<Basis, QList<int>>> _known;
};
