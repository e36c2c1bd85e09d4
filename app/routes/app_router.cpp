#include "routes/app_router.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/components/app_scaffold.h"
#include "pages/components/back_control.h"

namespace {

QPointer<AppRouter>& newestRouter() {
    static QPointer<AppRouter> router;
    return router;
}

QWidget* errorPage(AppRouter* router, const QString& location) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(AppRouter::kErrorPageName));
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* title = new QLabel(QStringLiteral("Página no encontrada"), page);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    auto* detail = new QLabel(location, page);
    detail->setAlignment(Qt::AlignCenter);
    detail->setTextFormat(Qt::PlainText);
    auto* home = new QPushButton(QStringLiteral("Ir al inicio"), page);
    QObject::connect(home, &QPushButton::clicked, router, [router] { router->go(QStringLiteral("/")); });
    layout->addWidget(title);
    layout->addWidget(detail);
    layout->addWidget(home, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

// Every page above another has a way back: its own back control, else its frame's back arrow, which
// goes back from its page (connected once, however often the page comes back on top).
void offerWayBack(AppRouter* router, QWidget* top) {
    auto* scaffold = qobject_cast<AppScaffold*>(top);
    if (scaffold == nullptr) scaffold = top->findChild<AppScaffold*>();
    if (scaffold == nullptr) return;
    QObject::disconnect(scaffold, &AppScaffold::backRequested, router, nullptr);
    QObject::connect(scaffold, &AppScaffold::backRequested, router,
                     [scaffold] { AppRouter::back(scaffold); });
    scaffold->setBackShown(false);
    scaffold->setBackShown(router->canPop() && backControlOf(top) == nullptr);
}

// Escape that no widget of the page took goes back, as the page's back control does: the page's own
// control, so that whatever it does on leaving (forgetting the edited record) is done. It is watched
// for on the router and on its window too: with the focus on no widget of the page (a page just
// opened from the drawer, whose button went with it) the key reaches the window alone.
class EscapeGoesBack : public QObject {
  public:
    explicit EscapeGoesBack(AppRouter* router) : QObject(router), _router(router) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const bool toWindow = watched != _router && watched == _router->window() && _router->isVisible() &&
                              _router->window() != _router;
        if (watched != _router && !toWindow) return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !_router->canPop()) return false;
        if (QAbstractButton* back = backControlOf(_router->currentPage()))
            back->click();
        else
            _router->pop();
        event->accept();
        return true;
    }

  private:
    AppRouter* _router;
};

}  // namespace

AppRouter::AppRouter(std::vector<RouteEntry> routes, const QString& initialLocation, QWidget* parent)
    : QStackedWidget(parent), _routes(std::move(routes)) {
    setObjectName(QStringLiteral("appRouter"));
    auto* escape = new EscapeGoesBack(this);
    installEventFilter(escape);
    // Key events the window itself receives (nothing inside has the focus) pass the application.
    qApp->installEventFilter(escape);
    newestRouter() = this;
    go(initialLocation);
}

AppRouter::~AppRouter() = default;

AppRouter* AppRouter::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* router = qobject_cast<const AppRouter*>(w)) return const_cast<AppRouter*>(router);
    return newestRouter().data();
}

QString AppRouter::normalised(const QString& location) {
    QString path = location.trimmed();
    if (!path.startsWith(u'/')) path.prepend(u'/');
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path;
}

QString AppRouter::childLocation(const QString& parent, const QString& child) {
    return parent.endsWith(u'/') ? parent + child : parent + u'/' + child;
}

AppRouter::Match AppRouter::match(const QString& location) const {
    Match found{normalised(location), {}};
    // Depth first, in table order: the first route whose full path is the location wins.
    const std::function<bool(const std::vector<RouteEntry>&, const QString&, std::vector<const RouteClass*>)>
        search = [&](const std::vector<RouteEntry>& entries, const QString& base,
                     std::vector<const RouteClass*> chain) {
            for (const RouteEntry& entry : entries) {
                const QString full = base.isEmpty() ? entry.path : childLocation(base, entry.path);
                std::vector<const RouteClass*> here = chain;
                here.push_back(&entry.factory(RouterState{found.location}));
                if (full == found.location) {
                    found.chain = here;
                    return true;
                }
                if (search(entry.routes, full, here)) return true;
            }
            return false;
        };
    search(_routes, QString(), {});
    return found;
}

QStringList AppRouter::paths() const {
    QStringList all;
    const std::function<void(const std::vector<RouteEntry>&, const QString&)> walk =
        [&](const std::vector<RouteEntry>& entries, const QString& base) {
            for (const RouteEntry& entry : entries) {
                const QString full = base.isEmpty() ? entry.path : childLocation(base, entry.path);
                all << full;
                walk(entry.routes, full);
            }
        };
    walk(_routes, QString());
    return all;
}

QWidget* AppRouter::build(const RouteClass* route, const QString& location) {
    QWidget* page = route ? route->build() : errorPage(this, location);
    addWidget(page);
    return page;
}

void AppRouter::drop(Page& page) {
    if (!page.widget) return;
    removeWidget(page.widget);
    // A page may be dropped from inside one of its own handlers: it goes at the next turn of the loop.
    page.widget->hide();
    page.widget->deleteLater();
}

void AppRouter::go(const QString& location) {
    const Match target = match(location);
    std::vector<Page> next;
    if (target.chain.empty()) {
        next.push_back(Page{target.location, nullptr, nullptr, false});
    } else {
        QString level;
        for (const RouteClass* route : target.chain) {
            level = level.isEmpty() ? route->path() : childLocation(level, route->path());
            next.push_back(Page{level, route, nullptr, false});
        }
    }
    // Keep the pages that stay in place: the same route at the same level of the stack, reached by go.
    std::size_t kept = 0;
    while (kept < next.size() && kept < _stack.size()) {
        const Page& old = _stack[kept];
        const Page& now = next[kept];
        const bool samePlace = !old.pushed && old.route && old.route == now.route && old.widget;
        const bool lastRebuilt = now.route && now.route->newPageOnEveryBuild();
        if (!samePlace || lastRebuilt) break;
        next[kept].widget = old.widget;
        ++kept;
    }
    for (std::size_t i = kept; i < _stack.size(); ++i) drop(_stack[i]);
    for (std::size_t i = kept; i < next.size(); ++i) next[i].widget = build(next[i].route, next[i].location);
    _stack = std::move(next);
    showTop();
}

void AppRouter::push(const QString& location) {
    const Match target = match(location);
    const RouteClass* route = target.chain.empty() ? nullptr : target.chain.back();
    Page page{target.location, route, nullptr, true};
    page.widget = build(route, target.location);
    _stack.push_back(page);
    showTop();
}

void AppRouter::pushPage(QWidget* page) {
    addWidget(page);
    _stack.push_back(Page{location(), nullptr, page, true});
    showTop();
}

void AppRouter::pop() {
    if (!canPop()) return;
    drop(_stack.back());
    _stack.pop_back();
    showTop();
}

void AppRouter::back(const QWidget* page) {
    AppRouter* router = of(page);
    if (!router) return;
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

bool AppRouter::canPop() const {
    return _stack.size() > 1;
}

QString AppRouter::location() const {
    return _stack.empty() ? QString() : _stack.back().location;
}

QStringList AppRouter::locations() const {
    QStringList all;
    for (const Page& page : _stack) all << page.location;
    return all;
}

QWidget* AppRouter::currentPage() const {
    return _stack.empty() ? nullptr : _stack.back().widget.data();
}

QWidget* AppRouter::pageAt(int level) const {
    return level >= 0 && level < depth() ? _stack[level].widget.data() : nullptr;
}

const RouteClass* AppRouter::routeAt(int level) const {
    return level >= 0 && level < depth() ? _stack[level].route : nullptr;
}

void AppRouter::showTop() {
    if (QWidget* top = currentPage()) {
        setCurrentWidget(top);
        offerWayBack(this, top);
        // Keys go to the shown page, so that Escape reaches it (and, untaken, this router): the focus
        // moves to it from wherever else in this window it was (the page below, the drawer that
        // opened this one); a dialog of its own window keeps it.
        QWidget* focused = QApplication::focusWidget();
        const bool elsewhere = focused != nullptr && focused->window() == window() && focused != top &&
                               !top->isAncestorOf(focused);
        if (focused == nullptr || elsewhere) top->setFocus();
    }
    emit locationChanged(location());
}
