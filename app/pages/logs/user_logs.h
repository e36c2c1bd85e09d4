#pragma once

#include <QWidget>

#include "model/user_log_model.h"
#include "pages/logs/history_list.h"

class QLineEdit;

// The sign-in history with a search by the user's name, newest first.
class UserLogList : public QWidget {
    Q_OBJECT

  public:
    explicit UserLogList(QWidget* parent = nullptr);

    // id, the user's name ("Desconocido" without one), sign-in, sign-out ("Activo" while open).
    static QStringList fila(const UserLogModel& log);

  private:
    void buscar(const QString& texto);

    QLineEdit* _buscar;
};

// "/userlogs": "Historial de accesos".
class UserLogs : public HistoryPage {
    Q_OBJECT

  public:
    explicit UserLogs(QWidget* parent = nullptr);
};
