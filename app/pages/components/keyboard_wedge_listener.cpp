#include "pages/components/keyboard_wedge_listener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

qint64 steadyMilliseconds() {
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

bool isEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

KeyboardWedgeListener::KeyboardWedgeListener(QWidget* view, std::chrono::milliseconds bufferTime, Clock clock)
    : QObject(view), _view(view), _bufferTime(bufferTime), _clock(std::move(clock)) {
    // The view's own Show and Hide tell when to listen: the application-wide filter is there only
    // while the view is on screen.
    view->installEventFilter(this);
    if (view->isVisible()) install();
}

KeyboardWedgeListener::~KeyboardWedgeListener() {
    uninstall();
}

QString KeyboardWedgeListener::fromWedge(QString code) {
    return code.replace(QChar(0x00BD), QLatin1Char('-'));
}

void KeyboardWedgeListener::setEnabled(bool enabled) {
    _enabled = enabled;
    reset();
}

void KeyboardWedgeListener::install() {
    if (_installed || !qApp) return;
    qApp->installEventFilter(this);
    _installed = true;
    reset();
}

void KeyboardWedgeListener::uninstall() {
    if (!_installed) return;
    if (qApp) qApp->removeEventFilter(this);
    _installed = false;
    reset();
}

void KeyboardWedgeListener::reset() {
    _buffer.clear();
    _burstStart = -1;
    _lastKey = -1;
    _keys = 0;
    _lastPress = -1;
    _echoField.clear();
}

qint64 KeyboardWedgeListener::now() const {
    return _clock ? _clock() : steadyMilliseconds();
}

bool KeyboardWedgeListener::isWindowKey(QObject* watched) const {
    if (!_view || !_view->isVisible()) return false;
    // A key goes to the window's focus widget (the window itself when none) and may climb from there
    // to its parents, passing this filter again on each: it counts once, at the widget it was sent to.
    QWidget* window = _view->window();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    return watched == target;
}

bool KeyboardWedgeListener::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _view) {
        if (event->type() == QEvent::Show) install();
        if (event->type() == QEvent::Hide) uninstall();
        return false;
    }
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !_enabled || !_installed) return false;
    if (!isWindowKey(watched)) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    if (type == QEvent::KeyPress)
        press(watched);
    else
        release(*key);
    return false;  // the keys still reach the window as usual
}

void KeyboardWedgeListener::press(QObject* watched) {
    const qint64 t = now();
    // The first key of a burst: remember the focused field as it was, to take a scan's echo back.
    if (_lastPress < 0 || t - _lastPress > _bufferTime.count()) {
        _echoField = qobject_cast<QLineEdit*>(watched);
        if (_echoField) {
            _echoText = _echoField->text();
            _echoCursor = _echoField->cursorPosition();
        }
    }
    _lastPress = t;
}

void KeyboardWedgeListener::release(const QKeyEvent& key) {
    const qint64 t = now();
    if (_lastKey < 0 || t - _lastKey > _bufferTime.count()) {
        _buffer.clear();
        _burstStart = t;
        _keys = 0;
    } else {
        ++_keys;  // one more interval between two keys of the burst
    }
    _lastKey = t;
    if (!isEnter(key)) {
        // Modifier keys and keys without a character only count for the timing.
        const QString text = key.text();
        if (!text.isEmpty() && text.at(0).isPrint()) _buffer += text;
        return;
    }
    const QString code = _buffer;
    const qint64 elapsed = t - _burstStart;
    const bool atScannerSpeed = _keys > 0 && elapsed <= _keys * kScannerKeyInterval.count();
    QPointer<QLineEdit> echo = _echoField;
    const QString echoText = _echoText;
    const int echoCursor = _echoCursor;
    reset();
    if (code.isEmpty() || !atScannerSpeed) return;
    if (echo && !echo->isReadOnly() && echo->window()->focusWidget() == echo && echo->text() != echoText) {
        echo->setText(echoText);
        echo->setCursorPosition(echoCursor);
    }
    emit codeScanned(code);
}
