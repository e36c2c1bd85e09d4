/*
 * Collects a user, a status and a note, and records them as one presence. The user table follows
 * the shared user list through showUsers, and choose marks one row by changing _user and having
 * the table redrawn. The radio buttons write _status, and save reads both together with the note
 * text. _saving spans the wait for the store, so one form writes one record at a time.
 */
#include "pages/presence/presence_form.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/presence_operations.h"
#include "controller/usuario_controller.h"
#include "pages/components/card.h"
#include "pages/components/field_error.h"
#include "pages/components/list_parts.h"
#include "pages/components/tone.h"

namespace {

void showOutcome(QLabel* label, Tone tone, const QString& text) {
    label->setStyleSheet(toneTextStyle(tone));
    label->setText(text);
    label->show();
}

}  // namespace

PresenceForm::PresenceForm(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = new Card(QStringLiteral("Present"),
                     QStringLiteral("Make sure you have choise your profile and check in or out"));
    outer->addWidget(_card);

    _users = dataTable({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Detail")},
                       QStringLiteral("presenceUsers"));
    _users->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _users->hide();
    _card->addContent(_users, 1);

    auto* statusBox = new QGroupBox(QStringLiteral("Status"));
    statusBox->setObjectName(QStringLiteral("absense"));
    auto* statusLayout = new QVBoxLayout(statusBox);
    // The enum value doubles as the button id, so idClicked can be cast straight back to
    // AbsenseEnum. No button is checked at the start, which leaves _status empty until the first
    // click.
    _statusGroup = new QButtonGroup(this);
    for (AbsenseEnum value : values<AbsenseEnum>()) {
        auto* option = new QRadioButton(label(value));
        option->setObjectName(QStringLiteral("absense:") + name(value));
        _statusGroup->addButton(option, static_cast<int>(value));
        statusLayout->addWidget(option);
    }
    connect(_statusGroup, &QButtonGroup::idClicked, this,
            [this](int id) { _status = static_cast<AbsenseEnum>(id); });
    _card->addContent(statusBox);
    _statusError = fieldErrorLabel(QStringLiteral("absenseError"));
    _card->addContent(_statusError);

    _card->addContent(new QLabel(QStringLiteral("Catatan")));
    _note = new QPlainTextEdit;
    _note->setObjectName(QStringLiteral("note"));
    _note->setPlaceholderText(QStringLiteral("Telat karena..."));
    const QFontMetrics metrics(_note->font());
    // Room for three lines of text plus 16 pixels: a line spacing of 17 gives 3 * 17 + 16 = 67.
    _note->setFixedHeight(metrics.lineSpacing() * 3 + 16);
    _card->addContent(_note);

    _saveMessage = new QLabel;
    _saveMessage->setObjectName(QStringLiteral("saveMessage"));
    _saveMessage->setWordWrap(true);
    _saveMessage->hide();
    _card->addContent(_saveMessage);

    _save = _card->addFooterButton(QStringLiteral("Save"), ButtonVariant::primary);
    _save->setObjectName(QStringLiteral("save"));
    connect(_save, &QPushButton::clicked, this, [this] { save(QPointer<PresenceForm>(this)); });

    connect(&usuarioController().usuarios, &ObservableBase::changed, this, &PresenceForm::showUsers);
    // Read again once the sheet is up, so users added since the list last ran are offered.
    QTimer::singleShot(0, this, [] { usuarioController().usuarios.refresh(); });
    // Shows the list already held, if there is one, without waiting for the refresh queued above;
    // the changed signal redraws the table later.
    showUsers();
}

// Rebuilds all rows from the current list. While there is no value, or the list is in error, the
// table is hidden but _user is kept, so the choice is marked again when the list returns.
void PresenceForm::showUsers() {
    const auto& usuarios = usuarioController().usuarios;
    if (!usuarios.hasValue() || usuarios.hasError()) {
        _users->hide();
        return;
    }
    const std::vector<UsuarioModel>& list = *usuarios.value();
    _users->clearContents();
    _users->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < static_cast<int>(list.size()); ++r) {
        const UsuarioModel& u = list[r];
        _users->setItem(r, 0, new QTableWidgetItem(QString::number(u.id)));
        _users->setItem(r, 1, new QTableWidgetItem(u.nombre));
        // An empty _user compares unequal to any id, so no row reads "Selected" before the first
        // choice.
        const bool chosen = _user == u.id;
        QPushButton* pick =
            makeButton(chosen ? QStringLiteral("Selected") : QStringLiteral("Select"), ButtonVariant::primary,
                       nullptr, QStringLiteral("select:") + QString::number(u.id));
        // The id is copied for the handler because u refers into a list that may be replaced
        // before the button is pressed.
        const int64_t id = u.id;
        connect(pick, &QPushButton::clicked, this, [this, id] { choose(id); });
        _users->setCellWidget(r, 2, pick);
    }
    _users->show();
}

void PresenceForm::choose(int64_t user) {
    _user = user;
    // Redrawn on the next turn: the pressed button belongs to the table being redrawn.
    QTimer::singleShot(0, this, &PresenceForm::showUsers);
}

// Takes a QPointer because the form can be closed while the record is being stored. Everything
// needed after the wait is either in the coroutine's own input or reached through self once it has
// been checked again.
QCoro::Task<void> PresenceForm::save(QPointer<PresenceForm> self) {
    if (!self || self->_saving) co_return;
    const PresenceInput input{self->_user, self->_status, self->_note->toPlainText()};
    // The status check stands first so that its error label is updated even when no user is
    // chosen. Either gap ends the save before _saving is set, which leaves the button enabled.
    if (!showFieldError(self->_statusError, presenceStatusError(input)) || !input.user) co_return;
    self->_saving = true;
    self->_save->setEnabled(false);
    QCoro::Task<PresenceRecording> write = recordPresence(input);
    const PresenceRecording outcome = co_await std::move(write);
    // If the form has gone, only the display is skipped; the wait for the write is already over.
    if (!self) co_return;
    self->_saving = false;
    self->_save->setEnabled(true);
    if (outcome.rechazado()) {
        showOutcome(self->_saveMessage, Tone::error, QStringLiteral("Not saved: ") + outcome.detalle);
        co_return;
    }
    // Only hecho counts as stored: any other result that was not refused ends here without a new
    // message and without saved().
    if (outcome.resultado != RecordWrite::Resultado::hecho) co_return;
    // Reads the status from input and not from _status, which the user may have changed during the
    // wait. Dereferencing it relies on the status check made before the write. The time is that of
    // the stored record, such as 08:05.
    showOutcome(self->_saveMessage, Tone::success,
                QStringLiteral("Saved: %1 at %2.")
                    .arg(label(*input.status), outcome.registro.createdAt.toString("HH:mm")));
    // Emitted last, with no use of self after it, so a listener may close the form.
    emit self->saved();
}
