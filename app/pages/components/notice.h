#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "pages/components/tone.h"

class QPushButton;
class QTimer;

// What a toast or snack bar may carry besides its text.
struct NoticeOptions {
    // A button on the notice ("Seleccionar", "Refresh"); none when empty.
    QString actionText;
    // Runs when the button is pressed, after the notice has closed.
    std::function<void()> onAction;
    // How long the notice stays; the kind's own default when none; zero: until it is closed.
    std::optional<std::chrono::milliseconds> duration;

    // Chained set-up, so callers need no designated initialisers (GCC warns on the fields left out):
    //     NoticeOptions().action("Seleccionar", [] { ... }).lasting(10s)
    NoticeOptions action(QString text, std::function<void()> run) const {
        NoticeOptions options = *this;
        options.actionText = std::move(text);
        options.onAction = std::move(run);
        return options;
    }
    NoticeOptions lasting(std::chrono::milliseconds time) const {
        NoticeOptions options = *this;
        options.duration = time;
        return options;
    }
};

// A coloured message drawn over a window that closes itself after a while: what toasts and snack
// bars have in common. A notice deletes itself once closed.
class Notice : public QFrame {
    Q_OBJECT

  public:
    ~Notice() override;

    Tone kind() const { return _kind; }
    // The window the notice is drawn over.
    QWidget* host() const { return _host; }
    // Null when the notice has no action.
    QPushButton* actionButton() const { return _actionButton; }
    QString actionText() const;
    std::chrono::milliseconds duration() const { return _duration; }
    bool isDismissed() const { return _dismissed; }

    // Closes the notice now; it is deleted on the next turn of the event loop.
    void dismiss();
    // As pressing the action button: the notice closes, then the action runs.
    void triggerAction();

  signals:
    void dismissed();

  protected:
    Notice(QWidget* host, Tone kind, const NoticeOptions& options, std::chrono::milliseconds defaultDuration);

    // Shows the notice and starts its countdown.
    void present();
    // Places the notices of the host again after this one has closed.
    virtual void relayoutHost() = 0;

  private:
    QPointer<QWidget> _host;
    Tone _kind;
    std::function<void()> _onAction;
    std::chrono::milliseconds _duration;
    QPushButton* _actionButton = nullptr;
    QTimer* _timer = nullptr;
    bool _dismissed = false;
};
