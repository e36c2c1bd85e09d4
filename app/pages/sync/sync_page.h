#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <optional>

#include "pages/components/app_scaffold.h"

class Card;
class QLabel;
class QPushButton;

// "/sync": the hosted database as this installation sees it: whether it is configured, the server's
// address (never its password) and whether it answers, checked when the page opens and on demand;
// the settings are read anew at each check. Its "Crear cuenta" leads to the sign-up ("/register").
class Sync : public AppScaffold {
    Q_OBJECT

  public:
    explicit Sync(QWidget* parent = nullptr);

    enum class Reach { unknown, checking, reachable, unreachable };
    Reach reach() const { return _reach; }

  private:
    // Shows the configured server; false when there is none.
    bool showSettings(const std::optional<QString>& address);
    static QCoro::Task<void> check(QPointer<Sync> self);

    Reach _reach = Reach::unknown;
    QLabel* _configured;
    QLabel* _address;
    QLabel* _status;
    QPushButton* _checkButton;
};
