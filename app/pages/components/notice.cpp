/*
 * Runs the life of a self-closing message: present() shows it and starts a single-shot timer, and
 * the timer, the action button and outside callers all end in dismiss(). That runs once, guarded
 * by _dismissed, and leaves the deletion to the event loop.
 */
#include "pages/components/notice.h"

#include <QPushButton>
#include <QTimer>

#include "pages/components/button.h"

Notice::Notice(QWidget* host, Tone kind, const NoticeOptions& options,
               std::chrono::milliseconds defaultDuration)
    : QFrame(host),
      _host(host),
      _kind(kind),
      _onAction(options.onAction),
      _duration(options.duration.value_or(defaultDuration)) {
    setProperty("tone", toneName(kind));
    setAttribute(Qt::WA_StyledBackground, true);
    if (!options.actionText.isEmpty()) {
        _actionButton = makeButton(options.actionText, ButtonVariant::outline, this);
        _actionButton->setProperty("onTone", true);
        connect(_actionButton, &QPushButton::clicked, this, &Notice::triggerAction);
    }
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &Notice::dismiss);
}

Notice::~Notice() = default;

QString Notice::actionText() const {
    return _actionButton != nullptr ? _actionButton->text() : QString();
}

void Notice::present() {
    QFrame::show();
    raise();
    // A zero duration never starts the timer, so the notice waits to be closed.
    if (_duration.count() > 0) _timer->start(_duration);
}

void Notice::dismiss() {
    if (_dismissed) return;
    // Set before the signal goes out, so a handler that calls dismiss() again returns at once.
    _dismissed = true;
    _timer->stop();
    hide();
    relayoutHost();
    emit dismissed();
    deleteLater();
}

void Notice::triggerAction() {
    if (_dismissed) return;
    // The action may open a dialog or run for a while: the notice is gone before it starts.
    std::function<void()> action = _onAction;
    dismiss();
    if (action) action();
}
