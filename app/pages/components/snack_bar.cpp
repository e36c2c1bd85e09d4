/*
 * Shows one message bar at the bottom of a window. show() finds the host window, dismisses the bar
 * already there, then creates, presents and places the new one; followHost() is given place() to
 * run again for the host. Every live bar stands in one registry shared by all windows, entered by
 * the constructor and left by the destructor, and current() searches it by host.
 */
#include "pages/components/snack_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "pages/components/overlay.h"
#include "pages/components/wrap_label.h"

namespace {

constexpr int margin = 16;
constexpr int maxWidth = 720;

std::vector<SnackBar*>& registry() {
    static std::vector<SnackBar*> bars;
    return bars;
}

}  // namespace

SnackBar::SnackBar(QWidget* host, Tone kind, const QString& text, const SnackBarOptions& options)
    : Notice(host, kind, options, defaultDuration) {
    registry().push_back(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 10, 10);
    _text = new WrapLabel(text, this);
    _text->setObjectName(QStringLiteral("snackBarText"));
    layout->addWidget(_text, 1);
    if (actionButton() != nullptr) {
        actionButton()->setObjectName(QStringLiteral("snackBarAction"));
        layout->addWidget(actionButton(), 0, Qt::AlignVCenter);
    }
}

SnackBar::~SnackBar() {
    std::erase(registry(), this);
}

SnackBar* SnackBar::show(QWidget* anchor, Tone kind, const QString& text, const SnackBarOptions& options) {
    QWidget* host = overlayHost(anchor);
    if (host == nullptr) return nullptr;
    // Dismissed before the new bar registers, so current() never has two live candidates for this
    // window.
    if (SnackBar* previous = current(host)) previous->dismiss();
    auto* bar = new SnackBar(host, kind, text, options);
    followHost(bar, host, [bar] { bar->place(); });
    bar->present();
    bar->place();
    return bar;
}

SnackBar* SnackBar::current(QWidget* anchor) {
    QWidget* host = overlayHost(anchor);
    for (SnackBar* bar : registry()) {
        // A dismissed bar stays registered until it is destroyed, hence the second test.
        if (bar->host() == host && !bar->isDismissed()) return bar;
    }
    return nullptr;
}

QString SnackBar::text() const {
    return _text->text();
}

void SnackBar::relayoutHost() {}

void SnackBar::place() {
    QWidget* window = host();
    if (window == nullptr) return;
    // A window 1000 wide gives min(720, 968) = 720, one 400 wide gives 368; below 152 the floor of
    // 120 holds.
    const int width = std::max(120, std::min(maxWidth, window->width() - 2 * margin));
    int height = heightForWidth(width);
    if (height <= 0) height = sizeHint().height();
    QRect placed((window->width() - width) / 2, window->height() - height - margin, width, height);
    // Lifted above the window's buttons that it would cover ("Volver", "Continuar"), while room is left.
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    // Each lift can bring the bar over another button, so the buttons are gone through again until
    // none moves it. It ends because every lift goes strictly upwards. With a bar 40 high in a
    // window 600 high, the top starts at 544; a button at 550 sets the bottom to 542 and the top
    // to 503.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QAbstractButton* button : buttons) {
            // The bar's own action button is also a descendant of the window and must not push the
            // bar away.
            if (!button->isVisible() || isAncestorOf(button)) continue;
            const QRect area(button->mapTo(window, QPoint(0, 0)), button->size());
            if (!area.intersects(placed) || area.top() - height - margin < 0) continue;
            placed.moveBottom(area.top() - margin / 2);
            moved = true;
        }
    }
    setGeometry(placed);
    raise();
}
