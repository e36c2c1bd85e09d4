#pragma once

// The back-office list pages on a fresh database, shown through the application's router, with the
// helpers to drive their sheets, pickers and confirmations as a user would.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include "controller/controller_fixture.h"
#include "pages/admin_page_probe.h"
#include "pages/components/badge.h"
#include "pages/components/date_range_dialog.h"
#include "pages/components/dialog.h"
#include "pages/components/list_state.h"
#include "pages/components/side_sheet.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"
#include "support/back_office_db.h"
#include "utils/online_flag.h"

class BackOfficePageFixture : public ControllerFixture {
  protected:
    void TearDown() override {
        closeWindows();
        isDeviceConnected().set(false);
        ControllerFixture::TearDown();
    }

    static void closeWindows() {
        for (Dialog* d : Dialog::shown()) d->finish(QString());
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->close();
            w->deleteLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The application's router alone on screen at `location`.
    AppRouter* openRouter(const QString& location) {
        closeWindows();
        router = new AppRouter(appRoutes(), location);
        router->resize(1200, 700);
        router->show();
        return router;
    }
    template <class Page>
    Page* current() const {
        return qobject_cast<Page*>(router->currentPage());
    }

    // Waits until the list state shows its content (or `state`), then gives the table's rows.
    static void waitFor(ListState* list, ListState::State state) {
        ASSERT_TRUE(kestrova::test::spinUntil([&] { return list->state() == state; }))
            << "list state " << static_cast<int>(list->state());
    }
    static QStringList column(QTableWidget* t, int c) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return out;
    }
    static Badge* badgeAt(QTableWidget* t, int row, int c) {
        QWidget* cell = t->cellWidget(row, c);
        return cell ? cell->findChild<Badge*>() : nullptr;
    }
    template <class W = QPushButton>
    static W* cellButton(QTableWidget* t, int row, int c) {
        QWidget* cell = t->cellWidget(row, c);
        if (auto* w = qobject_cast<W*>(cell)) return w;
        return cell ? cell->findChild<W*>() : nullptr;
    }

    // The one sheet open over the router's window, or null.
    SideSheet* openSheet() const {
        const QList<SideSheet*> sheets = SideSheet::shownOn(router);
        return sheets.isEmpty() ? nullptr : sheets.last();
    }
    static bool sheetGone(QPointer<SideSheet> sheet) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet.isNull() || sheet->isClosed();
    }

    // Answers the newest dialog with the button of that text, once it is shown.
    static void answerDialog(const QString& text) {
        ASSERT_TRUE(kestrova::test::spinUntil([] { return Dialog::current() != nullptr; }));
        ASSERT_TRUE(Dialog::current()->choose(text)) << text.toStdString();
    }
    // Picks days in the newest date picker and accepts, or dismisses it when `days` is empty.
    static void pickInDialog(const std::vector<QDate>& days) {
        ASSERT_TRUE(
            kestrova::test::spinUntil([] { return qobject_cast<DateRangeDialog*>(Dialog::current()); }));
        auto* picker = qobject_cast<DateRangeDialog*>(Dialog::current());
        for (const QDate& d : days) picker->pick(d);
        ASSERT_TRUE(picker->choose(days.empty() ? DateRangeDialog::cancelText : DateRangeDialog::acceptText));
    }

    AppRouter* router = nullptr;
};
