/*
 * Holds what the history pages have in common: text formatting, the table and the page frame. A
 * list widget creates its table with historyTable(), turns its records into rows of text and
 * passes them to fillNewestFirst() whenever they change.
 */
#include "pages/logs/history_list.h"
#include "pages/components/icons.h"
#include "pages/nav_drawer/nav_drawer.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// An invalid date gives an empty text.
QString textoFechaHistorial(const QDateTime& fecha) {
    return fecha.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString textoONull(const std::optional<QString>& texto) {
    return texto ? *texto : QStringLiteral("null");
}

QTableWidget* historyTable(const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(QStringLiteral("tabla"));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    // Makes the table ask for the height of its rows, so that the page scrolls instead of the
    // table.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    return table;
}

void fillNewestFirst(QTableWidget* table, const std::vector<QStringList>& rows) {
    table->clearContents();
    table->setRowCount(static_cast<int>(rows.size()));
    int r = 0;
    // Walks the list backwards: rows A, B, C fill table rows 0, 1, 2 with C, B, A. The table owns
    // the items and deletes those they replace.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row, ++r) {
        // A row shorter than the header is padded with empty cells, and extra texts are ignored.
        for (int c = 0; c < table->columnCount(); ++c)
            table->setItem(r, c, new QTableWidgetItem(c < row->size() ? row->at(c) : QString()));
    }
}

HistoryPage::HistoryPage(const QString& title, QWidget* body, QWidget* parent) : AppScaffold(title, parent) {
    QPushButton* refrescar =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refrescar, &QPushButton::clicked, this, &HistoryPage::refrescar);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 0, 20, 20);
    layout->addWidget(body);
    // Takes the spare height, so a short table stays at the top.
    layout->addStretch();
    setDrawer([] { return new NavDrawer; });
    setBody(content, /*scrollable*/ true);
}
