/*
 * Builds the list pages' common widgets and reports their failed syncs; apart from the button that
 * addFloatingButton places itself, a widget comes back without a parent and is the caller's to
 * place or delete.
 */
#include "pages/components/list_parts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>

#include "pages/components/badge.h"
#include "pages/components/icons.h"
#include "pages/components/toast.h"
#include "utils/logger.h"

QTableWidget* dataTable(const QStringList& headers, const QString& name) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->verticalHeader()->setVisible(false);
    return table;
}

QWidget* badgeCell(Badge* badge) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(badge);
    // The stretch takes the spare width, so the badge keeps to the start instead of spreading over
    // the cell.
    layout->addStretch();
    return cell;
}

QToolButton* floatingButton(const QString& name, const QString& tooltip, const QString& iconName) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tooltip);
    setIcon(button, iconName);
    button->setIconSize(QSize(22, 22));
    button->setMinimumSize(48, 48);
    return button;
}

QToolButton* addFloatingButton(QBoxLayout* layout, const QString& tooltip) {
    QToolButton* button = floatingButton(QStringLiteral("add"), tooltip, QStringLiteral("add"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(button);
    // The stretch before the button pushes it to the right edge; the outer layout takes over the
    // row.
    layout->addLayout(row);
    return button;
}

void reportSyncFailure(QWidget* page, const QString& what, const std::exception& error) {
    appLog().severe(what, errorText(error));
    // The page may have gone while the sync was awaited: the failure is still logged, and only the
    // toast is left out.
    if (page) Toast::show(page, ToastKind::error, QStringLiteral("Sync failed"), errorText(error));
}
