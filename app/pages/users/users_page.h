#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>

#include "model/usuario_model.h"
#include "pages/components/app_scaffold.h"

class ColumnFit;
class ListState;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTableWidget;

// The users under the current search: every user but the "Super Admin" ones, each with a button
// to edit him and one to reset his password.
class UserList : public QWidget {
    Q_OBJECT

  public:
    explicit UserList(QWidget* parent = nullptr);

  private:
    void buscar(const QString& texto);
    void render();
    void editar(const UsuarioModel& usuario);
    static QCoro::Task<void> resetear(QPointer<UserList> self, UsuarioModel usuario);

    QLineEdit* _buscar;
    ListState* _state;
    QLabel* _superAdminAparte;
    QTableWidget* _table;
    ColumnFit* _columnas = nullptr;
};

// "/users": the users list with its search, "Refrescar" and "Agregar". A profile that may not
// administer users sees a refusal in place of the list.
class Users : public AppScaffold {
    Q_OBJECT

  public:
    explicit Users(QWidget* parent = nullptr);

  private:
    void render();
    QWidget* buildContent();

    QStackedLayout* _stack;
    QWidget* _waiting;
    QWidget* _content = nullptr;
    QLabel* _refusal;
    QPushButton* _refrescar;
};
