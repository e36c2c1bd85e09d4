/*
 * Finds the window that floating widgets are drawn over and keeps them fitted to it. overlayHost()
 * picks the window; followHost() hangs an event filter on it that reruns a layout callback;
 * dimWindow() uses that filter for a backdrop covering the whole host.
 */
#include "pages/components/overlay.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "pages/components/palette.h"

namespace {

QWidget* outsideDialogs(QWidget* window) {
    // A dialog opened from a dialog over the main window climbs twice and ends at the main window;
    // a dialog without a parent is returned itself.
    while (window != nullptr && qobject_cast<QDialog*>(window) != nullptr &&
           window->parentWidget() != nullptr) {
        window = window->parentWidget()->window();
    }
    return window;
}

class HostFollower : public QObject {
  public:
    HostFollower(QWidget* overlay, QWidget* host, std::function<void()> relayout)
        : QObject(overlay), _relayout(std::move(relayout)) {
        host->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) _relayout();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> _relayout;
};

class Backdrop : public QWidget {
  public:
    explicit Backdrop(QWidget* host) : QWidget(host) {
        setObjectName(QStringLiteral("dialogBackdrop"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), swatch(Swatch::scrim)); }
};

}  // namespace

QWidget* dimWindow(QWidget* host) {
    if (host == nullptr) return nullptr;
    auto* backdrop = new Backdrop(host);
    followHost(backdrop, host, [backdrop, host] { backdrop->setGeometry(host->rect()); });
    // The follower reacts only to later resizes and shows, so the first size is set here.
    backdrop->setGeometry(host->rect());
    backdrop->show();
    backdrop->raise();
    return backdrop;
}

QWidget* overlayHost(QWidget* anchor) {
    if (anchor != nullptr) return outsideDialogs(anchor->window());
    if (QWidget* active = QApplication::activeWindow()) return outsideDialogs(active);
    QWidget* hidden = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(top) != nullptr || top->windowType() == Qt::Popup ||
            top->windowType() == Qt::ToolTip) {
            continue;
        }
        if (top->isVisible()) return top;
        // The first hidden window is kept as a fallback while the search goes on for a visible
        // one.
        if (hidden == nullptr) hidden = top;
    }
    return hidden;
}

void followHost(QWidget* overlay, QWidget* host, std::function<void()> relayout) {
    new HostFollower(overlay, host, std::move(relayout));
}
