#include "pages/rent/rent_item_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "controller/rent_controller.h"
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
#include "service/database.h"
#include "utils/id_generator.h"
#include "utils/logger.h"
#include "utils/whole_amount.h"

namespace {

// updateRentItem and deleteRentItem queue their write without awaiting it; a read runs the queued
// writes first, so once reading the item back has answered, the write has committed.
QCoro::Task<void> afterQueuedWrite(int64_t id) {
    QCoro::Task<std::optional<RentItemModel>> lectura = Database().getRentItemById(id);
    co_await std::move(lectura);
}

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

QLineEdit* priceField(QHBoxLayout* row, const QString& label, const QString& name, const QString& placeholder,
                      std::optional<int64_t> value, QLabel*& error) {
    auto* column = new QVBoxLayout;
    QLineEdit* edit = labelled(column, label, name, placeholder, value ? QString::number(*value) : QString());
    column->addWidget(error = fieldErrorLabel(name + QStringLiteral("Error")));
    watchWholeAmount(edit, error);
    column->addStretch();
    row->addLayout(column, 1);
    return edit;
}

}  // namespace

RentItemForm::RentItemForm(QWidget* parent)
    : QWidget(parent), _edited(rentController().selectedRentItem.value()) {
    setObjectName(QStringLiteral("RentItemForm"));
    auto* layout = new QVBoxLayout(this);

    QPushButton* close = makeButton(QStringLiteral("Close"), ButtonVariant::ghost, this);
    connect(close, &QPushButton::clicked, this, &RentItemForm::leave);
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
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(_note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (_edited) {
        QPushButton* del = makeButton(QStringLiteral("Delete"), ButtonVariant::destructive, this);
        connect(del, &QPushButton::clicked, this, [this] { remove(QPointer<RentItemForm>(this)); });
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
        _code->deselect();
    });
}

RentItemForm::~RentItemForm() {
    rentController().selectedRentItem.set(std::nullopt);
}

std::optional<QString> RentItemForm::priceError(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Amount is required");
    if (!wholeAmountDigitsOnly(text)) return wholeAmountRule();
    bool ok = false;
    text.toLongLong(&ok);
    if (!ok) return QStringLiteral("Amount must be a whole number that fits, without signs or separators");
    return std::nullopt;
}

bool RentItemForm::validate() {
    bool ok = showFieldError(_nameError, _name->text().isEmpty()
                                             ? std::optional<QString>(QStringLiteral("Name is required"))
                                             : std::nullopt);
    ok &= showFieldError(_threeError, priceError(_three->text()));
    ok &= showFieldError(_weekError, priceError(_week->text()));
    ok &= showFieldError(_monthError, priceError(_month->text()));
    return ok;
}

RentItemModel RentItemForm::itemOfForm() const {
    RentItemModel item;
    item.id = _edited ? _edited->id : nextClockId();
    item.name = QString(_name->text()).replace(QLatin1Char(','), QLatin1Char(' '));
    item.code = _code->text();
    item.note = _note->toPlainText();
    item.jumlahBarang = _stock->hasValue() ? _stock->value().toLongLong() : 0;
    item.rentThreeDay = _three->text().toLongLong();
    item.rentOneWeek = _week->text().toLongLong();
    item.rentOneMonth = _month->text().toLongLong();
    item.createdAt = _edited && _edited->createdAt ? _edited->createdAt : QDateTime::currentDateTime();
    item.isSynced = true;
    return item;
}

void RentItemForm::leave() {
    rentController().selectedRentItem.set(std::nullopt);
    AppRouter::back(this);
}

QCoro::Task<void> RentItemForm::save(QPointer<RentItemForm> self) {
    if (!self || self->_busy || !self->validate()) co_return;
    self->_busy = true;
    const RentItemModel item = self->itemOfForm();
    const bool edit = self->editing();
    try {
        if (!edit) {
            co_await Database().addRentItem(item);
            rentController().rentItems.refresh();
            if (self) self->leave();
            co_return;
        }
        co_await Database().updateRentItem(item);
        co_await afterQueuedWrite(item.id);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo guardar el artículo de alquiler"), errorText(e));
        if (!self) co_return;
        self->_busy = false;
        Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                    QStringLiteral("The item was not saved."));
        co_return;
    }
    if (self) self->leave();
    rentController().rentItems.refresh();
    rentController().selectedRentItem.set(std::nullopt);
}

QCoro::Task<void> RentItemForm::remove(QPointer<RentItemForm> self) {
    if (!self || self->_busy || !self->_edited) co_return;
    self->_busy = true;
    const RentItemModel item = *self->_edited;
    QStringList renters;
    try {
        for (const RentModel& rent : co_await Database().getRent())
            if (rent.item == item.id && !rent.paid) renters << rent.name;
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudieron leer los alquileres del artículo"), errorText(e));
    }
    if (!self) co_return;
    QString text = QStringLiteral("Delete \"%1\"?").arg(item.name);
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
    QPointer<QWidget> below = self->window();
    try {
        co_await Database().deleteRentItem(item.id);
        co_await afterQueuedWrite(item.id);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo borrar el artículo de alquiler"), errorText(e));
        if (!self) co_return;
        self->_busy = false;
        Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                    QStringLiteral("The item was not deleted."));
        co_return;
    }
    rentController().rentItems.refresh();
    if (self) self->leave();
    if (below)
        SnackBar::show(below, Tone::info, QStringLiteral("Please refresh data to see changes"),
                       SnackBarOptions().action(QStringLiteral("Refresh"), [] {
                           rentController().rentItems.refresh();
                           rentController().rents.refresh();
                       }));
}
