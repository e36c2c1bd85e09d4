/*
 * Shows camera frames over the host window and answers a waiting coroutine with the first barcode
 * decoded from them. The frame source signals each picture to take(), which paints it, tries to
 * decode it and hands a code to finish(). The back button, a decoded code and outside callers all
 * end in finish(), which stops the camera, resolves the answer and schedules the deletion of the
 * page.
 */
#include "pages/inventory/scan_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/components/icons.h"
#include "pages/components/overlay.h"
#include "pages/inventory/frame_source.h"
#include "utils/barcode_decoder.h"

namespace {

// The QPointer turns null by itself when the page is destroyed, so current() can't return a
// dangling page.
QPointer<ScanPage>& openPage() {
    static QPointer<ScanPage> page;
    return page;
}

}  // namespace

// Without a host window it answers none at once. The page is not deleted here: it is a child of
// the window and deletes itself through finish().
QCoro::Task<std::optional<QString>> ScanPage::scan(QWidget* anchor) {
    QWidget* window = overlayHost(anchor);
    if (!window) co_return std::nullopt;
    auto* page = new ScanPage(window);
    QCoro::Task<std::optional<QString>> waiting = page->answer();
    co_return co_await std::move(waiting);
}

ScanPage::ScanPage(QWidget* window) : QWidget(window), _source(FrameSource::make()) {
    setObjectName(QStringLiteral("scanPage"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("atras"));
    back->setText(QStringLiteral("←"));
    setIcon(back, QStringLiteral("back"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("Escanear código"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    bar->addWidget(title, 1);
    _torch = new QToolButton;
    _torch->setObjectName(QStringLiteral("linterna"));
    _torch->setText(QStringLiteral("⚡"));
    _torch->setToolTip(QStringLiteral("Linterna"));
    _torch->setCheckable(true);
    connect(_torch, &QToolButton::toggled, this, [this](bool on) { _source->setTorch(on); });
    bar->addWidget(_torch);
    _switch = new QToolButton;
    _switch->setObjectName(QStringLiteral("cambiarCamara"));
    _switch->setText(QStringLiteral("⟲"));
    _switch->setToolTip(QStringLiteral("Cambiar cámara"));
    connect(_switch, &QToolButton::clicked, this, [this] { _source->switchCamera(); });
    bar->addWidget(_switch);
    layout->addLayout(bar);
    _picture = new QLabel;
    _picture->setObjectName(QStringLiteral("imagen"));
    _picture->setAlignment(Qt::AlignCenter);
    // The tiny minimum and the ignored size policy keep the pixmap from steering the layout.
    // Otherwise a picture scaled to the label could in turn hold the label, and the page, at that
    // size.
    _picture->setMinimumSize(1, 1);
    _picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(_picture, 1);
    _status = new QLabel;
    _status->setObjectName(QStringLiteral("estadoCamara"));
    _status->hide();
    layout->addWidget(_status);

    connect(_source.get(), &FrameSource::frameReady, this, &ScanPage::take);
    connect(_source.get(), &FrameSource::failed, this, [this](const QString& error) {
        _status->setText(error);
        _status->show();
    });
    followHost(this, window, [this, window] { setGeometry(window->rect()); });
    setGeometry(window->rect());
    openPage() = this;
    show();
    raise();
    _source->start();
    // The buttons are there only where the device has what they switch.
    _torch->setVisible(_source->hasTorch());
    // With a single camera the button stays visible but disabled, whereas the torch button is
    // hidden.
    _switch->setEnabled(_source->cameraCount() > 1);
}

// Covers a page destroyed without finish(), for example together with its parent window: the
// waiting coroutine still gets an answer, none.
ScanPage::~ScanPage() {
    if (_source) _source->stop();
    _answer.resolve(std::nullopt);
}

ScanPage* ScanPage::current() {
    return openPage();
}

void ScanPage::take(const QImage& frame) {
    // The page outlives finish() until the event loop deletes it, so a late frame must be ignored.
    if (_done) return;
    _picture->setPixmap(QPixmap::fromImage(frame).scaled(_picture->size(), Qt::KeepAspectRatio));
    // Checked again on each frame, so the button follows a torch that the source reports only
    // after start().
    if (_source->hasTorch() != _torch->isVisible()) _torch->setVisible(_source->hasTorch());
    const std::optional<QString> code = decodeBarcode(frame);
    if (!code || code == _ultimo) return;
    _ultimo = code;
    finish(code);
}

// Only the first call counts. The flag, the open-page pointer and the camera are settled before
// the answer is resolved, so code resumed by it finds the page already closed. Deletion is
// deferred because this can run inside a signal of the page's own button or frame source.
void ScanPage::finish(std::optional<QString> code) {
    if (_done) return;
    _done = true;
    if (openPage() == this) openPage() = nullptr;
    _source->stop();
    _answer.resolve(std::move(code));
    hide();
    deleteLater();
}
