/*
 * Shows a dialog over a window and delivers its answer through a signal and an awaitable result.
 * Both constructors go through build, which registers the dialog and lays out the title, the body
 * and the button row. Closing buttons, Escape and the window's close button end in finish, which
 * accepts one answer, closes the dialog, tells the listeners and schedules deletion. ask and
 * confirm wrap that sequence in coroutines.
 */
#include "pages/components/dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "pages/components/overlay.h"

namespace {

// Holds the dialogs in order of creation, from build until the destructor; shown and current take
// their order from it.
std::vector<Dialog*>& registry() {
    static std::vector<Dialog*> dialogs;
    return dialogs;
}

// A window's layout asks for its children's minimum heights, which leave wrapped text out: a
// refusal shown under a field after opening would be cut. After each relayout the dialog grows to
// the height its content needs at its width.
class GrowsToFit : public QObject {
  public:
    explicit GrowsToFit(QWidget* dialog) : QObject(dialog), _dialog(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sees the request before the dialog does, so measuring is queued until the
        // layout has handled it. As a child of the dialog, this object goes with it, and a call
        // still queued is then dropped.
        if (watched == _dialog && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, &GrowsToFit::fit, Qt::QueuedConnection);
        return false;
    }

  private:
    void fit() {
        QLayout* layout = _dialog->layout();
        if (layout == nullptr || !layout->hasHeightForWidth()) return;
        const int needed = layout->totalHeightForWidth(_dialog->width());
        // Only grows: if 300 is needed and the height is 400, the size stays as it is.
        if (needed > _dialog->height()) _dialog->resize(_dialog->width(), needed);
    }

    QWidget* _dialog;
};

}  // namespace

Dialog::Dialog(QWidget* anchor, const QString& title, const QString& text, const QStringList& buttons)
    : QDialog(overlayHost(anchor)) {
    _text = new QLabel(text);
    _text->setObjectName(QStringLiteral("dialogText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setMinimumWidth(340);
    build(title, _text, buttons);
}

Dialog::Dialog(QWidget* anchor, const QString& title, QWidget* body, const QStringList& buttons)
    : QDialog(overlayHost(anchor)) {
    build(title, body, buttons);
}

Dialog::~Dialog() {
    // The QPointer is null if the backdrop was deleted earlier, for example by hideEvent, so it is
    // not deleted twice.
    delete _backdrop;
    std::erase(registry(), this);
    // Deleted with its window before an answer: the waiters still get one.
    _pending.resolve(QString());
}

void Dialog::build(const QString& title, QWidget* body, const QStringList& buttons) {
    registry().push_back(this);
    installEventFilter(new GrowsToFit(this));
    setWindowTitle(title);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("dialogTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setVisible(!title.isEmpty());
    layout->addWidget(_title);
    _body = body;
    if (_body != nullptr) layout->addWidget(_body, 1);
    _buttons = new QHBoxLayout();
    _buttons->setSpacing(8);
    _buttons->addStretch(1);
    layout->addLayout(_buttons);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        addButton(buttons[i], i + 1 == buttons.size() ? ButtonVariant::primary : ButtonVariant::outline);
    }
}

QPushButton* Dialog::addButton(const QString& text, ButtonVariant variant, bool closes) {
    auto* button = makeButton(text, variant, this, QStringLiteral("dialogButton:") + text);
    // Push buttons in a QDialog are auto-default, and Enter in a field would otherwise press one.
    button->setAutoDefault(false);
    _buttons->addWidget(button);
    _buttonList.append(button);
    connect(button, &QPushButton::clicked, this, [this, text, closes] {
        // Emitted before finish, so listeners run while the dialog is still open; if one of them
        // calls finish itself, the call below does nothing.
        emit buttonClicked(text);
        if (closes) finish(text);
    });
    return button;
}

void Dialog::showEvent(QShowEvent* event) {
    // A further show event while the backdrop exists does not add a second one; after hideEvent
    // the pointer is null and showing again makes a new one.
    if (!_backdrop) _backdrop = dimWindow(parentWidget() != nullptr ? parentWidget()->window() : nullptr);
    QDialog::showEvent(event);
}

void Dialog::hideEvent(QHideEvent* event) {
    delete _backdrop;
    QDialog::hideEvent(event);
}

QPushButton* Dialog::button(const QString& text) const {
    for (QPushButton* button : _buttonList) {
        // If several buttons share a text, the first one added is returned, and choose presses
        // that one.
        if (button->text() == text) return button;
    }
    return nullptr;
}

QStringList Dialog::buttonTexts() const {
    QStringList texts;
    for (QPushButton* button : _buttonList) texts.append(button->text());
    return texts;
}

QString Dialog::title() const {
    return _title->text();
}

QString Dialog::text() const {
    return _text != nullptr ? _text->text() : QString();
}

bool Dialog::choose(const QString& text) {
    QPushButton* pressed = button(text);
    if (pressed == nullptr || !pressed->isEnabled() || _answered) return false;
    pressed->click();
    return true;
}

void Dialog::finish(const QString& answer) {
    if (_answered) return;
    // Set before closing, because QDialog::done emits signals whose slots could call finish or
    // done again.
    _answered = true;
    _answer = answer;
    QDialog::done(answer.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
    emit answered(answer);
    _pending.resolve(answer);
    // Deferred, since finish often runs inside the click of one of the dialog's own buttons, which
    // must outlive its signal.
    deleteLater();
}

void Dialog::done(int result) {
    // Escape and the window's close button end here: closed without a choice.
    if (_answered) {
        QDialog::done(result);
        return;
    }
    // accept() and reject() come here too. Before an answer the result code is dropped: even
    // done(Accepted) ends as Rejected with an empty answer.
    finish(QString());
}

QList<Dialog*> Dialog::shown() {
    QList<Dialog*> open;
    for (Dialog* dialog : registry()) {
        // An answered dialog stays registered until it is deleted, and one that was built but not
        // opened is registered too; neither counts as shown.
        if (!dialog->isAnswered() && dialog->isVisible()) open.append(dialog);
    }
    return open;
}

Dialog* Dialog::current() {
    const QList<Dialog*> open = shown();
    return open.isEmpty() ? nullptr : open.last();
}

// The texts are taken by value, as references could dangle once the coroutine suspends.
QCoro::Task<QString> Dialog::ask(QWidget* anchor, QString title, QString text, QStringList buttons) {
    auto* dialog = new Dialog(anchor, title, text, buttons);
    QCoro::Task<QString> answer = dialog->result();
    dialog->open();
    co_return co_await std::move(answer);
}

QCoro::Task<bool> Dialog::confirm(QWidget* anchor, QString title, QString text, QString cancelText,
                                  QString continueText) {
    QStringList buttons{cancelText, continueText};  // not braced inside co_await: GCC 12 miscompiles it
    const QString answer = co_await ask(anchor, std::move(title), std::move(text), std::move(buttons));
    // A closed dialog answers with an empty text, which would equal an empty continueText and
    // count as a yes; hence the first check.
    co_return !continueText.isEmpty() && answer == continueText;
}
