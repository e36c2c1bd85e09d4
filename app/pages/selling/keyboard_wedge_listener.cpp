#include "pages/selling/keyboard_wedge_listener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeyboardWedgeListener::KeyboardWedgeListener(QWidget* view, std::chrono::milliseconds bufferTime)
    : QObject(view), _view(view), _bufferTime(bufferTime) {
    qApp->installEventFilter(this);
}

KeyboardWedgeListener::~KeyboardWedgeListener() {
    if (qApp) qApp->removeEventFilter(this);
}

void KeyboardWedgeListener::setEnabled(bool enabled) {
    _enabled = enabled;
    _buffer.clear();
    _sinceLastKey.invalidate();
}

bool KeyboardWedgeListener::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyRelease || !_enabled || !_view || !_view->isVisible()) return false;
    // A key goes to the window's focus widget (the window itself when none) and may climb from there
    // to its parents, passing this filter again on each: it counts once, at the widget it was sent to.
    QWidget* window = _view->window();
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    if (watched != target) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!key->isAutoRepeat()) take(*key);
    return false;  // the keys still reach the window as usual
}

void KeyboardWedgeListener::take(const QKeyEvent& key) {
    const bool pause =
        !_sinceLastKey.isValid() || _sinceLastKey.elapsed() > static_cast<qint64>(_bufferTime.count());
    _sinceLastKey.start();
    if (pause) _buffer.clear();
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        const QString code = _buffer;
        _buffer.clear();
        emit codeScanned(code);
        return;
    }
    // Modifier keys and keys without a character only count for the timing.
    const QString text = key.text();
    if (!text.isEmpty() && text.at(0).isPrint()) _buffer += text;
}
