/*
 * Slides a panel over a host window, with a dimmed backdrop filling the rest. open() finds the
 * host, builds the sheet as its child and keeps it fitted through place(). The close button,
 * Escape and a press on the backdrop all go through close(), so closeEvent() is where the signal,
 * the pending answer and the deletion happen. A shared registry lists the living sheets for
 * shownOn().
 */
#include "pages/components/side_sheet.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "pages/components/button.h"
#include "pages/components/overlay.h"
#include "pages/components/palette.h"

namespace {

std::vector<SideSheet*>& registry() {
    static std::vector<SideSheet*> sheets;
    return sheets;
}

}  // namespace

SideSheet::SideSheet(QWidget* host, QWidget* anchor, QWidget* content, SheetSide side, int width)
    : QWidget(host), _opener(anchor), _content(content), _side(side), _width(width) {
    registry().push_back(this);
    setFocusPolicy(Qt::StrongFocus);
    _panel = new QFrame(this);
    _panel->setObjectName(QStringLiteral("sideSheetPanel"));
    _panel->setProperty("side", _side == SheetSide::right ? "right" : "left");
    _panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(8, 0, 8, 0);
    top->addStretch(1);
    auto* close =
        makeButton(QStringLiteral("×"), ButtonVariant::ghost, _panel, QStringLiteral("sideSheetClose"));
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    top->addWidget(close);
    layout->addLayout(top);
    // The layout makes the content a child of the panel, so it is deleted with the sheet.
    if (_content != nullptr) layout->addWidget(_content, 1);
}

SideSheet::~SideSheet() {
    std::erase(registry(), this);
    // A sheet deleted without being closed, for instance along with its host, still releases
    // whoever waits on it.
    _pending.resolve(true);
}

SideSheet* SideSheet::open(QWidget* anchor, QWidget* content, SheetSide side, int width) {
    QWidget* host = overlayHost(anchor);
    if (host == nullptr) {
        // open() takes ownership of the content even when there is no window to show it on.
        delete content;
        return nullptr;
    }
    auto* sheet = new SideSheet(host, anchor, content, side, width);
    followHost(sheet, host, [sheet] { sheet->place(); });
    sheet->place();
    sheet->show();
    sheet->raise();
    // With the focus on the sheet, Escape reaches keyPressEvent() before anything inside is
    // clicked.
    sheet->setFocus(Qt::PopupFocusReason);
    return sheet;
}

SideSheet* SideSheet::of(QWidget* inside) {
    for (QWidget* widget = inside; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* sheet = qobject_cast<SideSheet*>(widget)) return sheet;
    }
    return nullptr;
}

QList<SideSheet*> SideSheet::shownOn(QWidget* anchor) {
    QWidget* host = overlayHost(anchor);
    QList<SideSheet*> shown;
    for (SideSheet* sheet : registry()) {
        // A closed sheet stays registered until its deferred deletion, so it is filtered out here.
        if (sheet->parentWidget() == host && !sheet->isClosed()) shown.append(sheet);
    }
    return shown;
}

void SideSheet::place() {
    QWidget* host = parentWidget();
    if (host == nullptr) return;
    setGeometry(host->rect());
    // The panel never exceeds the host: a width of 400 on a host of 1000 puts a right-hand panel
    // at x 600, and on a host of 300 it shrinks to 300 at x 0.
    const int width = std::min(_width, host->width());
    const int x = _side == SheetSide::right ? host->width() - width : 0;
    _panel->setGeometry(x, 0, width, host->height());
}

void SideSheet::closeEvent(QCloseEvent* event) {
    event->accept();
    // close() may come again before the deletion runs; the signal and the answer go out once.
    if (_closed) return;
    _closed = true;
    emit closed();
    _pending.resolve(true);
    deleteLater();
}

void SideSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SideSheet::mousePressEvent(QMouseEvent* event) {
    // Presses inside the panel that no child took end here too; only the backdrop closes the sheet.
    if (!_panel->geometry().contains(event->position().toPoint())) {
        close();
        return;
    }
    // Accepted so that the press does not travel on to the host window underneath.
    event->accept();
}

void SideSheet::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(rect(), swatch(Swatch::scrim));
}
