/*
 * Lays out a card for entering one expense and stores it. Title, amount and note stay in their
 * widgets until save reads them, while the date is kept in _date by pickDate. save validates,
 * locks the form with _saving, waits for the write, and on success emits saved before closing the
 * side sheet around it.
 */
#include "pages/expenses/expenses_form.h"

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/expense_operations.h"
#include "pages/components/card.h"
#include "pages/components/date_range_dialog.h"
#include "pages/components/field_error.h"
#include "pages/components/icons.h"
#include "pages/components/side_sheet.h"
#include "pages/components/whole_amount_field.h"
#include "utils/date_utils.h"

namespace {

const QString kPickDate = QStringLiteral("Pick Date");

// Returned without a parent; the layout it is added to supplies one.
QLineEdit* lineEdit(const QString& name, const QString& placeholder) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A label over its field (and the field's error line), kept close together.
QWidget* labelled(const QString& label, QWidget* field, QWidget* error = nullptr) {
    // The group's layout makes the field and its error label children of the group, so they move
    // and are destroyed with it.
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(label));
    layout->addWidget(field);
    if (error != nullptr) layout->addWidget(error);
    return group;
}

}  // namespace

ExpensesForm::ExpensesForm(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _card = new Card(QStringLiteral("Expenses"), QStringLiteral("Make every money out, write here"));
    outer->addWidget(_card);
    // The card keeps its own height in the tall sheet instead of spreading its fields apart.
    outer->addStretch(1);

    _title = lineEdit(QStringLiteral("title"), QStringLiteral("ex. uang makan"));
    _titleError = fieldErrorLabel(QStringLiteral("titleError"));
    _card->addContent(labelled(QStringLiteral("Title"), _title, _titleError));

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* amountColumn = new QVBoxLayout;
    amountColumn->setSpacing(4);
    amountColumn->addWidget(new QLabel(QStringLiteral("Amount")));
    _amount = lineEdit(QStringLiteral("amount"), QStringLiteral("ex. 25000"));
    amountColumn->addWidget(_amount);
    _amountError = fieldErrorLabel(QStringLiteral("amountError"));
    amountColumn->addWidget(_amountError);
    watchWholeAmount(_amount, _amountError);
    rowLayout->addLayout(amountColumn, 1);
    _dateButton = makeButton(kPickDate, ButtonVariant::primary, nullptr, QStringLiteral("pickDate"));
    setIcon(_dateButton, QStringLiteral("calendar"));
    connect(_dateButton, &QPushButton::clicked, this, [this] { pickDate(QPointer<ExpensesForm>(this)); });
    // Level with the amount field, above the room its error line keeps.
    auto* dateColumn = new QVBoxLayout;
    dateColumn->setSpacing(4);
    dateColumn->addStretch(1);
    dateColumn->addWidget(_dateButton);
    // Matches what lies under the amount field: the error label's height plus one gap. With a
    // label 16 pixels high and the spacing of 4, the button ends 20 pixels above the bottom of the
    // row.
    dateColumn->addSpacing(_amountError->height() + amountColumn->spacing());
    rowLayout->addLayout(dateColumn);
    _card->addContent(row);

    _note = new QPlainTextEdit;
    _note->setObjectName(QStringLiteral("note"));
    _note->setPlaceholderText(QStringLiteral("ex. kurir jne"));
    // Three lines of text plus 16 pixels: a line spacing of 15 gives 61.
    _note->setFixedHeight(QFontMetrics(_note->font()).lineSpacing() * 3 + 16);
    _card->addContent(labelled(QStringLiteral("Note"), _note));

    _saveError = fieldErrorLabel(QStringLiteral("saveError"));
    _card->addContent(_saveError);
    _save = _card->addFooterButton(QStringLiteral("Save changes"), ButtonVariant::primary);
    _save->setObjectName(QStringLiteral("save"));
    connect(_save, &QPushButton::clicked, this, [this] { save(QPointer<ExpensesForm>(this)); });
}

QCoro::Task<void> ExpensesForm::pickDate(QPointer<ExpensesForm> self) {
    // The picker opens on the day chosen earlier, or on today the first time.
    const QDate shown = self->_date.value_or(QDate::currentDate());
    auto* dialog = new DateRangeDialog(self, DayRange{shown, shown}, DatePickMode::single);
    dialog->setObjectName(QStringLiteral("expenseDatePicker"));
    // The limits are set before the dialog opens, so days outside them cannot be chosen in the
    // calendar.
    dialog->calendar()->setDateRange(kFirstDay, kLastDay);
    QCoro::Task<std::optional<DayRange>> answer = dialog->pickedResult();
    dialog->open();
    const std::optional<DayRange> picked = co_await std::move(answer);
    // Cancelling keeps the earlier date, or none, and the button text with it.
    if (!self || !picked) co_return;
    self->_date = picked->first;
    // format is given a date and time, so the picked day is turned into its first moment for
    // display only; _date keeps the plain day.
    self->_dateButton->setText(dateWithoutTime().format(picked->first.startOfDay()));
}

bool ExpensesForm::validate(const ExpenseInput& input) {
    const ExpenseErrors errors = expenseErrors(input);
    // Both checks run whatever the first one gives, so a missing title and a bad amount are marked
    // in the same attempt.
    bool ok = showFieldError(_titleError, errors.titulo);
    ok &= showFieldError(_amountError, errors.cantidad);
    return ok;
}

QCoro::Task<void> ExpensesForm::save(QPointer<ExpensesForm> self) {
    // _saving turns away a second call while a write is pending, which would otherwise record the
    // expense twice.
    if (!self || self->_saving) co_return;
    // Read before the wait, so later typing does not alter what is written. _date goes along empty
    // if no day was picked.
    const ExpenseInput input{self->_title->text(), self->_amount->text(), self->_note->toPlainText(),
                             self->_date};
    // Comes before the lock, so a rejected input leaves Save usable.
    if (!self->validate(input)) co_return;
    self->_saving = true;
    self->_save->setEnabled(false);
    showFieldError(self->_saveError, std::nullopt);
    QCoro::Task<RecordWrite> write = saveExpense(input);
    const RecordWrite outcome = co_await std::move(write);
    if (!self) co_return;
    // Released before the outcome is examined, so every path below leaves a form that can be
    // submitted again.
    self->_saving = false;
    self->_save->setEnabled(true);
    if (outcome.rechazado()) {
        showFieldError(self->_saveError, QStringLiteral("The expense was not saved: ") + outcome.detalle);
        co_return;
    }
    if (outcome.resultado != RecordWrite::Resultado::hecho) co_return;
    // Emitted while the form is still in its sheet, since closing may take the form with it.
    // Without a surrounding sheet nothing is closed.
    emit self->saved();
    if (SideSheet* sheet = SideSheet::of(self)) sheet->close();
}
