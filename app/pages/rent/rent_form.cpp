/*
 * Builds the form for a rental, either a new one for an item or an open one to be updated or paid,
 * depending on whether _rent holds a value. The constructor first derives the amount, the period
 * and the penalty from the open rental, then the build methods add their widgets from top to
 * bottom. A click on a period goes through choose(), which sets the price and refreshes the
 * totals. The buttons lead to save(), which validates the input, awaits the write and emits
 * closed() on success.
 */
#include "pages/rent/rent_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controller/rent_operations.h"
#include "model/rent_rules.h"
#include "pages/components/button.h"
#include "pages/components/field_error.h"
#include "pages/components/online_dot.h"
#include "pages/components/toast.h"
#include "utils/constant.h"

namespace {

QLabel* bold(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QString money(int64_t amount) {
    return currency().format(static_cast<double>(amount));
}

// The option an open rental shows as chosen: its own period while its price is the item's price for
// it, else the first period at the rental's price (an "Update" to another price keeps the period).
std::optional<int64_t> shownPeriod(const RentModel& rent, const std::optional<RentItemModel>& item) {
    // Suppose there are periods of 1 and 3 days, priced 50000 and 60000. A 3-day rental at 60000
    // shows 3 days; at 50000 it shows 1 day, the first period with that price; at 55000 nothing
    // matches and it falls back to its own 3 days. A rental whose day count is not a period then
    // shows no choice.
    const bool own = rent_rules::isPeriod(rent.howManyDay);
    if (!item) return own ? std::optional<int64_t>(rent.howManyDay) : std::nullopt;
    // priceFor() may return an empty optional, which never equals an amount, so a period without a
    // price cannot match.
    if (own && rent_rules::priceFor(*item, rent.howManyDay) == rent.amount) return rent.howManyDay;
    for (const rent_rules::RentPeriod& period : rent_rules::periods())
        if (rent_rules::priceFor(*item, period.days) == rent.amount) return period.days;
    return own ? std::optional<int64_t>(rent.howManyDay) : std::nullopt;
}

}  // namespace

RentForm::RentForm(std::optional<RentItemModel> item, std::optional<RentModel> rent, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _rent(std::move(rent)) {
    setObjectName(QStringLiteral("RentForm"));
    // Has to run before the build methods, because buildPeriods() checks the option that equals
    // _days. The penalty is worked out once, up to _opened, and save() hands that same moment to
    // changeRental().
    if (_rent) {
        _amount = _rent->amount;
        _days = shownPeriod(*_rent, _item);
        _penalty = rent_rules::penalty(rent_rules::dayCount(_rent->rentDate, _opened));
    }

    auto* layout = new QVBoxLayout(this);

    buildHeader(layout);
    buildNames(layout);
    buildPeriods(layout);
    buildChecks(layout);
    buildNote(layout);
    buildAmounts(layout);
    buildButtons(layout);
    layout->addStretch();
    // Needs the three labels made by buildAmounts(), so it cannot move above the build calls.
    showAmounts();
}

void RentForm::buildHeader(QVBoxLayout* layout) {
    QPushButton* close = makeButton(QStringLiteral("Close"), ButtonVariant::ghost, this);
    // Emits the same signal as a successful save, so a receiver cannot tell the two apart.
    connect(close, &QPushButton::clicked, this, &RentForm::closed);
    layout->addLayout(onlineRow(new OnlineDot, close));
}

void RentForm::buildNames(QVBoxLayout* layout) {
    layout->addWidget(new QLabel(QStringLiteral("Nama Barang")));
    // The field is read-only, yet input() reads the name back from it; for an item that is gone,
    // kDeletedItemName is therefore what gets validated and sent.
    _itemName = new QLineEdit(_item ? _item->name : kDeletedItemName);
    _itemName->setObjectName(QStringLiteral("namaBarang"));
    _itemName->setPlaceholderText(QStringLiteral("Baju"));
    _itemName->setReadOnly(true);
    layout->addWidget(_itemName);
    layout->addWidget(_itemNameError = fieldErrorLabel(QStringLiteral("namaBarangError")));

    layout->addWidget(new QLabel(QStringLiteral("Peminjam")));
    _renter = new QLineEdit(_rent ? _rent->name : QString());
    _renter->setObjectName(QStringLiteral("peminjam"));
    _renter->setPlaceholderText(QStringLiteral("ex: Budi Santoso"));
    layout->addWidget(_renter);
    layout->addWidget(_renterError = fieldErrorLabel(QStringLiteral("peminjamError")));
}

void RentForm::buildPeriods(QVBoxLayout* layout) {
    // The chosen option is the period itself: two periods with one price stay two choices.
    _periods = new QButtonGroup(this);
    auto* periodGrid = new QGridLayout;
    int row = 0;
    for (const rent_rules::RentPeriod& period : rent_rules::periods()) {
        auto* option = new QRadioButton(period.label);
        option->setObjectName(QStringLiteral("period%1").arg(period.days));
        const std::optional<int64_t> price = _item ? rent_rules::priceFor(*_item, period.days) : std::nullopt;
        // Without the item its prices are unknown: the rental keeps its own period and price.
        option->setEnabled(price.has_value());
        // An empty _days equals no period, so every option then starts unchecked.
        option->setChecked(_days == period.days);
        // The number of days serves as the button's id, which lets idClicked pass it straight to
        // choose().
        _periods->addButton(option, period.days);
        periodGrid->addWidget(option, row, 0);
        auto* priceLabel = new QLabel(price ? money(*price) : QStringLiteral("-"));
        priceLabel->setObjectName(QStringLiteral("price%1").arg(period.days));
        periodGrid->addWidget(priceLabel, row, 1);
        ++row;
    }
    layout->addLayout(periodGrid);
    // idClicked reacts to user clicks and not to setChecked(), so the option checked above does
    // not count as a pick and leaves _picked alone.
    connect(_periods, &QButtonGroup::idClicked, this, [this](int days) { choose(days); });

    layout->addWidget(new QLabel(QStringLiteral("Pinalti keterlambatan Rp. 8.000,- perhari")));
}

void RentForm::buildChecks(QVBoxLayout* layout) {
    _identity = new QCheckBox(QStringLiteral("Take photo Identity"));
    _identity->setObjectName(QStringLiteral("identity"));
    _identity->setChecked(_rent && _rent->identity);
    layout->addWidget(_identity);
    layout->addWidget(new QLabel(QStringLiteral("Have you take picture of identity customer?")));
    _picture = new QCheckBox(QStringLiteral("Take photo People"));
    _picture->setObjectName(QStringLiteral("picture"));
    _picture->setChecked(_rent && _rent->picture);
    layout->addWidget(_picture);
    layout->addWidget(new QLabel(QStringLiteral("Have you take picture of customer and rent item?")));
}

void RentForm::buildNote(QVBoxLayout* layout) {
    layout->addWidget(new QLabel(QStringLiteral("Note")));
    _note = new QPlainTextEdit(_rent ? _rent->note.value_or(QString()) : QString());
    _note->setObjectName(QStringLiteral("note"));
    _note->setPlaceholderText(QStringLiteral("ex: Barang Kondisi Bagus"));
    // Room for three lines of text plus 16 pixels for the frame and margins.
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(_note);
}

void RentForm::buildAmounts(QVBoxLayout* layout) {
    auto* amounts = new QGridLayout;
    amounts->addWidget(bold(QStringLiteral("Harga")), 0, 0);
    amounts->addWidget(bold(QStringLiteral("Pinalty")), 0, 1);
    amounts->addWidget(bold(QStringLiteral("Harga Total")), 0, 2);
    _harga = new QLabel;
    _harga->setObjectName(QStringLiteral("harga"));
    _pinalty = new QLabel;
    _pinalty->setObjectName(QStringLiteral("pinalty"));
    _total = new QLabel;
    _total->setObjectName(QStringLiteral("hargaTotal"));
    amounts->addWidget(_harga, 1, 0);
    amounts->addWidget(_pinalty, 1, 1);
    amounts->addWidget(_total, 1, 2);
    layout->addLayout(amounts);
}

void RentForm::buildButtons(QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // An open rental gets two buttons that differ only in the pay flag given to save(); a new one
    // gets a single button, with pay false.
    if (_rent) {
        QPushButton* update = makeButton(QStringLiteral("Update"), ButtonVariant::outline, this);
        connect(update, &QPushButton::clicked, this,
                [this] { RentForm::save(QPointer<RentForm>(this), false); });
        buttons->addWidget(update);
        QPushButton* pay = makeButton(QStringLiteral("Customer Pay"), ButtonVariant::primary, this);
        connect(pay, &QPushButton::clicked, this, [this] { RentForm::save(QPointer<RentForm>(this), true); });
        buttons->addWidget(pay);
    } else {
        QPushButton* save = makeButton(QStringLiteral("Save changes"), ButtonVariant::primary, this);
        connect(save, &QPushButton::clicked, this,
                [this] { RentForm::save(QPointer<RentForm>(this), false); });
        buttons->addWidget(save);
    }
    layout->addLayout(buttons);
}

// Ignores a period without a price, and any period when the item is missing, so _days and _amount
// stay as they were. _picked records that the user made a choice, whereas _days may also come from
// shownPeriod().
void RentForm::choose(int64_t days) {
    if (!_item || !rent_rules::priceFor(*_item, days)) return;
    _days = days;
    _picked = days;
    // The rental's present amount goes in as the last argument, or 0 when there is no rental yet.
    _amount = chargedPrice(_item, _picked, _rent ? _rent->amount : 0);
    showAmounts();
}

// Must be called after each change of _amount. With a price of 50000 and a penalty of 16000 the
// total reads 66000; a new rental shows "-" as its penalty.
void RentForm::showAmounts() {
    _harga->setText(money(_amount));
    _pinalty->setText(_rent ? money(_penalty) : QStringLiteral("-"));
    _total->setText(money(_amount + _penalty));
}

RentalInput RentForm::input() const {
    // The values are matched to the members of RentalInput by position. Swapping two texts or the
    // two check marks would still compile, so keep the order in step with that type.
    return {_itemName->text(), _renter->text(), _note->toPlainText(), _identity->isChecked(),
            _picture->isChecked()};
}

// Uses &= and not &&, so the second call runs even when the first field has failed and both
// messages are brought up to date in one pass.
bool RentForm::validate(const RentalInput& input) {
    const RentalErrors errors = rentalErrors(input);
    bool ok = showFieldError(_itemNameError, errors.itemName);
    ok &= showFieldError(_renterError, errors.renter);
    return ok;
}

// Works through self and not this, because the form can be destroyed while the write is awaited;
// self is tested again right after the wait.
QCoro::Task<void> RentForm::save(QPointer<RentForm> self, bool pay) {
    if (!self || self->_busy) co_return;
    const RentalInput input = self->input();
    if (!self->validate(input)) co_return;
    // Set only after validation, so a rejected input leaves the form ready for another click,
    // while clicks during the write end at the first check.
    self->_busy = true;
    // An open rental passes _picked, the user's own choice, while a new one passes _days. A
    // missing item becomes a default RentItemModel for openRental().
    QCoro::Task<RecordWrite> write =
        self->_rent ? changeRental(*self->_rent, self->_item, self->_picked, input, pay, self->_opened)
                    : openRental(self->_item.value_or(RentItemModel{}), self->_days, input);
    const RecordWrite outcome = co_await std::move(write);
    if (!self) co_return;
    if (outcome.resultado == RecordWrite::Resultado::hecho) {
        // _busy stays set here, so later clicks on a saved form do nothing. A receiver may destroy
        // the form in response, hence the return without another use of self.
        emit self->closed();
        co_return;
    }
    self->_busy = false;
    // The form stays open with its input after any outcome but hecho, and the toast appears only
    // if the write reports rechazado().
    if (outcome.rechazado())
        Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                    self->_rent ? QStringLiteral("The rental was not changed.")
                                : QStringLiteral("The rental was not saved."));
}
