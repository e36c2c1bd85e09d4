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
#include <variant>

#include "controller/metodo_pago_controller.h"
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
#include "service/database.h"
#include "utils/date_utils.h"
#include "utils/id_generator.h"
#include "utils/logger.h"
#include "utils/whole_amount.h"

namespace {

constexpr qint64 kThreeDays = 259200;
const QString kDept = QStringLiteral("dept");

QLineEdit* lineEdit(const QString& name, const QString& placeholder, const QString& value) {
    auto* edit = new QLineEdit(value);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

QString dayText(const QDateTime& when) {
    return dateWithoutTime().format(when);
}

}  // namespace

QList<std::pair<QString, QString>> DuePaymentForm::states() {
    return {{kDept, QStringLiteral("Dept")}, {QStringLiteral("paid"), QStringLiteral("Paid")}};
}

DuePaymentForm::DuePaymentForm(QWidget* parent)
    : QWidget(parent), _edited(duePaymentController().metodoPagoSeleccionado.value()) {
    const QDateTime opened = QDateTime::currentDateTime();
    _itemCantidad = _edited ? _edited->itemCantidad : 0;
    _estado = _edited ? _edited->estado : kDept;
    _fechaIngreso = _edited ? _edited->fechaIngreso : opened;
    _fechaVencimiento = _edited ? _edited->fechaVencimiento : opened.addSecs(kThreeDays);

    auto* layout = new QVBoxLayout(this);

    _online = new OnlineDot;
    QPushButton* cerrar =
        makeButton(QStringLiteral("Close"), ButtonVariant::ghost, nullptr, QStringLiteral("close"));
    connect(cerrar, &QPushButton::clicked, this, [this] {
        duePaymentController().metodoPagoSeleccionado.set(std::nullopt);
        leave();
    });
    layout->addLayout(onlineRow(_online, cerrar));

    const MetodoPagoModel m = _edited.value_or(MetodoPagoModel{});
    layout->addWidget(new QLabel(QStringLiteral("Nama PT")));
    _nombre = lineEdit(QStringLiteral("nombre"), QStringLiteral("ex. PT Sinar Jaya Abadi"), m.nombre);
    layout->addWidget(_nombre);
    _nombreError = fieldErrorLabel(QStringLiteral("nombreError"));
    layout->addWidget(_nombreError);

    layout->addWidget(new QLabel(QStringLiteral("No Faktur (Jika Ada)")));
    _factura =
        lineEdit(QStringLiteral("factura"), QStringLiteral("ex. KLI12960"), m.factura.value_or(QString()));
    layout->addWidget(_factura);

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
    if (_edited) _cantidadSelect->setValue(QString::number(_edited->itemCantidad));
    connect(_cantidadSelect, &Select::valueChanged, this, [this](const QString& v) {
        if (!v.isEmpty()) _itemCantidad = v.toLongLong();
    });
    itemRow->addWidget(_cantidadSelect, 1, 1);
    itemRow->setColumnStretch(0, 1);
    layout->addLayout(itemRow);

    auto* row = new QGridLayout;
    row->addWidget(new QLabel(QStringLiteral("Total Tagihan")), 0, 0);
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
        if (!v.isEmpty()) _estado = v;
    });
    row->addWidget(_estadoSelect, 1, 1);

    row->addWidget(captionLabel(QStringLiteral("Barang Masuk")), 0, 2);
    _ingresoButton =
        makeButton(dayText(_fechaIngreso), ButtonVariant::outline, nullptr, QStringLiteral("fechaIngreso"));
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

    layout->addWidget(new QLabel(QStringLiteral("Note")));
    _nota = new QPlainTextEdit(m.nota.value_or(QString()));
    _nota->setObjectName(QStringLiteral("nota"));
    _nota->setPlaceholderText(QStringLiteral("ex. status titip barang"));
    _nota->setFixedHeight(QFontMetrics(_nota->font()).lineSpacing() * 3 + 16);
    layout->addWidget(_nota);

    _saveError = fieldErrorLabel(QStringLiteral("saveError"));
    layout->addWidget(_saveError);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (_edited) {
        _delete = makeButton(QStringLiteral("Delete"), ButtonVariant::destructive, nullptr,
                             QStringLiteral("delete"));
        connect(_delete, &QPushButton::clicked, this, [this] { remove(QPointer<DuePaymentForm>(this)); });
        buttons->addWidget(_delete);
    }
    _save =
        makeButton(QStringLiteral("Save changes"), ButtonVariant::primary, nullptr, QStringLiteral("save"));
    connect(_save, &QPushButton::clicked, this, [this] { save(QPointer<DuePaymentForm>(this)); });
    buttons->addWidget(_save);
    layout->addLayout(buttons);
    layout->addStretch();
}

void DuePaymentForm::leave() {
    AppRouter::back(this);
}

QCoro::Task<void> DuePaymentForm::pickDay(QPointer<DuePaymentForm> self, bool vencimiento) {
    const QDate shown = (vencimiento ? self->_fechaVencimiento : self->_fechaIngreso).toLocalTime().date();
    QCoro::Task<std::optional<DayRange>> asked =
        DateRangeDialog::ask(self, DayRange{shown, shown}, DatePickMode::single);
    const std::optional<DayRange> picked = co_await std::move(asked);
    if (!self || !picked) co_return;
    const QDateTime day = picked->first.startOfDay();
    if (vencimiento) {
        self->_fechaVencimiento = day;
        self->_vencimientoButton->setText(dayText(day));
    } else {
        self->_fechaIngreso = day;
        self->_ingresoButton->setText(dayText(day));
    }
}

bool DuePaymentForm::validate() {
    bool ok = showFieldError(_nombreError, _nombre->text().isEmpty()
                                               ? std::optional(QStringLiteral("Name is required"))
                                               : std::nullopt);
    ok &= showFieldError(_itemNombreError, _itemNombre->text().isEmpty()
                                               ? std::optional(QStringLiteral("Nama Barang is required"))
                                               : std::nullopt);
    const auto amount = readWholeAmount(_cantidad->text());
    std::optional<QString> amountProblem;
    if (const auto* problem = std::get_if<AmountProblem>(&amount))
        amountProblem = wholeAmountMessage(QStringLiteral("Total Tagihan"), *problem);
    ok &= showFieldError(_cantidadError, amountProblem);
    return ok;
}

MetodoPagoModel DuePaymentForm::fromForm() const {
    MetodoPagoModel m;
    m.nombre = _nombre->text().replace(u',', u' ');
    m.factura = _factura->text();
    m.itemNombre = _itemNombre->text();
    m.itemCantidad = _itemCantidad;
    m.cantidad = std::get<int64_t>(readWholeAmount(_cantidad->text()));
    m.estado = _estado;
    m.nota = _nota->toPlainText();
    m.fechaIngreso = _fechaIngreso;
    m.fechaVencimiento = _fechaVencimiento;
    if (_edited) {
        m.id = _edited->id;
        m.fechaCreacion = _edited->fechaCreacion;
        // An edit of a record never sent keeps it unsent.
        m.esSincronizado = _edited->esSincronizado;
    } else {
        m.id = nextClockId();
        m.fechaCreacion = QDateTime::currentDateTime();
    }
    return m;
}

QCoro::Task<void> DuePaymentForm::save(QPointer<DuePaymentForm> self) {
    if (!self || self->_busy || !self->validate()) co_return;
    const MetodoPagoModel payment = self->fromForm();
    const bool isNew = !self->_edited;
    self->_busy = true;
    showFieldError(self->_saveError, std::nullopt);
    std::optional<QString> failure;
    try {
        if (isNew)
            co_await Database().addDuePayment(payment);
        else
            co_await Database().updateDuePayment(payment);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo guardar el pago pendiente"), errorText(e));
        failure = errorText(e);
    }
    if (!failure) {
        MetodoPagoController& c = duePaymentController();
        c.metodoPagoSeleccionado.set(std::nullopt);
        c.metodosPago.refresh();
    }
    if (!self) co_return;
    self->_busy = false;
    if (failure) {
        showFieldError(self->_saveError, QStringLiteral("The due payment was not saved: ") + *failure);
        co_return;
    }
    self->leave();
}

QCoro::Task<void> DuePaymentForm::remove(QPointer<DuePaymentForm> self) {
    if (!self || self->_busy || !self->_edited) co_return;
    const MetodoPagoModel payment = *self->_edited;
    self->_busy = true;
    QCoro::Task<bool> asked = Dialog::confirm(
        self, QStringLiteral("Delete this due payment?"),
        QStringLiteral("The due payment of \"%1\" will be removed for good.").arg(payment.nombre),
        QStringLiteral("Cancel"), QStringLiteral("Delete"));
    const bool confirmed = co_await std::move(asked);
    if (!self) co_return;
    if (!confirmed) {
        self->_busy = false;
        co_return;
    }
    showFieldError(self->_saveError, std::nullopt);
    std::optional<QString> failure;
    try {
        co_await Database().deleteDuePayment(payment.id);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudo eliminar el pago pendiente"), errorText(e));
        failure = errorText(e);
    }
    MetodoPagoController& c = duePaymentController();
    if (!failure) {
        // The deleted record is no longer the one a new form opens on.
        c.metodoPagoSeleccionado.set(std::nullopt);
        c.metodosPago.refresh();
    }
    if (!self) co_return;
    self->_busy = false;
    if (failure) {
        showFieldError(self->_saveError, QStringLiteral("The due payment was not deleted: ") + *failure);
        co_return;
    }
    SnackBar::show(self->window(), Tone::info, QStringLiteral("Please refresh data to see changes"),
                   SnackBarOptions().action(QStringLiteral("Refresh"),
                                            [] { duePaymentController().metodosPago.refresh(); }));
    self->leave();
}
