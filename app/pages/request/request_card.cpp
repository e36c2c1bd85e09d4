/*
 * Shows one request as a card with its title, date, document size and status, a button that asks
 * for the detail, and a rename form that a title button opens and closes. Save and Enter both lead
 * to rename, which sends the new title through renameRequest and waits for the answer.
 */
#include "pages/request/request_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controller/request_controller.h"
#include "pages/components/icons.h"
#include "pages/components/toast.h"
#include "utils/date_utils.h"

// The base is initialised first, so it reads the title and date before the move takes them from
// `request`; the body must use _request. A missing or empty title shows as "Created".
RequestCard::RequestCard(RequestModel request, QWidget* parent)
    : Card(request.title && !request.title->isEmpty() ? *request.title : QStringLiteral("Created"),
           request.createdAt ? dateWithTime().format(*request.createdAt) : QString(), parent),
      _request(std::move(request)) {
    setObjectName(QStringLiteral("requestCard"));
    setMinimumWidth(260);
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("renameButton"));
    more->setText(QStringLiteral("⋮"));
    setIcon(more, QStringLiteral("more-vertical"));
    more->setToolTip(QStringLiteral("Rename"));
    connect(more, &QToolButton::clicked, this, &RequestCard::toggleRename);
    setTitleTrailing(more);

    _popup = new QFrame;
    _popup->setObjectName(QStringLiteral("renamePopup"));
    _popup->setFrameShape(QFrame::StyledPanel);
    auto* popupLayout = new QHBoxLayout(_popup);
    popupLayout->addWidget(new QLabel(QStringLiteral("Title")));
    _titleField = new QLineEdit;
    _titleField->setObjectName(QStringLiteral("renameTitle"));
    _titleField->setPlaceholderText(QStringLiteral("Rename"));
    popupLayout->addWidget(_titleField, 1);
    QPushButton* save = makeButton(QStringLiteral("Save"), ButtonVariant::primary, _popup);
    connect(save, &QPushButton::clicked, this, [this] { rename(QPointer<RequestCard>(this)); });
    connect(_titleField, &QLineEdit::returnPressed, this, [this] { rename(QPointer<RequestCard>(this)); });
    popupLayout->addWidget(save);
    _popup->hide();
    addContent(_popup);

    auto* size =
        new QLabel(QStringLiteral("Document Size: %1").arg(_request.note ? _request.note->size() : 0));
    size->setObjectName(QStringLiteral("documentSize"));
    addContent(size);

    auto* status = new QLabel(QStringLiteral("Status: ") + _request.status.value_or(QString()));
    status->setObjectName(QStringLiteral("status"));
    // Index 0 puts the status ahead of whatever the footer already holds.
    footerLayout()->insertWidget(0, status);
    connect(addFooterButton(QStringLiteral("See Detail")), &QPushButton::clicked, this,
            [this] { emit openRequested(_request); });
}

bool RequestCard::renameOpen() const {
    // Tells whether the form is open even while the card itself is not on screen, where isVisible
    // would say no.
    return _popup->isVisibleTo(this);
}

void RequestCard::toggleRename() {
    // Refilled on each toggle, so text typed but not saved is dropped.
    _titleField->setText(_request.title.value_or(QString()));
    _popup->setVisible(!_popup->isVisibleTo(this));
    if (_popup->isVisible()) _titleField->setFocus();
}

QCoro::Task<void> RequestCard::rename(QPointer<RequestCard> self) {
    // `_busy` keeps a second Enter or click from sending the title twice while the first rename
    // waits.
    if (!self || self->_busy) co_return;
    self->_busy = true;
    QCoro::Task<CambioDeSolicitud> renombrando = renameRequest(self->_request.id, self->_titleField->text());
    const CambioDeSolicitud r = co_await std::move(renombrando);
    // The card may have been destroyed during the wait, so this test must come before any member
    // is used.
    if (!self) co_return;
    self->_busy = false;
    using R = CambioDeSolicitud::Resultado;
    // A failure leaves the form open with the typed text, ready for another try.
    if (r.resultado != R::hecho) Toast::show(self, ToastKind::error, QStringLiteral("Error"), r.detalle);
    if (r.resultado == R::hecho) self->_popup->hide();
}
