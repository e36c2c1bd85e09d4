#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "enum/perfil_enum.h"

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

// The side drawer of the main pages: a header with the signed-in user, the navigation tiles and,
// on the "Cuenta" tile, the account menu (restore, backup, reset, store, login, API logs, logout).
// It follows the sign-in session and shows the restricted entries ("Usuarios", "Log", "Restaurar",
// "Backup", "Resetear") only to a profile other than "User" (perfilEfectivo); the restricted
// actions check the profile again when they run. Below the tiles, the same profiles see the
// "Gestión" group: the back-office screens (presence, expenses, due payments, rentals, salary
// slips, request notes, the hosted database).
//
// Pages put it in their frame: scaffold->setDrawer([] { return new NavDrawer; });
class NavDrawer : public QWidget {
    Q_OBJECT

  public:
    explicit NavDrawer(QWidget* parent = nullptr);
    ~NavDrawer() override;

    // The texts of the tiles shown, top to bottom, and of the account menu's entries, in order.
    QStringList tileTexts() const;
    // The texts of the "Gestión" group's tiles shown (none for "User").
    QStringList gestionTexts() const;
    QStringList menuTexts() const;
    // The values of the account menu's entries ("restore", "backup", "clear", "store", "login",
    // "apiLogs", "logout"), in order.
    QStringList menuValues() const;
    QPushButton* tile(const QString& text) const;
    QString accountName() const;
    QString accountEmail() const;

    // Runs the menu entry with this value, as choosing it would; false when it is not offered.
    bool choose(const QString& value);

    // The toast that asks for the backup file, and the confirmation dialog of the reset.
    static constexpr const char* kRestoreTitle = "Restaurar Backup?";
    static constexpr const char* kResetTitle = "¿Estás completamente seguro?";

  private:
    void rebuild();
    QPushButton* addTile(const QString& text, const QString& path, bool restricted);
    bool restrictedShown() const;

    void navigate(const QString& path, bool restricted);
    void askRestore();
    void askReset();

    static QCoro::Task<void> navigateIfAllowed(QPointer<QWidget> anchor, QString path);
    static QCoro::Task<void> restore(QPointer<QWidget> anchor);
    static QCoro::Task<void> backup(QPointer<QWidget> anchor);
    static QCoro::Task<void> reset(QPointer<QWidget> anchor);
    static QCoro::Task<void> logout(QPointer<QWidget> anchor);

    // Closes the drawer (it is deleted with its sheet) and gives the page it was opened on, which
    // carries on what the entry started.
    QWidget* closeDrawer();

    QLabel* _name = nullptr;
    QLabel* _email = nullptr;
    QLabel* _now = nullptr;
    QVBoxLayout* _tiles = nullptr;
    QList<QPushButton*> _tileButtons;
    QList<QPushButton*> _gestionButtons;
    QPushButton* _menuButton = nullptr;
    QMenu* _menu = nullptr;
};
