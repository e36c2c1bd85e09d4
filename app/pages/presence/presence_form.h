#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "enum/absense_enum.h"

class Card;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The side sheet of "/presence" that records a check-in or check-out of a chosen user. It stays
// open after each save, with its choices, so the same user can be recorded again; a record that
// could not be stored is said so in red and nothing is counted as saved.
class PresenceForm : public QWidget {
    Q_OBJECT

  public:
    explicit PresenceForm(QWidget* parent = nullptr);

    std::optional<int64_t> chosenUser() const { return _user; }
    std::optional<AbsenseEnum> chosenStatus() const { return _status; }

    QTableWidget* usersTable() const { return _users; }
    QPushButton* saveButton() const { return _save; }
    // The outcome of the last save: green once stored, red when the store failed; hidden before.
    QLabel* saveMessage() const { return _saveMessage; }

  signals:
    // A record has been committed.
    void saved();

  private:
    void showUsers();
    void choose(int64_t user);
    static QCoro::Task<void> save(QPointer<PresenceForm> self);

    std::optional<int64_t> _user;
    std::optional<AbsenseEnum> _status;
    bool _saving = false;

    Card* _card = nullptr;
    QTableWidget* _users = nullptr;
    QButtonGroup* _statusGroup = nullptr;
    QLabel* _statusError = nullptr;
    QPlainTextEdit* _note = nullptr;
    QLabel* _saveMessage = nullptr;
    QPushButton* _save = nullptr;
};
