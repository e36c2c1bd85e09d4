#pragma once

#include <QString>

class QWidget;

enum class AccountToast { success, failure };

// A short message over the window of `anchor`, with a title and a description.
void showAccountToast(QWidget* anchor, AccountToast kind, const QString& title, const QString& description);
