/*
 * Builds the page that edits one request note and sends it to be stored or deleted. The
 * constructor lays out the widgets and defers load(), which turns the note's text into the
 * editor's document and then lets the buttons work. save() and remove() are coroutines that hold
 * the form through a QPointer, and both end in terminar(), which closes the page or lets the user
 * try again. The flags _loaded, _unreadable and _busy decide together, through updateButtons(),
 * what can be pressed.
 */
#include "pages/request/request_form.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/request_controller.h"
#include "pages/components/back_control.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/select.h"
#include "pages/components/toast.h"
#include "pages/components/tone.h"
#include "pages/request/rich_text_editor.h"
#include "pages/request/rich_text_json.h"
#include "routes/app_router.h"
#include "service/backend/supabase_helper.h"
#include "utils/logger.h"

// _status reads _request, not the moved-from parameter, so _request must stay declared before it.
// A new note, or a stored one without a status, starts as "Draf".
RequestForm::RequestForm(std::optional<RequestModel> request, QWidget* parent)
    : AppScaffold(QString(), parent),
      _request(std::move(request)),
      _status(_request && _request->status ? *_request->status : QStringLiteral("Draf")) {
    setObjectName(QStringLiteral("RequestForm"));

    QList<SelectOption> statuses;
    for (const QString& s : SupabaseHelper::statuses()) statuses.append({s, s});
    _statusSelect = new Select(statuses, QStringLiteral("Status"));
    _statusSelect->setObjectName(QStringLiteral("status"));
    _statusSelect->setValue(_status);
    connect(_statusSelect, &Select::valueChanged, this, [this](const QString& v) {
        // An empty choice keeps the last status.
        if (!v.isEmpty()) _status = v;
    });
    _save = addTitleButton(QStringLiteral("Guardar"), ButtonVariant::primary, QStringLiteral("save"));
    connect(_save, &QPushButton::clicked, this, [this] { save(QPointer<RequestForm>(this)); });
    if (_request) {
        _delete =
            addTitleButton(QStringLiteral("Delete"), ButtonVariant::destructive, QStringLiteral("delete"));
        _delete->setToolTip(QStringLiteral("Delete"));
        connect(_delete, &QPushButton::clicked, this, [this] { remove(QPointer<RequestForm>(this)); });
    }
    QPushButton* back = addTitleButton(QStringLiteral("Close"), ButtonVariant::ghost);
    markBackControl(back);
    connect(back, &QPushButton::clicked, this, &RequestForm::finish);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Status")));
    top->addWidget(_statusSelect);
    top->addStretch();
    layout->addLayout(top);
    _warning = new QLabel;
    _warning->setObjectName(QStringLiteral("documentWarning"));
    _warning->setWordWrap(true);
    _warning->setStyleSheet(toneTextStyle(Tone::warning));
    _warning->hide();
    layout->addWidget(_warning);
    _stack = new QStackedWidget;
    auto* busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(120);
    auto* loading = new QWidget;
    (new QHBoxLayout(loading))->addWidget(busy, 0, Qt::AlignCenter);
    // Added first, so it is the page shown until load() switches to the editor.
    _stack->addWidget(loading);
    _editor = new RichTextEditor;
    _stack->addWidget(_editor);
    layout->addWidget(_stack, 1);
    setBody(body);

    updateButtons();
    // Runs once control is back in the event loop, so whoever opens the form can call
    // setOverList() and connect closed() first; a form deleted before then is never loaded.
    QTimer::singleShot(0, this, &RequestForm::load);
}

void RequestForm::load() {
    QString text;
    if (_request) {
        text = _request->note.value_or(QString());
    } else {
        QFile asset(QString::fromLatin1(kExampleAsset));
        if (asset.open(QIODevice::ReadOnly)) text = QString::fromUtf8(asset.readAll());
    }
    try {
        // Checked before parsing; the throw lands in the same handler as a bad document. A text
        // exactly at the limit still passes.
        if (text.size() > SupabaseHelper::kMaxNoteChars)
            throw rich_text_json::DocumentError(QStringLiteral("the note holds %1 characters, more than %2")
                                                    .arg(text.size())
                                                    .arg(SupabaseHelper::kMaxNoteChars));
        rich_text_json::fromText(*_editor->document(), text);
    } catch (const rich_text_json::DocumentError& e) {
        // Shown empty; what is stored stays as it is until the user writes a document of his own.
        _unreadable = _request.has_value();
        const QString reason = QString::fromUtf8(e.what());
        appLog().warning(QStringLiteral("La nota de solicitud no es un documento legible"), reason);
        _warning->setText(QStringLiteral("This note is not a readable document, so it opens empty. ") +
                          QStringLiteral("It is kept as stored until you write in it. (") + reason +
                          QStringLiteral(")"));
        _warning->show();
    }
    _editor->document()->setModified(false);
    // Connected only after the document is filled, or loading itself would count as the user's
    // writing. A change that leaves the document empty keeps the lock; the first real text lifts
    // it for good, even if it is erased later.
    connect(_editor->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!_unreadable || _editor->document()->isEmpty()) return;
        _unreadable = false;
        _warning->hide();
        updateButtons();
    });
    _loaded = true;
    _stack->setCurrentWidget(_editor);
    updateButtons();
}

// An unreadable stored note can be deleted but not saved: its Save stays off while Delete comes on
// once loaded.
void RequestForm::updateButtons() {
    _save->setEnabled(_loaded && !_unreadable && !_busy);
    if (_delete) _delete->setEnabled(_loaded && !_busy);
}

// _overList is read after the signal, so a handler of closed() must not delete the form at once;
// the list page uses deleteLater().
void RequestForm::finish() {
    emit closed();
    // Opened by its route: back to the page below.
    if (!_overList) AppRouter::back(this);
}

QCoro::Task<void> RequestForm::save(QPointer<RequestForm> self) {
    if (!self || !self->_loaded || self->_unreadable || self->_busy) co_return;
    // Set before the first suspension, so a second press returns at the check above.
    self->_busy = true;
    self->updateButtons();
    // Note, status and id are copied out here, so edits made while the request runs are not part
    // of it.
    const QString note = rich_text_json::toText(*self->_editor->document());
    const QString status = self->_status;
    const std::optional<int64_t> id =
        self->_request ? std::optional<int64_t>(self->_request->id) : std::nullopt;
    QCoro::Task<CambioDeSolicitud> guardando = saveRequest(id, note, status);
    const CambioDeSolicitud r = co_await std::move(guardando);
    if (self) self->terminar(r);
}

// On success _busy stays true, so nothing can be pressed again before the page goes.
void RequestForm::terminar(const CambioDeSolicitud& r) {
    if (r.resultado == CambioDeSolicitud::Resultado::hecho) {
        finish();
        return;
    }
    _busy = false;
    updateButtons();
    Toast::show(this, ToastKind::error, QStringLiteral("Error"), r.detalle);
}

QCoro::Task<void> RequestForm::remove(QPointer<RequestForm> self) {
    if (!self || !self->_request || self->_busy) co_return;
    const int64_t id = self->_request->id;
    const bool confirmed = co_await Dialog::confirm(self, QStringLiteral("Delete note"),
                                                    QStringLiteral("Delete this request note?"),
                                                    QStringLiteral("Cancel"), QStringLiteral("Delete"));
    if (!self || !confirmed) co_return;
    self->_busy = true;
    self->updateButtons();
    QCoro::Task<CambioDeSolicitud> borrando = removeRequest(id);
    const CambioDeSolicitud r = co_await std::move(borrando);
    if (self) self->terminar(r);
}
