/*
 * Builds the form for one due payment and writes or deletes the record behind it. The constructor
 * copies the selected payment into _edited, which stays empty for a new one, and then adds the
 * rows. Text stays in the widgets until input() gathers it, while quantity, state and dates live
 * in members that the selects and date buttons keep up to date. save and deletePayment are
 * coroutines that share _busy, so one blocks the other, and both end in leave() once the write
 * reports hecho.
 */
#include "pages/due_payment/due_payment_form.h"

#include <QCalendarWidget>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/due_payment_operations.h"
#include "controller/metodo_pago_controller.h"
#include "pages/components/back_control.h"
#include "pages/components/button.h"
#include "pages/components/caption_label.h"
#include "pages/components/date_range_dialog.h"
#include "pages/components/dialog.h"
#include "pages/components/field_error.h"
#include "pages/components/online_dot.h"
#include "pages/components/select.h"
#include "pages/components/snack_bar.h"
#include "pages/components/tone.h"
#include "pages/components/whole_amount_field.h"
#include "routes/app_router.h"
#include "utils/date_utils.h"

namespace {

// Seconds: 3 x 86400 = 259200, in the unit addSecs takes.
constexpr qint64 kThreeDays = 259200;
// The state a new payment starts with and the value of the first option in states(), so both use
// this one string.
const QString kDept = QStringLiteral("dept");

QLineEdit* lineEdit(const QString& name, const QString& placeholder, const QString& value) {
    auto* edit = new QLineEdit(value);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Gives a date button the same look when it is built and after pickDay changes it.
QString dayText(const QDateTime& when) {
    return dateWithoutTime().format(when);
}

}  // namespace

// Each pair is the stored value and then the text shown. buildPaymentRow turns the pairs into
// options, and _estado receives the value, such as "dept", not "Dept".
QList<std::pair<QString, QString>> DuePaymentForm::states() {
    return {{kDept, QStringLiteral("Dept")}, {QStringLiteral("paid"), QStringLiteral("Paid")}};
}

DuePaymentForm::DuePaymentForm(QWidget* parent)
    : QWidget(parent), _edited(duePaymentController().metodoPagoSeleccionado.value()) {
    // Read once so that both default dates start from the same instant: a form opened on 10 March
    // at 14:30 proposes that moment as the entry date and 72 hours later as the due date.
    const QDateTime opened = QDateTime::currentDateTime();
    _itemCantidad = _edited ? _edited->itemCantidad : 0;
    _estado = _edited ? _edited->estado : kDept;
    _fechaIngreso = _edited ? _edited->fechaIngreso : opened;
    _fechaVencimiento = _edited ? _edited->fechaVencimiento : opened.addSecs(kThreeDays);

    auto* layout = new QVBoxLayout(this);

    buildHeader(layout);
    // A new payment gets a default model, so the text builders need no separate case. Fields where
    // a default would look like typed input, such as the amount, test _edited instead.
    const MetodoPagoModel m = _edited.value_or(MetodoPagoModel{});
    buildNameFields(layout, m);
    buildItemRow(layout, m);
    buildPaymentRow(layout);
    buildNote(layout, m);
    buildButtons(layout);
    layout->addStretch();
}

void DuePaymentForm::buildHeader(QVBoxLayout* layout) {
    _online = new OnlineDot;
    QPushButton* cerrar =
        makeButton(QStringLiteral("Close"), ButtonVariant::ghost, nullptr, QStringLiteral("close"));
    connect(cerrar, &QPushButton::clicked, this, [this] {
        // The selection is cleared before leaving because the constructor reads it: left in place,
        // it would make the next form built open on this same record.
        duePaymentController().metodoPagoSeleccionado.set(std::nullopt);
        leave();
    });
    markBackControl(cerrar);
    layout->addLayout(onlineRow(_online, cerrar));
}

void DuePaymentForm::buildNameFields(QVBoxLayout* layout, const MetodoPagoModel& m) {
    layout->addWidget(new QLabel(QStringLiteral("Nama PT")));
    _nombre = lineEdit(QStringLiteral("nombre"), QStringLiteral("ex. PT Sinar Jaya Abadi"), m.nombre);
    layout->addWidget(_nombre);
    _nombreError = fieldErrorLabel(QStringLiteral("nombreError"));
    layout->addWidget(_nombreError);

    layout->addWidget(new QLabel(QStringLiteral("No Faktur (Jika Ada)")));
    _factura =
        lineEdit(QStringLiteral("factura"), QStringLiteral("ex. KLI12960"), m.factura.value_or(QString()));
    layout->addWidget(_factura);
}

void DuePaymentForm::buildItemRow(QVBoxLayout* layout, const MetodoPagoModel& m) {
    // The grid has no parent yet. Its widgets become children of the form when addLayout attaches
    // the grid at the end.
    auto* itemRow = new QGridLayout;
    itemRow->addWidget(new QLabel(QStringLiteral("Nama Barang")), 0, 0);
    _itemNombre =
        lineEdit(QStringLiteral("itemNombre"), QStringLiteral("ex. Bambi"), m.itemNombre.value_or(QString()));
    itemRow->addWidget(_itemNombre, 1, 0);
    _itemNombreError = fieldErrorLabel(QStringLiteral("itemNombreError"));
    itemRow->addWidget(_itemNombreError, 2, 0);
    QList<SelectOption> numbers;
    for (int n = 0; n <= 99; ++n) numbers.append({QString::number(n), QString::number(n)});
    _cantidadSelect = new Select(numbers, QStringLiteral("Jumlah Barang"));
    _cantidadSelect->setObjectName(QStringLiteral("itemCantidad"));
    // Set before the signal is connected, so filling in the stored quantity cannot change
    // _itemCantidad. A stored 150 has no option in the 0 to 99 list, yet the member keeps 150
    // until another number is chosen. A new payment skips this and starts from 0.
    if (_edited) _cantidadSelect->setValue(QString::number(_edited->itemCantidad));
    connect(_cantidadSelect, &Select::valueChanged, this, [this](const QString& v) {
        // An empty value leaves the last quantity in place, since toLongLong would turn it into 0.
        if (!v.isEmpty()) _itemCantidad = v.toLongLong();
    });
    itemRow->addWidget(_cantidadSelect, 1, 1);
    itemRow->setColumnStretch(0, 1);
    layout->addLayout(itemRow);
}

void DuePaymentForm::buildPaymentRow(QVBoxLayout* layout) {
    auto* row = new QGridLayout;
    row->addWidget(new QLabel(QStringLiteral("Total Tagihan")), 0, 0);
    // Left blank for a new payment, so the placeholder shows rather than a 0.
    _cantidad = lineEdit(QStringLiteral("cantidad"), QStringLiteral("ex. 1500000"),
                         _edited ? QString::number(_edited->cantidad) : QString());
    row->addWidget(_cantidad, 1, 0);
    _cantidadError = fieldErrorLabel(QStringLiteral("cantidadError"));
    row->addWidget(_cantidadError, 2, 0);
    watchWholeAmount(_cantidad, _cantidadError);

    row->addWidget(captionLabel(QStringLiteral("Status")), 0, 1);
    QList<SelectOption> stateOptions;
    for (const auto& [value, text] : states()) stateOptions.append({value, text});
    _estadoSelect = new Select(stateOptions, QStringLiteral("Status"));
    _estadoSelect->setObjectName(QStringLiteral("estado"));
    if (_edited) _estadoSelect->setValue(_edited->estado);
    connect(_estadoSelect, &Select::valueChanged, this, [this](const QString& v) {
        // An empty value is ignored, so _estado keeps the stored state, or "dept" on a new
        // payment.
        if (!v.isEmpty()) _estado = v;
    });
    row->addWidget(_estadoSelect, 1, 1);

    row->addWidget(captionLabel(QStringLiteral("Barang Masuk")), 0, 2);
    _ingresoButton =
        makeButton(dayText(_fechaIngreso), ButtonVariant::outline, nullptr, QStringLiteral("fechaIngreso"));
    // The flag tells pickDay which date to change: false for the entry date, true for the due date
    // further down.
    connect(_ingresoButton, &QPushButton::clicked, this,
            [this] { pickDay(QPointer<DuePaymentForm>(this), false); });
    row->addWidget(_ingresoButton, 1, 2);

    row->addWidget(captionLabel(QStringLiteral("Jatuh Tempo")), 0, 3);
    _vencimientoButton = makeButton(dayText(_fechaVencimiento), ButtonVariant::outline, nullptr,
                                    QStringLiteral("fechaVencimiento"));
    connect(_vencimientoButton, &QPushButton::clicked, this,
            [this] { pickDay(QPointer<DuePaymentForm>(this), true); });
    row->addWidget(_vencimientoButton, 1, 3);
    row->setColumnStretch(0, 1);
    layout->addLayout(row);
}

void DuePaymentForm::buildNote(QVBoxLayout* layout, const MetodoPagoModel& m) {
    layout->addWidget(new QLabel(QStringLiteral("Note")));
    _nota = new QPlainTextEdit(m.nota.value_or(QString()));
    _nota->setObjectName(QStringLiteral("nota"));
    _nota->setPlaceholderText(QStringLiteral("ex. status titip barang"));
    // Room for three lines of text plus 16 pixels: a line spacing of 17 gives 67.
    _nota->setFixedHeight(QFontMetrics(_nota->font()).lineSpacing() * 3 + 16);
    layout->addWidget(_nota);

    _saveError = fieldErrorLabel(QStringLiteral("saveError"));
    layout->addWidget(_saveError);
}

void DuePaymentForm::buildButtons(QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The button exists only for a stored record, so _delete stays null on a new payment.
    if (_edited) {
        _delete = makeButton(QStringLiteral("Delete"), ButtonVariant::destructive, nullptr,
                             QStringLiteral("delete"));
        connect(_delete, &QPushButton::clicked, this,
                [this] { deletePayment(QPointer<DuePaymentForm>(this)); });
        buttons->addWidget(_delete);
    }
    _save =
        makeButton(QStringLiteral("Save changes"), ButtonVariant::primary, nullptr, QStringLiteral("save"));
    connect(_save, &QPushButton::clicked, this, [this] { save(QPointer<DuePaymentForm>(this)); });
    buttons->addWidget(_save);
    layout->addLayout(buttons);
}

void DuePaymentForm::leave() {
    AppRouter::back(this);
}

// Static, with a QPointer in place of this, because the form can be destroyed while the dialog is
// open. Until the first co_await it runs inside the click, when the form still exists.
QCoro::Task<void> DuePaymentForm::pickDay(QPointer<DuePaymentForm> self, bool vencimiento) {
    // The calendar needs the local day. A date held as 1 May 20:00 UTC is already 2 May in a UTC+7
    // zone.
    const QDate shown = (vencimiento ? self->_fechaVencimiento : self->_fechaIngreso).toLocalTime().date();
    QCoro::Task<std::optional<DayRange>> asked =
        DateRangeDialog::ask(self, DayRange{shown, shown}, DatePickMode::single);
    const std::optional<DayRange> picked = co_await std::move(asked);
    // A cancelled dialog gives no range, and then the old date and the button text both stay.
    if (!self || !picked) co_return;
    // Only the first day of the range counts in single mode. It becomes local midnight, so the
    // time of day held before is dropped.
    const QDateTime day = picked->first.startOfDay();
    if (vencimiento) {
        self->_fechaVencimiento = day;
        self->_vencimientoButton->setText(dayText(day));
    } else {
        self->_fechaIngreso = day;
        self->_ingresoButton->setText(dayText(day));
    }
}

DuePaymentInput DuePaymentForm::input() const {
    // The values are matched to DuePaymentInput by position. Several neighbours share a type, so
    // swapping the two dates, for example, would still compile.
    return {_nombre->text(), _factura->text(),     _itemNombre->text(), _itemCantidad,    _cantidad->text(),
            _estado,         _nota->toPlainText(), _fechaIngreso,       _fechaVencimiento};
}

bool DuePaymentForm::validate(const DuePaymentInput& input) {
    const DuePaymentErrors errors = duePaymentErrors(input);
    // Joined with &= rather than &&, so each label is updated on every attempt. Short-circuiting
    // at a bad name would leave the item and amount labels showing the previous result.
    bool ok = showFieldError(_nombreError, errors.nombre);
    ok &= showFieldError(_itemNombreError, errors.itemNombre);
    ok &= showFieldError(_cantidadError, errors.cantidad);
    return ok;
}

QCoro::Task<void> DuePaymentForm::save(QPointer<DuePaymentForm> self) {
    // A second click during a running save or delete ends here instead of starting another write.
    if (!self || self->_busy) co_return;
    const DuePaymentInput input = self->input();
    if (!self->validate(input)) co_return;
    // Set only after validation passes, because an early return with the flag set would block
    // every later attempt.
    self->_busy = true;
    showFieldError(self->_saveError, std::nullopt);
    QCoro::Task<RecordWrite> write = saveDuePayment(self->_edited, input);
    const RecordWrite outcome = co_await std::move(write);
    // The form may have been destroyed during the write, so its members are touched only after
    // this check.
    if (!self) co_return;
    self->_busy = false;
    if (outcome.rechazado()) {
        showFieldError(self->_saveError, QStringLiteral("The due payment was not saved: ") + outcome.detalle);
        co_return;
    }
    // Only hecho closes the form. On any other result it stays open with its input, and _busy is
    // already released for a retry.
    if (outcome.resultado == RecordWrite::Resultado::hecho) self->leave();
}

QCoro::Task<void> DuePaymentForm::deletePayment(QPointer<DuePaymentForm> self) {
    if (!self || self->_busy || !self->_edited) co_return;
    // A copy held by the coroutine itself, so the name and id used below do not depend on the
    // form.
    const MetodoPagoModel payment = *self->_edited;
    // Set before the question is asked, so neither Save nor a second Delete can start while the
    // dialog is open.
    self->_busy = true;
    QCoro::Task<bool> asked = Dialog::confirm(
        self, QStringLiteral("Delete this due payment?"),
        QStringLiteral("The due payment of \"%1\" will be removed for good.").arg(payment.nombre),
        QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const bool confirmed = co_await std::move(asked);
    if (!self) co_return;
    if (!confirmed) {
        // Declining must release the flag, or both buttons would stay dead.
        self->_busy = false;
        co_return;
    }
    showFieldError(self->_saveError, std::nullopt);
    QCoro::Task<RecordWrite> write = deleteDuePayment(payment.id);
    const RecordWrite outcome = co_await std::move(write);
    if (!self) co_return;
    self->_busy = false;
    // Unlike save, every result other than hecho is reported here as a failure.
    if (outcome.resultado != RecordWrite::Resultado::hecho) {
        showFieldError(self->_saveError,
                       QStringLiteral("The due payment was not deleted: ") + outcome.detalle);
        co_return;
    }
    // Shown on the window, because the form itself is about to leave. The Refresh action captures
    // nothing from the form, so it can still run afterwards.
    SnackBar::show(self->window(), Tone::info, QStringLiteral("Please refresh data to see changes"),
                   SnackBarOptions().action(QStringLiteral("Refresh"),
                                            [] { duePaymentController().metodosPago.refresh(); }));
    self->leave();
}
