/*
 * Builds the form a section at a time, keeps it in step with the shared users list, sales and date
 * range, and turns its fields into one slip to store. A choice of user or date range goes out to
 * the salary controller, and the render methods redraw from the observables when these report a
 * change. Earnings and deductions are two lists of the same row type and share the code that adds,
 * removes, numbers and reads rows. The first attempt to save turns on full validation, which from
 * then on runs again as the checked fields change.
 */
#include "pages/salaries/salaries_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/salary_controller.h"
#include "controller/salary_operations.h"
#include "controller/usuario_controller.h"
#include "model/salary_rules.h"
#include "pages/components/button.h"
#include "pages/components/date_range_dialog.h"
#include "pages/components/field_error.h"
#include "pages/components/select.h"
#include "pages/components/toast.h"
#include "pages/components/whole_amount_field.h"
#include "routes/app_router.h"
#include "service/fiscal/estado_documento.h"
#include "utils/constant.h"
#include "utils/date_utils.h"

namespace {

// Starts from the label's own font, so only weight and size differ: a 10 pt default gives a 12 pt
// heading.
QLabel* heading(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    return l;
}

// Row fields pass an empty name, because renameRows() names them once their position is known.
QLineEdit* edit(const QString& name, const QString& placeholder) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(placeholder);
    return e;
}

}  // namespace

SalariesForm::SalariesForm(QWidget* parent) : AppScaffold(QStringLiteral("Form"), parent) {
    setObjectName(QStringLiteral("SalariesForm"));
    // The employee of an earlier opening must not lend his sales to this one, and the figures are
    // read again: sales stored since the last opening count.
    salaryController().selectedUser.set(std::nullopt);
    salaryController().userSales.refresh();

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);

    // The calls run in the order the sections appear on screen. buildInformation() must also come
    // before buildTotal(), which connects to the _periode field created here.
    buildInformation(layout);
    buildSalesRow(layout, body);
    buildDetail(layout, body);
    buildTotal(layout, body);
    buildNotes(layout);
    buildButtons(layout, body);
    layout->addStretch();
    setBody(body, true);

    // Needs _earningsLayout, so it can only follow buildDetail().
    addRow(_earnings, _earningsLayout, "earning");
    connect(&usuarioController().usuarios, &ObservableBase::changed, this, &SalariesForm::renderUsers);
    connect(&salaryController().userSales, &ObservableBase::changed, this, &SalariesForm::renderSales);
    connect(&salaryController().dateRange, &ObservableBase::changed, this, &SalariesForm::showRange);
    // The connections above report later changes only, so these three calls draw what the
    // observables already hold.
    renderUsers();
    renderSales();
    showRange();
    // Asked for last, when renderUsers() is already connected and will receive the result.
    usuarioController().usuarios.refresh();
}

void SalariesForm::buildInformation(QVBoxLayout* layout) {
    layout->addWidget(heading(QStringLiteral("Information")));

    auto* info = new QHBoxLayout;
    auto* userColumn = new QVBoxLayout;
    userColumn->addWidget(new QLabel(QStringLiteral("User")));
    _user = new Select({}, QStringLiteral("User"));
    _user->setObjectName(QStringLiteral("user"));
    // Hidden until renderUsers() has at least one user to offer; _userPending stands in its place
    // until then.
    _user->hide();
    _userPending = new QLabel(QStringLiteral("…"));
    _userPending->setObjectName(QStringLiteral("userPending"));
    userColumn->addWidget(_user);
    userColumn->addWidget(_userPending);
    userColumn->addWidget(_userError = fieldErrorLabel(QStringLiteral("userError")));
    userColumn->addStretch();
    info->addLayout(userColumn, 1);
    connect(_user, &Select::valueChanged, this, [this](const QString& value) {
        // Cleared first, so a value that matches no user leaves the form without an employee
        // instead of keeping the previous one. Options carry the id as text, so user 7 is found by
        // the value "7".
        _employee.reset();
        std::optional<UsuarioModel> chosen;
        if (const auto& users = usuarioController().usuarios.value())
            for (const UsuarioModel& u : *users)
                if (QString::number(u.id) == value) chosen = u;
        if (chosen) _employee = chosen->id;
        // Also passes on an empty choice, which clears the controller's selection along with
        // _employee.
        salaryController().selectedUser.set(chosen);
        if (_validated) validate();
    });

    auto* statusColumn = new QVBoxLayout;
    statusColumn->addWidget(new QLabel(QStringLiteral("Status")));
    _status = new Select({{"Draf", "Draf"}, {"Paid", "Paid"}}, QStringLiteral("Status"));
    _status->setObjectName(QStringLiteral("status"));
    statusColumn->addWidget(_status);
    statusColumn->addWidget(_statusError = fieldErrorLabel(QStringLiteral("statusError")));
    statusColumn->addStretch();
    info->addLayout(statusColumn, 1);
    connect(_status, &Select::valueChanged, this, [this] {
        if (_validated) validate();
    });

    auto* periodeColumn = new QVBoxLayout;
    periodeColumn->addWidget(new QLabel(QStringLiteral("Periode")));
    periodeColumn->addWidget(_periode = edit(QStringLiteral("periode"), QStringLiteral("Ex: Mei 2024")));
    periodeColumn->addWidget(_periodeError = fieldErrorLabel(QStringLiteral("periodeError")));
    periodeColumn->addStretch();
    info->addLayout(periodeColumn, 1);
    layout->addLayout(info);
}

void SalariesForm::buildSalesRow(QVBoxLayout* layout, QWidget* body) {
    auto* salesRow = new QHBoxLayout;
    // Created without a text: showRange() writes the label once the controller holds a range.
    _range = makeButton(QString(), ButtonVariant::outline, body, QStringLiteral("filter"));
    // The coroutine can outlive the form, so it gets a guarded pointer instead of this.
    connect(_range, &QPushButton::clicked, this, [this] { pickRange(QPointer<SalariesForm>(this)); });
    salesRow->addWidget(_range);
    _sales = new QLabel;
    _sales->setObjectName(QStringLiteral("salesLine"));
    salesRow->addWidget(_sales, 1);
    layout->addLayout(salesRow);
}

void SalariesForm::buildDetail(QVBoxLayout* layout, QWidget* body) {
    layout->addWidget(heading(QStringLiteral("Detail Salary")));
    // Rows get a layout of their own, so a row added later still lands above the button that adds
    // it.
    _earningsLayout = new QVBoxLayout;
    layout->addLayout(_earningsLayout);
    QPushButton* addEarning = makeButton(QStringLiteral("Agregar"), ButtonVariant::secondary, body);
    connect(addEarning, &QPushButton::clicked, this,
            [this] { addRow(_earnings, _earningsLayout, "earning"); });
    layout->addWidget(addEarning, 0, Qt::AlignLeft);

    layout->addWidget(heading(QStringLiteral("Deductions")));
    _deductionsLayout = new QVBoxLayout;
    layout->addLayout(_deductionsLayout);
    QPushButton* addDeduction =
        makeButton(QStringLiteral("Agregar decuccion"), ButtonVariant::secondary, body);
    connect(addDeduction, &QPushButton::clicked, this,
            [this] { addRow(_deductions, _deductionsLayout, "deduction"); });
    layout->addWidget(addDeduction, 0, Qt::AlignLeft);
}

void SalariesForm::buildTotal(QVBoxLayout* layout, QWidget* body) {
    layout->addWidget(new QLabel(QStringLiteral("Total")));
    layout->addWidget(_total = edit(QStringLiteral("total"), QStringLiteral("ex: 10000")));
    layout->addWidget(_totalError = fieldErrorLabel(QStringLiteral("totalError")));
    watchWholeAmount(_total, _totalError);
    connect(_total, &QLineEdit::textChanged, this, [this] {
        if (_validated) validate();
    });
    // The periode field is watched here although buildInformation() creates it, so that section
    // has to be built first.
    connect(_periode, &QLineEdit::textChanged, this, [this] {
        if (_validated) validate();
    });
    // The button shows the result in its own label. count() never writes to _total, which stays as
    // typed and is the value input() reads.
    _count =
        makeButton(QStringLiteral("Count Total: "), ButtonVariant::outline, body, QStringLiteral("count"));
    connect(_count, &QPushButton::clicked, this, &SalariesForm::count);
    layout->addWidget(_count, 0, Qt::AlignLeft);
}

void SalariesForm::buildNotes(QVBoxLayout* layout) {
    layout->addWidget(new QLabel(QStringLiteral("Management")));
    layout->addWidget(_management = edit(QStringLiteral("management"), QString()));
    layout->addWidget(new QLabel(QStringLiteral("Note")));
    _note = new QPlainTextEdit;
    _note->setObjectName(QStringLiteral("note"));
    // Room for three lines of text plus 16 pixels: with a line spacing of 17 the height is 17 * 3
    // + 16 = 67.
    _note->setFixedHeight(_note->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(_note);
}

void SalariesForm::buildButtons(QVBoxLayout* layout, QWidget* body) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* saveButton = makeButton(QStringLiteral("Save"), ButtonVariant::primary, body);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(QPointer<SalariesForm>(this)); });
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
}

// Appends an empty row to the list and to its layout. The remove button keeps the address of the
// list, so rows must be a member of the form, never a local vector.
void SalariesForm::addRow(std::vector<Row>& rows, QVBoxLayout* layout, const QString& prefix) {
    Row row;
    row.widget = new QWidget;
    // Kept on the widget so that renameRows() can tell which list's names to build.
    row.widget->setProperty("rowPrefix", prefix);
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    auto* descriptionColumn = new QVBoxLayout;
    descriptionColumn->addWidget(new QLabel(QStringLiteral("Description")));
    descriptionColumn->addWidget(row.description = edit(QString(), QStringLiteral("ex: Bonus")));
    descriptionColumn->addWidget(row.descriptionError = fieldErrorLabel(QString()));
    line->addLayout(descriptionColumn, 1);
    auto* amountColumn = new QVBoxLayout;
    amountColumn->addWidget(new QLabel(QStringLiteral("Amount")));
    amountColumn->addWidget(row.amount = edit(QString(), QStringLiteral("ex: Rp 10.000.000,-")));
    amountColumn->addWidget(row.amountError = fieldErrorLabel(QString()));
    watchWholeAmount(row.amount, row.amountError);
    line->addLayout(amountColumn, 1);
    QPushButton* remove = makeButton(QStringLiteral("✕"), ButtonVariant::outline, row.widget);
    remove->setObjectName(QStringLiteral("removeRow"));
    remove->setToolTip(QStringLiteral("Delete"));
    line->addWidget(remove, 0, Qt::AlignVCenter);
    // The row is remembered by its widget, not its index, because indexes shift when an earlier
    // row is removed.
    QWidget* widget = row.widget;
    std::vector<Row>* list = &rows;
    connect(remove, &QPushButton::clicked, this, [this, list, widget] { removeRow(*list, widget); });
    for (QLineEdit* e : {row.description, row.amount})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (_validated) validate();
        });
    layout->addWidget(row.widget);
    rows.push_back(row);
    renameRows();
}

// Finds the row by its widget; a widget that is not in the list removes nothing.
void SalariesForm::removeRow(std::vector<Row>& rows, QWidget* widget) {
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it->widget != widget) continue;
        // Erasing invalidates the iterator, hence the break below. The row leaves the list before
        // its widget goes, so no later validation or count reaches deleted fields.
        rows.erase(it);
        // The call comes from a click on a button inside this widget, so deletion has to wait
        // until that signal has been handled.
        widget->deleteLater();
        break;
    }
    // Closes the gap in the numbering: with the first of three earnings gone, "earningRow2" and
    // "earningRow3" become "earningRow1" and "earningRow2".
    renameRows();
}

// Fields named by their list and position ("earningDescription1"), as the lines are numbered.
void SalariesForm::renameRows() {
    for (auto* rows : {&_earnings, &_deductions}) {
        int n = 0;
        for (Row& row : *rows) {
            const QString prefix = row.widget->property("rowPrefix").toString() + QString();
            ++n;
            row.widget->setObjectName(QStringLiteral("%1Row%2").arg(prefix).arg(n));
            row.description->setObjectName(QStringLiteral("%1Description%2").arg(prefix).arg(n));
            row.amount->setObjectName(QStringLiteral("%1Amount%2").arg(prefix).arg(n));
            row.descriptionError->setObjectName(QStringLiteral("%1DescriptionError%2").arg(prefix).arg(n));
            row.amountError->setObjectName(QStringLiteral("%1AmountError%2").arg(prefix).arg(n));
        }
    }
}

// Gives one line per row, blank rows included, so that line i belongs to row i; validate() depends
// on this to place its errors. The ids are positions, counted afresh on each call, and do not
// identify a row after a removal.
std::vector<ItemSalary> SalariesForm::linesOf(const std::vector<Row>& rows) {
    std::vector<ItemSalary> out;
    int64_t id = 0;
    for (const Row& row : rows) {
        ItemSalary line;
        line.id = ++id;
        line.description = row.description->text();
        line.amount = row.amount->text();
        out.push_back(line);
    }
    return out;
}

std::vector<ItemSalary> SalariesForm::earnings() const {
    return linesOf(_earnings);
}

std::vector<ItemSalary> SalariesForm::deductions() const {
    return linesOf(_deductions);
}

void SalariesForm::renderUsers() {
    const auto& users = usuarioController().usuarios;
    // Without a list yet, the pending label keeps its dots; "No users" is for a list that arrived
    // empty.
    if (!users.value()) return;
    QList<SelectOption> options;
    for (const UsuarioModel& u : *users.value()) options.append({QString::number(u.id), u.nombre});
    _user->setOptions(options);
    const bool any = !options.isEmpty();
    _user->setVisible(any);
    _userPending->setVisible(!any);
    _userPending->setText(any ? QString() : QStringLiteral("No users"));
}

void SalariesForm::renderSales() {
    const auto& sales = salaryController().userSales;
    // An error is checked first, then loading, so figures from an earlier read are not shown as
    // current in either case.
    if (sales.hasError()) {
        _sales->setText(QStringLiteral("Error"));
        return;
    }
    if (sales.isLoading() || !sales.value()) {
        _sales->setText(QStringLiteral("…"));
        return;
    }
    // The bonus is worked out from the same base that is shown: at 1 %, a base of 200,000 gives
    // 2,000.
    const double base = salary_rules::salesBase(*sales.value(), almacenadoCuentaComoIngreso);
    _sales->setText(QStringLiteral("Hitungan ") + currency().format(base) + QStringLiteral(" >> Bonus : ") +
                    currency().format(salary_rules::salesBonus(base)));
}

// Needs both ends of the range; with fewer than two dates the button keeps its present text.
void SalariesForm::showRange() {
    const auto& range = salaryController().dateRange.items();
    if (range.size() < 2) return;
    _range->setText(QStringLiteral("Filter: ") + dateWithoutTime().format(range.front()) +
                    QStringLiteral(" - ") + dateWithoutTime().format(range.back()));
}

// Static, because the form may be destroyed while the dialog is open. After the wait it touches
// only the controller, and the label follows through showRange().
QCoro::Task<void> SalariesForm::pickRange(QPointer<SalariesForm> self) {
    const auto range = salaryController().dateRange.items();
    std::optional<DayRange> initial;
    if (range.size() >= 2) initial = DayRange{range.front().date(), range.back().date()};
    const std::optional<DayRange> picked = co_await DateRangeDialog::ask(self, initial);
    if (!picked) co_return;
    // Widens the picked days to whole days: 3 to 5 May becomes 3 May 00:00:00 to 5 May 23:59:59,
    // so the last day is included.
    salaryController().dateRange.replaceAll(
        {QDateTime(picked->first, QTime(0, 0)), QDateTime(picked->last, QTime(23, 59, 59))});
}

// The values are matched by position. Several neighbours are plain text, so the compiler may
// accept two of them swapped; keep the order of SalarySlipInput.
SalarySlipInput SalariesForm::input() const {
    return {_employee,    _status->value(), _periode->text(),     earnings(),
            deductions(), _total->text(),   _note->toPlainText(), _management->text()};
}

bool SalariesForm::validate() {
    // Set before any check, so even a failed first attempt makes later edits validate again.
    _validated = true;
    const SalarySlipErrors errors = salarySlipErrors(input());
    bool ok = showFieldError(_userError, errors.employee);
    // Uses &= and not &&, so every label is updated even after an earlier field has failed.
    ok &= showFieldError(_statusError, errors.status);
    ok &= showFieldError(_periodeError, errors.periode);
    ok &= showFieldError(_totalError, errors.total);
    // Indexes the errors by row, so salarySlipErrors() must return one entry for each line it was
    // given, in the same order.
    for (const auto& [rows, lines] :
         {std::pair{&_earnings, &errors.earnings}, {&_deductions, &errors.deductions}})
        for (size_t i = 0; i < rows->size(); ++i) {
            ok &= showFieldError((*rows)[i].descriptionError, (*lines)[i].description);
            ok &= showFieldError((*rows)[i].amountError, (*lines)[i].amount);
        }
    return ok;
}

// Checks the amounts alone and leaves _validated as it is, so counting does not bring up errors on
// the other fields. An empty amount passes the check; a bad one, or a sum that yields no value,
// shows "-".
void SalariesForm::count() {
    bool ok = true;
    for (auto* rows : {&_earnings, &_deductions})
        for (const Row& row : *rows) {
            const QString text = row.amount->text();
            ok &= showFieldError(row.amountError,
                                 text.isEmpty() ? std::nullopt : salary_rules::amountError(text));
        }
    const std::optional<int64_t> total =
        ok ? salary_rules::countTotal(earnings(), deductions()) : std::nullopt;
    _count->setText(QStringLiteral("Count Total: ") +
                    (total ? QString::number(*total) : QStringLiteral("-")));
}

QCoro::Task<void> SalariesForm::save(QPointer<SalariesForm> self) {
    // _busy stops a second click from storing the slip twice while the first write is running. It
    // is set only after validation passes, so an invalid form stays usable.
    if (!self || self->_busy || !self->validate()) co_return;
    self->_busy = true;
    QCoro::Task<RecordWrite> write = saveSalarySlip(self->input());
    const RecordWrite outcome = co_await std::move(write);
    // The form may have been closed during the write.
    if (!self) co_return;
    if (outcome.resultado == RecordWrite::Resultado::hecho) {
        // _busy stays set on success, so the form cannot save again while it is being left.
        AppRouter::back(self);
        co_return;
    }
    // Any other outcome unlocks the form with its fields intact for another try; only a rejected
    // write shows the message.
    self->_busy = false;
    if (outcome.rechazado())
        Toast::show(self, ToastKind::error, QStringLiteral("Error"),
                    QStringLiteral("The salary slip was not saved."));
}
