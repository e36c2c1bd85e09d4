#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>

#include "utils/reactive/computed.h"

class Badge;
class QBoxLayout;
class QTableWidget;
class QToolButton;
class QWidget;

// The pieces that the back-office list pages share.

// A read-only data table with these column titles and no row numbers, named `name`.
QTableWidget* dataTable(const QStringList& headers, const QString& name);

// A table cell holding the badge at its start.
QWidget* badgeCell(Badge* badge);

// A round floating action button showing only the kit's icon of that name, with its tooltip.
QToolButton* floatingButton(const QString& name, const QString& tooltip, const QString& iconName);

// The round "+" button at the bottom right of a list page (object name "add"), added to `layout`
// on a row of its own.
QToolButton* addFloatingButton(QBoxLayout* layout, const QString& tooltip);

// Logs a failed "Sync" of a list page under `what` and tells the user on the page.
void reportSyncFailure(QWidget* page, const QString& what, const std::exception& error);

// A list page's "Sync": waits for the operation, then reads the list again and waits for that.
template <typename T>
QCoro::Task<void> syncThenReload(QPointer<QWidget> page, QCoro::Task<void> sync, Computed<T>* list,
                                 QString what) {
    try {
        co_await std::move(sync);
        list->refresh();
        co_await list->result();
    } catch (const std::exception& e) {
        reportSyncFailure(page, what, e);
    }
}
