/*
 * Builds and runs the form page that creates a rental item, or edits and deletes the selected one.
 * The constructor copies the controller's selection once into _edited, and that copy decides
 * whether the fields start filled, whether there is a delete button and what a save is made
 * against. Saving gathers the fields into one input value, validates it and awaits the write;
 * deleting reads the open rentals and asks first. Both are static coroutines that hold the page by
 * QPointer and test it after each wait, and they share _busy so that only one of them runs at a
 * time.
 */
#include "pages/rent/rent_item_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "controller/rent_controller.h"
#include "controller/rent_operations.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/dialog.h"
#include "pages/components/field_error.h"
#include "pages/components/keyboard_wedge_listener.h"
#include "pages/components/online_dot.h"
#include "pages/components/select.h"
#include "pages/components/snack_bar.h"
#include "pages/components/toast.h"
#include "pages/components/whole_amount_field.h"
#include "routes/app_router.h"
#include "utils/logger.h"

namespace {

// A field under its label, with the message line below it when it has one.
QLineEdit* labelled(QVBoxLayout* column, const QString& label, const QString& name,
                    const QString& placeholder, const QString& value) {
    column->addWidget(new QLabel(label));
    auto* edit = new QLineEdit(value);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    column->addWidget(edit);
    return edit;
}

// The label is handed back through `error` because validate() later writes to the same label that
// watchWholeAmount gets here. An absent value leaves the field empty, so the placeholder shows,
// while a stored 0 shows as "0".
QLineEdit* priceField(QHBoxLayout* row, const QString& label, const QString& name, const QString& placeholder,
                      std::optional<int64_t> value, QLabel*& error) {
    auto* column = new QVBoxLayout;
    QLineEdit* edit = labelled(column, label, name, placeholder, value ? QString::number(*value) : QString());
    column->addWidget(error = fieldErrorLabel(name + QStringLiteral("Error")));
    watchWholeAmount(edit, error);
    // Keeps the field at the top of its column when a neighbour's message makes the row taller.
    column->addStretch();
    row->addLayout(column, 1);
    return edit;
}

}  // namespace

// _edited is const and copied before any widget exists, so a later change of the selection does
// not alter what this page edits.
RentItemForm::RentItemForm(QWidget* parent)
    : QWidget(parent), _edited(rentController().selectedRentItem.value()) {
    setObjectName(QStringLiteral("RentItemForm"));
    auto* layout = new QVBoxLayout(this);

    QPushButton* close = makeButton(QStringLiteral("Close"), ButtonVariant::ghost, this);
    connect(close, &QPushButton::clicked, this, &RentItemForm::leave);
    markBackControl(close);
    layout->addLayout(onlineRow(new OnlineDot, close));

    _name = labelled(layout, QStringLiteral("Nama Barang"), QStringLiteral("namaBarang"),
                     QStringLiteral("Baju"), _edited ? _edited->name : QString());
    layout->addWidget(_nameError = fieldErrorLabel(QStringLiteral("namaBarangError")));

    auto* codeRow = new QHBoxLayout;
    auto* codeColumn = new QVBoxLayout;
    _code = labelled(codeColumn, QStringLiteral("Code"), QStringLiteral("code"), QStringLiteral("HP08123"),
                     _edited ? _edited->code : QString());
    codeRow->addLayout(codeColumn, 1);
    auto* scannerMark = new QLabel(QStringLiteral("▥"));
    scannerMark->setObjectName(QStringLiteral("scannerMark"));
    scannerMark->setToolTip(QStringLiteral("Barcode scanner"));
    codeRow->addWidget(scannerMark, 0, Qt::AlignBottom);
    auto* stockColumn = new QVBoxLayout;
    stockColumn->addWidget(new QLabel(QStringLiteral("Select a Stock")));
    QList<SelectOption> units;
    // Ten choices, "0" to "9", with the same text as value and label, so input() can turn the
    // picked one back into a number.
    for (int i = 0; i <= 9; ++i) units.append({QString::number(i), QString::number(i)});
    _stock = new Select(units, QStringLiteral("Select a Stock"));
    _stock->setObjectName(QStringLiteral("stock"));
    if (_edited) _stock->setValue(QString::number(_edited->jumlahBarang));
    stockColumn->addWidget(_stock);
    codeRow->addLayout(stockColumn, 1);
    layout->addLayout(codeRow);

    auto* prices = new QHBoxLayout;
    _three = priceField(prices, QStringLiteral("Rent 3 Days"), QStringLiteral("rentThreeDay"),
                        QStringLiteral("ex. 30000"),
                        _edited ? std::optional(_edited->rentThreeDay) : std::nullopt, _threeError);
    _week = priceField(prices, QStringLiteral("Rent One Week"), QStringLiteral("rentOneWeek"),
                       QStringLiteral("ex. 80000"),
                       _edited ? std::optional(_edited->rentOneWeek) : std::nullopt, _weekError);
    _month = priceField(prices, QStringLiteral("Rent One Month"), QStringLiteral("rentOneMonth"),
                        QStringLiteral("ex. 1200000"),
                        _edited ? std::optional(_edited->rentOneMonth) : std::nullopt, _monthError);
    layout->addLayout(prices);

    layout->addWidget(new QLabel(QStringLiteral("Catatan")));
    _note = new QPlainTextEdit(_edited ? _edited->note.value_or(QString()) : QString());
    _note->setObjectName(QStringLiteral("catatan"));
    // Room for about three lines of text; with a line spacing of 17 the height is 17 * 3 + 16 = 67
    // pixels.
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(_note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (_edited) {
        QPushButton* del = makeButton(QStringLiteral("Delete"), ButtonVariant::destructive, this);
        // The returned task is not kept: the coroutine goes on by itself and learns through the
        // QPointer whether the page is still there.
        connect(del, &QPushButton::clicked, this, [this] { deleteItem(QPointer<RentItemForm>(this)); });
        buttons->addWidget(del);
    }
    QPushButton* save = makeButton(QStringLiteral("Save changes"), ButtonVariant::primary, this);
    connect(save, &QPushButton::clicked, this, [this] { RentItemForm::save(QPointer<RentItemForm>(this)); });
    buttons->addWidget(save);
    layout->addLayout(buttons);
    layout->addStretch();

    _scanner = new KeyboardWedgeListener(this);
    connect(_scanner, &KeyboardWedgeListener::codeScanned, this, [this](const QString& code) {
        // The scanned code replaces what "Code" held.
        _code->setText(KeyboardWedgeListener::fromWedge(code));
        // With nothing selected, a key typed after the scan adds to the code and does not replace
        // it.
        _code->deselect();
    });
}

// Covers the ways of going that do not pass through leave(), such as the window being destroyed.
// After leave() it only sets the same empty value again.
RentItemForm::~RentItemForm() {
    rentController().selectedRentItem.set(std::nullopt);
}

// The values are given by position, so their order must follow the fields of RentItemInput; the
// three prices are all text, and two of them swapped would still compile. Prices stay as typed for
// rentItemErrors to judge. An unpicked stock is none, which keeps it apart from a picked 0.
RentItemInput RentItemForm::input() const {
    return {_name->text(),
            _code->text(),
            _stock->hasValue() ? std::optional<int64_t>(_stock->value().toLongLong()) : std::nullopt,
            _three->text(),
            _week->text(),
            _month->text(),
            _note->toPlainText()};
}

bool RentItemForm::validate(const RentItemInput& input) {
    const RentItemErrors errors = rentItemErrors(input);
    bool ok = showFieldError(_nameError, errors.name);
    // With &= and not &&, showFieldError runs for each remaining field even after one has failed,
    // so a missing name and a bad price are reported together.
    ok &= showFieldError(_threeError, errors.threeDays);
    ok &= showFieldError(_weekError, errors.oneWeek);
    ok &= showFieldError(_monthError, errors.oneMonth);
    return ok;
}

void RentItemForm::leave() {
    rentController().selectedRentItem.set(std::nullopt);
    AppRouter::back(this);
}

QCoro::Task<void> RentItemForm::save(QPointer<RentItemForm> self) {
    // A second click while a write or a deletion is pending ends here, so the same input is not
    // sent twice.
    if (!self || self->_busy) co_return;
    const RentItemInput input = self->input();
    if (!self->validate(input)) co_return;
    // Set only after validation, so refused input leaves the form usable.
    self->_busy = true;
    QCoro::Task<RecordWrite> write = saveRentItem(self->_edited, input);
    const RecordWrite outcome = co_await std::move(write);
    if (!self) co_return;
    // On success _busy stays true: nothing else can start while the page is on its way out.
    if (outcome.resultado == RecordWrite::Resultado::hecho) {
        self->leave();
        co_return;
    }
    self->_busy = false;
    if (outcome.rechazado())
        Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                    QStringLiteral("The item was not saved."));
}

QCoro::Task<void> RentItemForm::deleteItem(QPointer<RentItemForm> self) {
    if (!self || self->_busy || !self->_edited) co_return;
    self->_busy = true;
    // A copy in the coroutine's own frame: the page, and _edited with it, may be destroyed during
    // the waits below, and the id is still needed for the deletion.
    const RentItemModel item = *self->_edited;
    QStringList renters;
    try {
        QCoro::Task<QStringList> lectura = openRentersOf(item.id);
        renters = co_await std::move(lectura);
    } catch (const std::exception& e) {
        // After a failed read the list stays empty, so the question is still asked, without the
        // sentence about open rentals.
        appLog().warning(QStringLiteral("No se pudieron leer los alquileres del artículo"), errorText(e));
    }
    if (!self) co_return;
    QString text = QStringLiteral("Delete \"%1\"?").arg(item.name);
    // With renters A and B the added sentence reads "It has 2 open rental(s): A, B."
    if (!renters.isEmpty())
        text += QStringLiteral(" It has %1 open rental(s): %2. They stay and can still be settled.")
                    .arg(renters.size())
                    .arg(renters.join(QStringLiteral(", ")));
    const bool confirmed = co_await Dialog::confirm(self, QStringLiteral("Delete item"), text,
                                                    QStringLiteral("Cancel"), QStringLiteral("Delete"));
    if (!self) co_return;
    if (!confirmed) {
        self->_busy = false;
        co_return;
    }
    // Taken before the write, since afterwards the page may no longer exist to ask for its window.
    // It is a QPointer because the window can be closed during the write too.
    QPointer<QWidget> below = self->window();
    QCoro::Task<RecordWrite> write = deleteRentItem(item.id);
    const RecordWrite outcome = co_await std::move(write);
    if (outcome.resultado != RecordWrite::Resultado::hecho) {
        if (!self) co_return;
        self->_busy = false;
        Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                    QStringLiteral("The item was not deleted: ") + outcome.detalle);
        co_return;
    }
    // Leaving and the message are tested apart: if the page went away during the write, the window
    // still reports the deletion.
    if (self) self->leave();
    if (below)
        SnackBar::show(below, Tone::info, QStringLiteral("Please refresh data to see changes"),
                       SnackBarOptions().action(QStringLiteral("Refresh"), [] {
                           // Nothing here rereads the lists unless this action is pressed. The
                           // rentals are included because their rows show the item's name.
                           rentController().rentItems.refresh();
                           rentController().rents.refresh();
                       }));
}
