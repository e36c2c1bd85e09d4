/*
 * Shows the request notes as a grid of cards and lets one of them be edited on top of it. The
 * requests list of requestController() is the source: followList() calls render(), which rebuilds
 * the cards from its current value. "See Detail" on a card leads to open(), which puts a
 * RequestForm on the stack above the list page; its closed signal takes it off again.
 */
#include "pages/request/request_page.h"

#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/request_controller.h"
#include "pages/components/list_state.h"
#include "pages/nav_drawer/nav_drawer.h"
#include "pages/request/request_card.h"
#include "pages/request/request_form.h"
#include "routes/app_router.h"

namespace {
constexpr int kColumns = 3;
}

Request::Request(QWidget* parent) : AppScaffold(QStringLiteral("Request Note"), parent) {
    setObjectName(QStringLiteral("Request"));
    setDrawer([] { return new NavDrawer; });

    _stack = new QStackedWidget;
    _stack->setObjectName(QStringLiteral("requestStack"));
    auto* listPage = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage);
    _cards = new QWidget;
    _grid = new QGridLayout(_cards);
    _grid->setSpacing(10);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->addWidget(_cards);
    holderLayout->addStretch();
    scroll->setWidget(holder);
    _state = new ListState(scroll, QStringLiteral("There is no Data"));
    connect(_state, &ListState::retryRequested, this, [] { requestController().requests.refresh(); });
    listLayout->addWidget(_state, 1);
    auto* addRow = new QHBoxLayout;
    addRow->addStretch();
    QPushButton* add =
        makeButton(QStringLiteral("+"), ButtonVariant::primary, listPage, QStringLiteral("add"));
    add->setToolTip(QStringLiteral("Add"));
    connect(add, &QPushButton::clicked, this, [this] {
        if (AppRouter* router = AppRouter::of(this)) router->push(QStringLiteral("/request/form"));
    });
    addRow->addWidget(add);
    listLayout->addLayout(addRow);
    // Must stay the first page: the closed handler in open() returns to index 0.
    _stack->addWidget(listPage);
    setBody(_stack);

    _state->followList<std::vector<RequestModel>>(requestController().requests,
                                                  [this](const std::vector<RequestModel>&) { render(); });
    QTimer::singleShot(0, this, [] { requestController().requests.refresh(); });
}

// Taking an item off the grid does not delete its widget, so card and item are both deleted.
// Without a value the grid is left empty.
void Request::render() {
    while (QLayoutItem* item = _grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& notes = requestController().requests.value();
    if (!notes) return;
    int i = 0;
    for (const RequestModel& note : *notes) {
        auto* card = new RequestCard(note);
        connect(card, &RequestCard::openRequested, this, &Request::open);
        // Row by row: with 3 columns, note 4 (counted from 0) goes to row 1, column 1.
        _grid->addWidget(card, i / kColumns, i % kColumns);
        ++i;
    }
}

// The form takes its own copy of the request, so it does not depend on the card, which render()
// may delete. While a form is open, further calls do nothing.
void Request::open(const RequestModel& request) {
    if (_form) return;
    _form = new RequestForm(request);
    _form->setOverList(true);
    connect(_form, &RequestForm::closed, this, [this] {
        if (!_form) return;
        _stack->setCurrentIndex(0);
        _stack->removeWidget(_form);
        // Deferred because this runs inside the form's own signal; _form is cleared at once so
        // that the next card can open.
        _form->deleteLater();
        _form = nullptr;
    });
    _stack->addWidget(_form);
    _stack->setCurrentWidget(_form);
}
