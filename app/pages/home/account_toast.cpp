/*
 * Shows a coloured message for four seconds, then deletes it.
 */
#include "pages/home/account_toast.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

void showAccountToast(QWidget* anchor, AccountToast kind, const QString& title, const QString& description) {
    QWidget* host = anchor ? anchor->window() : nullptr;
    // With a host the toast is a child drawn inside that window; without one it needs Qt::ToolTip
    // to float by itself.
    auto* toast = new QFrame(host, host ? Qt::Widget : Qt::ToolTip);
    toast->setObjectName("toast");
    toast->setProperty("kind", kind == AccountToast::success ? "success" : "failure");
    toast->setStyleSheet(kind == AccountToast::success ? "background:#16a34a;color:white"
                                                    : "background:#dc2626;color:white");
    auto* layout = new QVBoxLayout(toast);
    layout->addWidget(new QLabel(title, toast));
    layout->addWidget(new QLabel(description, toast));
    toast->adjustSize();
    toast->show();
    toast->raise();
    // The toast is the timer's context, so if its window destroys it earlier, the call is dropped.
    QTimer::singleShot(4000, toast, &QObject::deleteLater);
}
