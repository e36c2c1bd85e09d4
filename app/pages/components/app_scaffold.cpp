/*
 * Stacks a title bar over one replaceable body in a vertical layout and manages a drawer that
 * opens as a side sheet. The bar's own buttons either emit backRequested or call openDrawer(),
 * which asks the stored builder function for fresh content. The open sheet is held through a
 * QPointer, which turns null by itself when the sheet is destroyed.
 */
#include "pages/components/app_scaffold.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/components/back_control.h"
#include "pages/components/icons.h"
#include "pages/components/side_sheet.h"

namespace {

constexpr int drawerWidth = 300;

}  // namespace

AppScaffold::AppScaffold(const QString& title, QWidget* parent) : QWidget(parent) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 12, 6);
    barLayout->setSpacing(6);
    _backButton = makeButton(QString(), ButtonVariant::ghost, bar, QStringLiteral("backButton"));
    setIcon(_backButton, QStringLiteral("back"));
    _backButton->setToolTip(QStringLiteral("Atrás"));
    _backButton->setAccessibleName(QStringLiteral("Atrás"));
    _backButton->setVisible(false);
    markBackControl(_backButton);
    connect(_backButton, &QPushButton::clicked, this, &AppScaffold::backRequested);
    barLayout->addWidget(_backButton);
    _drawerButton = makeButton(QString(), ButtonVariant::ghost, bar, QStringLiteral("drawerButton"));
    setIcon(_drawerButton, QStringLiteral("menu"));
    _drawerButton->setToolTip(QStringLiteral("Menú"));
    _drawerButton->setVisible(false);
    connect(_drawerButton, &QPushButton::clicked, this, &AppScaffold::openDrawer);
    barLayout->addWidget(_drawerButton);
    _title = new QLabel(title, bar);
    _title->setObjectName(QStringLiteral("scaffoldTitle"));
    // Plain text keeps markup characters in a title from being rendered as rich text.
    _title->setTextFormat(Qt::PlainText);
    // The stretch gives the title all spare width, which pushes the action buttons to the far end.
    barLayout->addWidget(_title, 1);
    _actions = new QHBoxLayout();
    _actions->setSpacing(6);
    barLayout->addLayout(_actions);
    _layout->addWidget(bar);
}

AppScaffold::~AppScaffold() {
    if (_drawerSheet) _drawerSheet->close();
}

void AppScaffold::setBackShown(bool shown) {
    _backButton->setVisible(shown);
}

void AppScaffold::setTitle(const QString& title) {
    _title->setText(title);
}

QString AppScaffold::title() const {
    return _title->text();
}

QPushButton* AppScaffold::addTitleButton(const QString& text, ButtonVariant variant,
                                         const QString& iconName) {
    QPushButton* button = makeButton(text, variant, this, QStringLiteral("titleButton:") + text);
    if (!iconName.isEmpty()) setIcon(button, iconName);
    _actions->addWidget(button);
    _titleButtons.append(button);
    return button;
}

QPushButton* AppScaffold::titleButton(const QString& text) const {
    // Compares the text shown now, not the object name; of two buttons with the same text the one
    // added first wins.
    for (QPushButton* button : _titleButtons) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

void AppScaffold::clearTitleButtons() {
    // Deletes at once, so pointers handed out by addTitleButton() dangle afterwards. Each deleted
    // button leaves the layout by itself.
    for (QPushButton* button : _titleButtons) delete button;
    _titleButtons.clear();
}

void AppScaffold::setBody(QWidget* body, bool scrollable) {
    if (_body != nullptr) {
        _layout->removeWidget(_body);
        // deleteLater() waits for the event loop, so a slot running inside the old body can still
        // replace it.
        _body->deleteLater();
    }
    _body = body;
    if (_body == nullptr) return;
    if (scrollable) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("scaffoldScroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(body);
        // From here body() returns the scroll area. It owns the widget passed in, so the next
        // setBody() deletes both through this one pointer.
        _body = scroll;
    }
    _layout->addWidget(_body, 1);
}

void AppScaffold::setDrawer(std::function<QWidget*()> makeDrawer) {
    _makeDrawer = std::move(makeDrawer);
    // hasDrawer() reads _makeDrawer, so the builder has to be stored first. A drawer already open
    // keeps its content when the builder is swapped and closes only when the builder is emptied.
    _drawerButton->setVisible(hasDrawer());
    if (!hasDrawer()) closeDrawer();
}

void AppScaffold::openDrawer() {
    if (!hasDrawer() || isDrawerOpen()) return;
    QWidget* content = _makeDrawer();
    if (content == nullptr) return;
    _drawerSheet = SideSheet::open(this, content, SheetSide::left, drawerWidth);
    if (!_drawerSheet) return;
    connect(_drawerSheet, &SideSheet::closed, this, &AppScaffold::drawerClosed);
    emit drawerOpened();
}

void AppScaffold::closeDrawer() {
    if (isDrawerOpen()) _drawerSheet->close();
}

bool AppScaffold::isDrawerOpen() const {
    // Both tests are needed: the sheet may be gone, or closed while its object still exists.
    return _drawerSheet && !_drawerSheet->isClosed();
}

QWidget* AppScaffold::drawer() const {
    return isDrawerOpen() ? _drawerSheet->content() : nullptr;
}

AppScaffold* AppScaffold::of(QWidget* inside) {
    QWidget* widget = inside;
    while (widget != nullptr) {
        if (auto* scaffold = qobject_cast<AppScaffold*>(widget)) return scaffold;
        if (auto* sheet = qobject_cast<SideSheet*>(widget)) {
            // A sheet leads back to the widget that opened it instead of its parent, so a search
            // begun in the drawer's content ends at this page's scaffold.
            widget = sheet->opener();
            continue;
        }
        widget = widget->parentWidget();
    }
    return nullptr;
}
