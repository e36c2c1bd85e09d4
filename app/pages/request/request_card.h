#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>

#include "model/request_model.h"
#include "pages/components/card.h"

class QFrame;
class QLabel;
class QLineEdit;

// The card of one request note: its title (with a pop-up to rename it), creation time, document
// size and status, and "See Detail" to open it.
class RequestCard : public Card {
    Q_OBJECT

  public:
    explicit RequestCard(RequestModel request, QWidget* parent = nullptr);

    const RequestModel& request() const { return _request; }
    bool renameOpen() const;
    // The three-dot button: refills the title field and opens or closes the pop-up.
    void toggleRename();

  signals:
    void openRequested(const RequestModel& request);

  private:
    static QCoro::Task<void> rename(QPointer<RequestCard> self);

    RequestModel _request;
    QFrame* _popup;
    QLineEdit* _titleField;
    bool _busy = false;
};
