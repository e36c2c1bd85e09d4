/*
 * Stacks notices in the top right corner of a window. show() creates a toast, presents it and has
 * placeToasts() lay out all those of that window again, which followHost() and relayoutHost() also
 * lead to. The order comes from a registry shared by all windows: constructors append and
 * destructors erase, so it runs from oldest to newest, and shownOn() filters it by host and leaves
 * out dismissed toasts.
 */
#include "pages/components/toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "pages/components/button.h"
#include "pages/components/overlay.h"
#include "pages/components/wrap_label.h"

namespace {

constexpr int toastWidth = 360;
constexpr int margin = 16;
// Below a page's title bar, so the toasts leave its buttons free.
constexpr int topOffset = 60;
constexpr int spacing = 8;

std::vector<Toast*>& registry() {
    static std::vector<Toast*> toasts;
    return toasts;
}

void placeToasts(QWidget* host) {
    if (host == nullptr) return;
    // A host 1000 wide gives toasts of 360 at x = 624; one 300 wide gives 268, still with 16 free
    // on each side.
    const int width = std::max(120, std::min(toastWidth, host->width() - 2 * margin));
    // In a low window the offset shrinks to a quarter of its height: 200 high starts at 50 instead
    // of 60.
    int y = std::min(topOffset, host->height() / 4);
    QList<Toast*> toasts = Toast::shownOn(host);
    // shownOn() lists the oldest first, while the stack is filled from the top with the newest.
    std::reverse(toasts.begin(), toasts.end());
    for (Toast* toast : toasts) {
        // Heights differ with the wrapped text, so each toast is measured at the common width
        // before the next one's `y` is known. Without a usable height for that width, the size
        // hint serves.
        int height = toast->heightForWidth(width);
        if (height <= 0) height = toast->sizeHint().height();
        toast->setGeometry(host->width() - width - margin, y, width, height);
        toast->raise();
        y += height + spacing;
    }
}

// Long words (a CUFE, a path) wrap inside themselves rather than run past the toast's edge.
QLabel* plainLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new WrapLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

Toast::Toast(QWidget* host, ToastKind kind, const QString& title, const QString& description,
             const ToastOptions& options)
    : Notice(host, kind, options, defaultDuration) {
    registry().push_back(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 12);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout();
    _title = plainLabel(title, QStringLiteral("toastTitle"), this);
    top->addWidget(_title, 1);
    auto* close = makeButton(QStringLiteral("×"), ButtonVariant::ghost, this, QStringLiteral("toastClose"));
    close->setProperty("onTone", true);
    close->setToolTip(QStringLiteral("Cerrar"));
    connect(close, &QPushButton::clicked, this, &Notice::dismiss);
    top->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(top);

    _description = plainLabel(description, QStringLiteral("toastDescription"), this);
    // An empty description is hidden so that the layout keeps no line for it; the label still
    // exists, so description() can read it.
    _description->setVisible(!description.isEmpty());
    layout->addWidget(_description);

    if (actionButton() != nullptr) {
        actionButton()->setObjectName(QStringLiteral("toastAction"));
        layout->addWidget(actionButton(), 0, Qt::AlignRight);
    }
}

Toast::~Toast() {
    std::erase(registry(), this);
}

Toast* Toast::show(QWidget* anchor, ToastKind kind, const QString& title, const QString& description,
                   const ToastOptions& options) {
    QWidget* host = overlayHost(anchor);
    if (host == nullptr) return nullptr;
    auto* toast = new Toast(host, kind, title, description, options);
    // The callback takes the host, not the toast, because a change of the window moves the whole
    // stack.
    followHost(toast, host, [host] { placeToasts(host); });
    toast->present();
    placeToasts(host);
    return toast;
}

QList<Toast*> Toast::shownOn(QWidget* anchor) {
    QWidget* host = overlayHost(anchor);
    QList<Toast*> shown;
    for (Toast* toast : registry()) {
        if (toast->host() == host && !toast->isDismissed()) shown.append(toast);
    }
    return shown;
}

Toast* Toast::find(QWidget* anchor, const QString& title) {
    const QList<Toast*> shown = shownOn(anchor);
    // Walks from the newest back, so of several toasts with one title the latest is found.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if ((*it)->title() == title) return *it;
    }
    return nullptr;
}

QString Toast::title() const {
    return _title->text();
}

QString Toast::description() const {
    return _description->text();
}

void Toast::relayoutHost() {
    // Dismissed toasts are not in shownOn(), so laying out again closes the gaps they leave.
    placeToasts(host());
}

QString conMotivo(const QString& texto, const QString& motivo) {
    // A reason of blanks alone counts as none; any other is appended untrimmed. WrapLabel keeps
    // the line break when it draws the text.
    if (motivo.trimmed().isEmpty()) return texto;
    return texto + u'\n' + motivo;
}
