/*
 * Switches a list between a loading, an error, an empty and a content page. follow() ties the
 * stack to an observable value, and each change runs applyValue(), which picks the page from the
 * value's status. The show methods can also be called directly; each sets _state together with the
 * page, and applyValue() reads _state back to decide whether a reload may keep the content
 * visible.
 */
#include "pages/components/list_state.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/components/button.h"

namespace {

QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    // Labels take the whole width and centre their own text, so a long failure text wraps instead
    // of being cut; the rest keep their natural size in the middle.
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0,
                          qobject_cast<QLabel*>(widget) != nullptr ? Qt::Alignment() : Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return page;
}

QLabel* centredLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

ListState::ListState(QWidget* content, const QString& emptyText, QWidget* parent)
    : QStackedWidget(parent), _content(content) {
    auto* progress = new QProgressBar();
    progress->setObjectName(QStringLiteral("listStateProgress"));
    // An empty range makes the bar a busy indicator with no percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    _loadingPage = centred(this, {progress});

    _error = centredLabel(QString(), QStringLiteral("listStateError"));
    _retry = makeButton(retryText, ButtonVariant::outline, nullptr, QStringLiteral("listStateRetry"));
    connect(_retry, &QPushButton::clicked, this, [this] {
        // Without a followed value only the signal goes out, so whoever fills the list by hand can
        // reload on it.
        if (_value) _value->refresh();
        emit retryRequested();
    });
    _errorPage = centred(this, {_error, _retry});

    _empty = centredLabel(emptyText, QStringLiteral("listStateEmpty"));
    // The order matters: showLoading, showError and showEmpty pick their pages by the indexes 0, 1
    // and 2.
    addWidget(_loadingPage);
    addWidget(_errorPage);
    addWidget(centred(this, {_empty}));
    if (_content == nullptr) _content = new QWidget();
    addWidget(_content);
    showLoading();
}

void ListState::showLoading() {
    _state = State::loading;
    setCurrentIndex(0);
}

void ListState::showError(const QString& text) {
    _state = State::error;
    _error->setText(text);
    setCurrentIndex(1);
}

void ListState::showEmpty() {
    _state = State::empty;
    setCurrentIndex(2);
}

void ListState::showContent() {
    _state = State::content;
    setCurrentWidget(_content);
}

QString ListState::errorText() const {
    return _error->text();
}

QString ListState::emptyText() const {
    return _empty->text();
}

void ListState::setEmptyText(const QString& text) {
    _empty->setText(text);
}

void ListState::follow(ComputedBase& value, std::function<bool()> isEmpty, std::function<void()> fill) {
    // Otherwise the former value would go on switching the pages, and following the same value
    // twice would apply each change twice.
    if (_value) disconnect(_value, nullptr, this, nullptr);
    _value = &value;
    _isEmpty = std::move(isEmpty);
    _fill = std::move(fill);
    connect(&value, &ObservableBase::changed, this, &ListState::applyValue);
    // The signal tells only of later changes; a value already loaded has to be shown now.
    applyValue();
}

void ListState::applyValue() {
    if (!_value) return;
    switch (_value->status()) {
        case AsyncStatus::loading:
            // With _keepContent a reload leaves the rows on screen, but one started from the error
            // or empty page still shows the progress bar.
            if (!(_keepContent && _state == State::content)) showLoading();
            return;
        case AsyncStatus::error:
            showError(QStringLiteral("Error: ") + _value->error());
            return;
        case AsyncStatus::data:
            break;
    }
    // Without an isEmpty test the content page is shown even for no rows.
    if (_isEmpty && _isEmpty()) {
        showEmpty();
        return;
    }
    // Filled before it is shown, so old rows don't flash up; an empty list skips this and leaves
    // the hidden content as it was.
    if (_fill) _fill();
    showContent();
}
