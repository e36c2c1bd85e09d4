/*
 * Shows the printers the system reports and keeps the chosen one marked. Two coroutines started by
 * the constructor feed it: getComputerPrinters fills _printers or _errorText, and
 * _loadSavedPrinter fills _selectedName. They may finish in either order, because each one stores
 * its result and then calls _redraw. That method derives the visible view from _loading,
 * _errorText and _printers, and _fillList builds the entries when there are printers to show. A
 * click on an entry comes back through selectComputerPrinter.
 */
#include "pages/print_setting/print_setting.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controller/selling/selling_controller.h"
#include "controller/selling/selling_reads.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/icons.h"
#include "pages/components/tone.h"
#include "pages/print_setting/printer_entry.h"
#include "service/backend/service_locator.h"
#include "utils/logger.h"

namespace {

QProgressBar* busyIndicator(QWidget* parent, QSize size) {
    auto* bar = new QProgressBar(parent);
    // An equal minimum and maximum of 0 turns the bar into a moving busy indicator with no
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(size);
    return bar;
}

QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return line;
}

}  // namespace

PrintSetting::PrintSetting(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("printSetting"));

    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("back"));
    setIcon(back, QStringLiteral("back"));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Atrás"));
    markBackControl(back);
    connect(back, &QToolButton::clicked, this, &PrintSetting::backRequested);
    auto* title = new QLabel(QStringLiteral("Print Settings"), this);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    auto* titleBar = new QHBoxLayout;
    titleBar->addWidget(back);
    titleBar->addWidget(title, 1);

    auto* heading = new QLabel(QStringLiteral("Impresoras conectadas"), this);
    heading->setObjectName(QStringLiteral("heading"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    _refresh = new QPushButton(this);
    _refresh->setObjectName(QStringLiteral("refresh"));
    setVariant(_refresh, ButtonVariant::outline);
    _refreshBusy = busyIndicator(_refresh, QSize(14, 14));
    auto* refreshLabel = new QLabel(QStringLiteral("Actualizar"), _refresh);
    refreshLabel->setObjectName(QStringLiteral("refreshLabel"));
    auto* refreshLayout = new QHBoxLayout(_refresh);
    refreshLayout->setContentsMargins(12, 4, 12, 4);
    refreshLayout->addWidget(_refreshBusy);
    refreshLayout->addWidget(refreshLabel);
    // A push button works out its size from its own text and icon, and here both are empty. The
    // minimum therefore comes from the layout placed inside it, or the label could be cut off.
    _refresh->setMinimumSize(refreshLayout->sizeHint());
    connect(_refresh, &QPushButton::clicked, this, [this] { getComputerPrinters(); });
    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(heading, 1);
    headingRow->addWidget(_refresh);

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("error"));
    _error->setWordWrap(true);
    _error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _error->setStyleSheet(toneTextStyle(Tone::error));
    _busy = new QWidget(this);
    auto* busyLayout = new QVBoxLayout(_busy);
    busyLayout->addWidget(busyIndicator(_busy, QSize(120, 8)), 0, Qt::AlignCenter);
    _empty = new QLabel(QStringLiteral("No se encontraron impresoras conectadas."), this);
    _empty->setObjectName(QStringLiteral("empty"));
    _empty->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _list = new QWidget(scroll);
    _list->setObjectName(QStringLiteral("printerList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    _listLayout->setSpacing(0);
    scroll->setWidget(_list);

    // Four pages, of which _redraw shows one. The scroll area has no field of its own and is
    // reached as index 3, so a page inserted before it would shift that index.
    _content = new QStackedWidget(this);
    _content->addWidget(_error);
    _content->addWidget(_busy);
    _content->addWidget(_empty);
    _content->addWidget(scroll);

    auto* page = new QVBoxLayout(this);
    page->addLayout(titleBar);
    page->addLayout(headingRow);
    page->addWidget(_content, 1);

    _redraw();
    // Both run on their own; the page shows each result as it arrives.
    getComputerPrinters();
    _loadSavedPrinter();
}

// Works on local variables across the waits and moves them into the fields in one go at the end,
// so a redraw in between never sees a half-loaded list. _loading turns away a second call until
// then. After each wait self is checked before any field is touched, since the page may have been
// closed.
QCoro::Task<void> PrintSetting::getComputerPrinters() {
    if (_loading) co_return;
    QPointer<PrintSetting> self(this);
    _loading = true;
    _errorText.reset();
    _redraw();

    std::vector<Printer> printers;
    std::optional<QString> error;
    try {
        // The shared pointer is held in the coroutine, which keeps the service alive across both
        // waits.
        const std::shared_ptr<PrintingService> service = sharedPrintingService();
        const PrintingInfo info = co_await service->info();
        if (!self) co_return;
        if (!info.canListPrinters) {
            error = QStringLiteral("Esta computadora no permite listar impresoras.");
        } else {
            printers = co_await service->listPrinters();
            if (!self) co_return;
            // With a default "Zebra" and the others "b" and "A", the result is "Zebra", "A", "b".
            // Being stable, the sort leaves printers of the same name in the order reported.
            std::stable_sort(printers.begin(), printers.end(), [](const Printer& a, const Printer& b) {
                if (a.isDefault != b.isDefault) return a.isDefault;
                return a.name < b.name;  // UTF-16 code units: "A" before "b"
            });
        }
    } catch (const std::exception& failure) {
        if (!self) co_return;
        // An error always goes with an empty list, so printers from an earlier refresh do not come
        // back once the message is gone.
        printers.clear();
        error = QStringLiteral("No se pudieron cargar las impresoras: ") + QString::fromUtf8(failure.what());
    }
    _printers = std::move(printers);
    _errorText = error;
    _loading = false;
    _redraw();
}

// The name is taken over before _redraw, which replaces the entries, including the one whose
// signal led here.
void PrintSetting::selectComputerPrinter(const Printer& printer) {
    _selectedName = printer.name;
    serviceLocator().get<SellingController>().elegirImpresora(printer.name);
    _redraw();
}

// A failed read is only logged, and a missing name changes nothing: in both cases the list stays
// usable with no stored printer marked.
QCoro::Task<void> PrintSetting::_loadSavedPrinter() {
    QPointer<PrintSetting> self(this);
    std::optional<QString> saved;
    try {
        saved = co_await impresoraGuardada();
    } catch (const std::exception& error) {
        appLog().warning(QStringLiteral("No se pudo leer la impresora guardada."), ::errorText(error));
        co_return;
    }
    if (!self || !saved) co_return;
    // As stored: neither trimmed nor skipped when empty.
    _selectedName = *saved;
    serviceLocator().get<SellingController>().impresora.set(*saved);
    _redraw();
}

// The order of the cases matters: an error wins over everything else, and the busy page appears
// only while there is nothing to show. On opening, with 0 printers and _loading set, the busy page
// is up; a refresh with 3 printers known keeps them on screen and only the button shows activity;
// if it ends with 0, the empty text appears.
void PrintSetting::_redraw() {
    _refresh->setEnabled(!_loading);
    _refreshBusy->setVisible(_loading);
    if (_errorText) {
        _error->setText(*_errorText);
        _content->setCurrentWidget(_error);
    } else if (_loading && _printers.empty()) {
        _content->setCurrentWidget(_busy);
    } else if (_printers.empty()) {
        _content->setCurrentWidget(_empty);
    } else {
        _fillList();
        _content->setCurrentWidget(_content->widget(3));
    }
}

// Builds the entries anew, because an entry takes its selected state at construction. Entries and
// separators from the previous call are taken out first.
void PrintSetting::_fillList() {
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        // Deleted later: the entry being chosen is still in its own click handler.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detached at once, so that the old entries are no longer children of the list while
            // they wait for deletion.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // Only this comparison trims the name; _selectedName keeps its spaces. A stored "Caja " thus
    // marks the printer "Caja".
    const QString selected = _selectedName.trimmed();
    for (std::size_t i = 0; i < _printers.size(); ++i) {
        // The separator goes before each entry but the first, so 3 printers get 2 lines and none
        // follows the last.
        if (i > 0) _listLayout->addWidget(separator(_list));
        auto* entry = new PrinterEntry(_printers[i], _printers[i].name == selected, _list);
        connect(entry, &PrinterEntry::chosen, this, &PrintSetting::selectComputerPrinter);
        _listLayout->addWidget(entry);
    }
    _listLayout->addStretch(1);
}
