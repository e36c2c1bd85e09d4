/*
 * Draws two cards, the items to rent and the rentals, from the controller's rentItems and rents,
 * and redraws a card when its value emits changed. The lists and the rental form are pages of one
 * stack, and _form lets only one form be open at a time. An item's row opens the form directly,
 * while an open rental's row first reads its item in a coroutine; the item names in the rentals'
 * rows also arrive that way, after the rows are drawn. Adding or editing an item goes through the
 * router to another page, which finds the item to edit in the controller's selectedRentItem.
 */
#include "pages/rent/rent_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include "controller/rent_controller.h"
#include "controller/rent_operations.h"
#include "model/rent_rules.h"
#include "pages/components/card.h"
#include "pages/components/icons.h"
#include "pages/components/media_query.h"
#include "pages/components/tone.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/rent/rent_form.h"
#include "routes/app_router.h"
#include "utils/constant.h"
#include "utils/logger.h"

namespace {

// The amount goes to the formatter as a double, which holds whole numbers exactly up to 2^53.
QString money(int64_t amount) {
    return currency().format(static_cast<double>(amount));
}

// Works on a copy of the label's own font, so the bold that RentListRow gives its title is kept.
void struckThrough(QLabel* label, bool struck) {
    QFont f = label->font();
    f.setStrikeOut(struck);
    label->setFont(f);
}

// Deleting a layout item does not delete its widget, so both are deleted. The rows go at once, and
// the QPointers that showItemName holds to them turn null.
void clearRows(QVBoxLayout* rows) {
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Loading, the failure's text or the rows, inside one card.
QStackedWidget* cardBody(QVBoxLayout*& rows, const QString& name) {
    auto* stack = new QStackedWidget;
    // The name is also a key: the render methods find the stack by it, and showState finds the
    // message label by it plus "Error", as in "itemsListError".
    stack->setObjectName(name);
    auto* busy = new QProgressBar;
    // An empty range makes the bar a busy indicator with no percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(120);
    auto* loading = new QWidget;
    auto* loadingLayout = new QHBoxLayout(loading);
    loadingLayout->addWidget(busy, 0, Qt::AlignCenter);
    // The order of the three addWidget calls matters, because showState picks the pages by index:
    // 0 loading, 1 failure, 2 rows.
    stack->addWidget(loading);
    auto* error = new QLabel;
    error->setObjectName(name + QStringLiteral("Error"));
    error->setWordWrap(true);
    error->setAlignment(Qt::AlignCenter);
    stack->addWidget(error);
    auto* list = new QWidget;
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(list);
    return stack;
}

// Shows the state of `value` in the card body; true when its rows are to be drawn.
bool showState(QStackedWidget* stack, const ComputedBase& value, const QString& failure) {
    // A failure is tested first, so it replaces rows that were already drawn.
    if (value.hasError()) {
        stack->findChild<QLabel*>(stack->objectName() + QStringLiteral("Error"))->setText(failure);
        stack->setCurrentIndex(1);
        return false;
    }
    // "drawn" is unset, and so false, until the first rows are due. Later reads skip the loading
    // page and leave the old rows in view, so a refresh does not make the card flicker.
    if (value.isLoading() && !stack->property("drawn").toBool()) {
        stack->setCurrentIndex(0);
        return false;
    }
    stack->setProperty("drawn", true);
    stack->setCurrentIndex(2);
    return true;
}

}  // namespace

RentListRow::RentListRow(const QString& title, QWidget* parent) : QFrame(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    auto* texts = new QVBoxLayout;
    _title = new QLabel(title);
    _title->setObjectName(QStringLiteral("rowTitle"));
    QFont f = _title->font();
    f.setBold(true);
    _title->setFont(f);
    _subtitle = new QLabel;
    _subtitle->setObjectName(QStringLiteral("rowSubtitle"));
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    // The texts take all the spare width, which pushes the mark to the right edge.
    layout->addLayout(texts, 1);
    _mark = new QLabel;
    _mark->setObjectName(QStringLiteral("rowMark"));
    layout->addWidget(_mark);
}

void RentListRow::setLeading(QWidget* widget) {
    // The cast holds because the constructor installs a QHBoxLayout. Index 0 puts the widget
    // before the texts.
    static_cast<QHBoxLayout*>(layout())->insertWidget(0, widget);
}

// Releasing outside the row cancels the click, as on a button. The base class is called after the
// emit, so a handler of `activated` must not delete the row on the spot.
void RentListRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit activated();
    QFrame::mouseReleaseEvent(event);
}

Rent::Rent(QWidget* parent) : AppScaffold(QStringLiteral("Rent"), parent) {
    setObjectName(QStringLiteral("Rent"));
    setDrawer([] { return new NavDrawer; });

    QPushButton* refresh =
        addTitleButton(QStringLiteral("Refrescar"), ButtonVariant::ghost, QStringLiteral("refresh"));
    connect(refresh, &QPushButton::clicked, this, [] {
        rentController().rentItems.refresh();
        rentController().rents.refresh();
    });
    QPushButton* more = addTitleButton(QString(), ButtonVariant::ghost, QStringLiteral("more-vertical"));
    more->setToolTip(QStringLiteral("Más opciones"));
    more->setProperty("moreMenu", true);  // the ⋮ says it opens a menu: no arrow beside it
    auto* menu = new QMenu(more);
    QAction* syncAction = menu->addAction(QStringLiteral("Sync"));
    setIcon(syncAction, QStringLiteral("sync"));
    syncAction->setObjectName(QStringLiteral("sync"));
    syncAction->setData(QStringLiteral("sync"));
    connect(syncAction, &QAction::triggered, this, [this] { sync(); });
    more->setMenu(menu);

    _stack = new QStackedWidget;
    _lists = new QWidget;
    auto* listsLayout = new QVBoxLayout(_lists);
    auto* cardsHolder = new QWidget;
    _cards = new QBoxLayout(QBoxLayout::LeftToRight, cardsHolder);
    _cards->setSpacing(10);
    _itemsCard = new Card(QStringLiteral("Ready to Rent"), QStringLiteral("Available item to rent"));
    _itemsCard->setObjectName(QStringLiteral("itemsCard"));
    // cardBody also fills in _itemRows, which renderItems writes to, so both cards must be built
    // before the first drawing further down.
    _itemsCard->addContent(cardBody(_itemRows, QStringLiteral("itemsList")));
    _rentsCard =
        new Card(QStringLiteral("Rental Periode"), QStringLiteral("List customer who rent our item"));
    _rentsCard->setObjectName(QStringLiteral("rentsCard"));
    _rentsCard->addContent(cardBody(_rentRows, QStringLiteral("rentsList")));
    // Aligned to the top, each card keeps its own height and the shorter one is not stretched to
    // match the other.
    _cards->addWidget(_itemsCard, 1, Qt::AlignTop);
    _cards->addWidget(_rentsCard, 1, Qt::AlignTop);
    listsLayout->addWidget(cardsHolder);
    listsLayout->addStretch();

    auto* addRow = new QHBoxLayout;
    addRow->addStretch();
    QPushButton* add = makeButton(QStringLiteral("+"), ButtonVariant::primary, _lists, QStringLiteral("add"));
    add->setToolTip(QStringLiteral("Add"));
    // A new item: the form edits nothing while no item is selected.
    connect(add, &QPushButton::clicked, this, [this] {
        if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/rent/form"));
    });
    addRow->addWidget(add);
    listsLayout->addLayout(addRow);

    _stack->addWidget(_lists);
    setBody(_stack);

    connect(&rentController().rentItems, &ObservableBase::changed, this, &Rent::renderItems);
    connect(&rentController().rents, &ObservableBase::changed, this, &Rent::renderRents);
    // Both lists are drawn once by hand, since the connections above only report later changes.
    // Values the controller already holds therefore show before the refresh that follows.
    renderItems();
    renderRents();
    // The controller lives for the whole process: what was written since it last ran shows at once.
    QTimer::singleShot(0, this, [] {
        rentController().rentItems.refresh();
        rentController().rents.refresh();
    });
}

RentForm* Rent::openForm() const {
    return _form;
}

QCoro::Task<void> Rent::sync() {
    QCoro::Task<void> synced = syncRentals();
    co_await std::move(synced);
}

// An item "Baju" due on 5 March 2024 at 10:00, seen on 8 March at 09:00, is 71 hours past due and
// gives "Baju - Expired on 2 days - 5/3/2024". The date is the local one, without leading zeros.
QString Rent::openRentalSubtitle(const QString& itemName, const RentModel& rent, const QDateTime& now) {
    const QDate due = rent.rentDate.toLocalTime().date();
    return itemName + QStringLiteral(" - Expired on ") +
           QString::number(rent_rules::dayCount(rent.rentDate, now)) + QStringLiteral(" days - ") +
           QStringLiteral("%1/%2/%3").arg(due.day()).arg(due.month()).arg(due.year());
}

void Rent::resizeEvent(QResizeEvent* event) {
    AppScaffold::resizeEvent(event);
    _cards->setDirection(MediaQueryValues::isMobile(this) ? QBoxLayout::TopToBottom
                                                          : QBoxLayout::LeftToRight);
}

void Rent::renderItems() {
    auto& items = rentController().rentItems;
    auto* stack = _itemsCard->findChild<QStackedWidget*>(QStringLiteral("itemsList"));
    if (!showState(stack, items, kListFailure + QStringLiteral(" ") + items.error())) return;
    // showState also returns true during a reload, when there may be no value yet; the rows
    // already drawn are then left alone.
    if (!items.value()) return;
    clearRows(_itemRows);
    for (const RentItemModel& item : *items.value()) {
        auto* row = new RentListRow(item.name);
        row->setObjectName(QStringLiteral("rentItemRow"));
        row->subtitleLabel()->setText(money(item.rentOneMonth) + QStringLiteral("/Month\n") +
                                      money(item.rentOneWeek) + QStringLiteral("/Week\n") +
                                      money(item.rentThreeDay) + QStringLiteral("/3 Days"));
        row->markLabel()->setText(QStringLiteral("›"));
        auto* edit = new QToolButton;
        edit->setObjectName(QStringLiteral("editItem"));
        setIcon(edit, QStringLiteral("edit"));
        edit->setText(QStringLiteral("✎"));
        edit->setToolTip(QStringLiteral("Edit"));
        // The item is captured by copy, because the list it comes from can be replaced while the
        // row still stands.
        connect(edit, &QToolButton::clicked, this, [this, item] {
            // The selection must be set before the push: the form's page reads it in its
            // constructor and not again.
            rentController().selectedRentItem.set(item);
            if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/rent/form"));
        });
        row->setLeading(edit);
        connect(row, &RentListRow::activated, this, [this, item] { openRentForm(item, std::nullopt); });
        _itemRows->addWidget(row);
    }
}

void Rent::renderRents() {
    auto& rents = rentController().rents;
    auto* stack = _rentsCard->findChild<QStackedWidget*>(QStringLiteral("rentsList"));
    if (!showState(stack, rents, kListFailure)) return;
    if (!rents.value()) return;
    clearRows(_rentRows);
    // Taken once, so every row's day count and expiry mark are measured against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const RentModel& rent : *rents.value()) {
        auto* row = new RentListRow(rent.name);
        row->setObjectName(QStringLiteral("rentRow"));
        struckThrough(row->titleLabel(), rent.paid);
        struckThrough(row->subtitleLabel(), rent.paid);
        // A paid rental gets no mark and no click handler, so its row cannot be opened; its
        // subtitle stays empty until showItemName fills it.
        if (!rent.paid) {
            // Starts with an empty item name, so the due date is readable while the name is being
            // fetched.
            row->subtitleLabel()->setText(openRentalSubtitle(QString(), rent, now));
            const bool expired = rent_rules::isExpired(rent.rentDate, now);
            const QString icono = expired ? QStringLiteral("close") : QStringLiteral("check-circle");
            // The icon's side follows the label's font: a font height of 16 gives a 20 pixel icon.
            const int lado = row->markLabel()->fontMetrics().height() + 4;
            row->markLabel()->setPixmap(
                appIcon(icono, toneColor(expired ? Tone::error : Tone::success)).pixmap(lado, lado));
            row->markLabel()->setProperty(kIconNameProperty, icono);
            row->markLabel()->setProperty("expired", expired);
            connect(row, &RentListRow::activated, this,
                    [this, rent] { openRental(QPointer<Rent>(this), rent); });
        }
        // One read per row, not awaited, so a slow one holds up neither the drawing nor the other
        // rows. The QPointer matters because a redraw may delete the row first.
        showItemName(QPointer<RentListRow>(row), rent);
        _rentRows->addWidget(row);
    }
}

// `rent` is taken by value so that it lives in the coroutine's frame, whatever happens to the list
// meanwhile. A failed read and a deleted item end alike, with an empty name.
QCoro::Task<void> Rent::showItemName(QPointer<RentListRow> row, RentModel rent) {
    std::optional<RentItemModel> item;
    try {
        item = co_await RentController::item(rent.item);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el artículo del alquiler"), errorText(e));
    }
    if (!row) co_return;
    const QString name = item ? item->name : QString();
    // The whole subtitle is written again, with a fresh time, in place of the nameless one from
    // renderRents.
    row->subtitleLabel()->setText(rent.paid ? name
                                            : openRentalSubtitle(name, rent, QDateTime::currentDateTime()));
}

QCoro::Task<void> Rent::openRental(QPointer<Rent> self, RentModel rent) {
    // With a form already open the click is dropped before anything is read.
    if (!self || self->_form) co_return;
    std::optional<RentItemModel> item;
    try {
        item = co_await RentController::item(rent.item);
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el artículo del alquiler"), errorText(e));
    }
    // An item deleted since the rental began: the rental opens without it and can still be settled.
    if (self) self->openRentForm(item, rent);
}

void Rent::openRentForm(std::optional<RentItemModel> item, std::optional<RentModel> rent) {
    // Tested again although openRental did so: two rows clicked in quick succession can both pass
    // the first test while their reads are pending. The read that ends first gets its form and the
    // other is dropped.
    if (_form) return;
    _form = new RentForm(std::move(item), std::move(rent));
    connect(_form, &RentForm::closed, this, &Rent::closeRentForm);
    _stack->addWidget(_form);
    _stack->setCurrentWidget(_form);
}

void Rent::closeRentForm() {
    if (!_form) return;
    _stack->setCurrentWidget(_lists);
    // removeWidget only takes the form out of the stack; it does not delete it.
    _stack->removeWidget(_form);
    // Deleted later because this slot runs inside the form's own `closed` signal, and deleting the
    // sender there would pull it from under its running code.
    _form->deleteLater();
    // Cleared now, without waiting for the deletion, so another form can be opened straight away.
    _form = nullptr;
}
