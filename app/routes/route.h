#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

// Where the router is when it makes a route: the location asked for. No route takes parameters, so
// the routes of this application never read it.
struct RouterState {
    QString location;
};

// A typed route: a path and the page it builds. Routes have no fields; each class has one constant
// instance.
class RouteClass {
  public:
    virtual ~RouteClass() = default;
    // The class name ("SellingRoute") and the name of the page it builds ("Selling").
    virtual QString name() const = 0;
    virtual QString pageName() const = 0;
    // As the route table gives it: "/selling" at the top, "form" for a child.
    virtual QString path() const = 0;
    // A new widget holding the page; the router owns it.
    virtual QWidget* build() const = 0;
    // Whether the page is made anew at every build, also when the router shows the same route at the
    // same place again; every other page is kept while its route stays in place.
    virtual bool newPageOnEveryBuild() const { return false; }
};

// The base of each route class: `Self` declares kName, kPath, kPage and `static QWidget* buildPage()`.
template <typename Self>
class Route : public RouteClass {
  public:
    static const Self& instance() {
        static const Self route;
        return route;
    }
    QString name() const override { return QString::fromLatin1(Self::kName); }
    QString pageName() const override { return QString::fromLatin1(Self::kPage); }
    QString path() const override { return QString::fromLatin1(Self::kPath); }
    QWidget* build() const override { return Self::buildPage(); }
};

// One entry of the table the router receives: the path, the factory of its route class and its
// child entries.
struct RouteEntry {
    QString path;
    std::function<const RouteClass&(const RouterState&)> factory;
    std::vector<RouteEntry> routes;
};

// The entry of route class R, with the entries of its children.
template <typename R>
RouteEntry routeEntry(std::vector<RouteEntry> children = {}) {
    return RouteEntry{R::instance().path(),
                      [](const RouterState&) -> const RouteClass& { return R::instance(); },
                      std::move(children)};
}
