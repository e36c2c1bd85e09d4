#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <optional>

#include "model/request_model.h"
#include "pages/components/app_scaffold.h"

struct CambioDeSolicitud;
class QLabel;
class QPushButton;
class QStackedWidget;
class RichTextEditor;
class Select;

// A request note in the rich-text editor with its status: a new note (from "/request/form", starting
// from the example document) or a stored one (opened from its card). Saving and deleting a stored
// note each change that note only, by its id; a failure is shown and the page stays open.
class RequestForm : public AppScaffold {
    Q_OBJECT

  public:
    explicit RequestForm(std::optional<RequestModel> request = std::nullopt, QWidget* parent = nullptr);

    RichTextEditor* editor() const { return _editor; }
    bool loaded() const { return _loaded; }
    // A stored note that was no readable document: shown empty, and kept from being saved over
    // until the user has written something of his own.
    bool unreadable() const { return _unreadable; }

    static constexpr const char* kExampleAsset = ":/assets/example.json";

    // Opened over the list by a card: closing only emits closed().
    void setOverList(bool overList) { _overList = overList; }

  signals:
    // The page is done; a card's opener removes it, the route's goes back.
    void closed();

  private:
    void load();
    void updateButtons();
    void finish();
    // After a save or a deletion: closes on success, else tells why and may be pressed again.
    void terminar(const CambioDeSolicitud& r);

    static QCoro::Task<void> save(QPointer<RequestForm> self);
    static QCoro::Task<void> remove(QPointer<RequestForm> self);

    const std::optional<RequestModel> _request;
    QString _status;
    bool _loaded = false;
    bool _unreadable = false;
    bool _busy = false;
    bool _overList = false;

    QStackedWidget* _stack;
    RichTextEditor* _editor;
    QLabel* _warning;
    Select* _statusSelect;
    QPushButton* _save;
    QPushButton* _delete = nullptr;
};
