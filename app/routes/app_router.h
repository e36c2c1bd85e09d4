#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <vector>

#include "routes/route.h"

// The router over a route table: a stack of pages, the top one shown. Screens move only by path:
// - go(path) replaces the stack with the pages of the path (for a child path, its parent's page
//   with the child's on top); pages already in place for the same route are kept;
// - push(path) puts the path's page on top of the current one; pop() returns to the page below.
// A path that is not in the table shows the router's own error page. There is no redirect and no
// guard: what a signed-out user sees is the pages' concern.
class AppRouter : public QStackedWidget {
    Q_OBJECT

  public:
    explicit AppRouter(std::vector<RouteEntry> routes, const QString& initialLocation = QStringLiteral("/"),
                       QWidget* parent = nullptr);
    ~AppRouter() override;

    // The router that shows `widget` (searching up its parents), else the newest live router of the
    // process; null when there is none.
    static AppRouter* of(const QWidget* widget);

    void go(const QString& location);
    void push(const QString& location);
    // Puts a page built by the caller on top, at the current location; the router owns it and pop()
    // removes it. For pages that are not in the route table (a list opened with data in hand).
    void pushPage(QWidget* page);
    // Back to the page below; nothing happens on the last page.
    void pop();
    bool canPop() const;
    // A page's own back action: the page below, or the home page when there is none.
    static void back(const QWidget* page);

    // The location of the top page, and of every page from the bottom up.
    QString location() const;
    QStringList locations() const;
    QWidget* currentPage() const;
    // The page at `level` from the bottom (0), null past the top.
    QWidget* pageAt(int level) const;
    // The route of the page at `level`; null for the error page and a page pushed by pushPage.
    const RouteClass* routeAt(int level) const;
    int depth() const { return static_cast<int>(_stack.size()); }

    // Every path of the table in its order, each child right after its parent: "/selling", "/",
    // "/store", ...
    QStringList paths() const;

    // The error page's object name, for tests and styles.
    static constexpr const char* kErrorPageName = "routerErrorPage";

  signals:
    void locationChanged(const QString& location);

  private:
    struct Match {
        QString location;
        std::vector<const RouteClass*> chain;  // parent first; empty when the path is unknown
    };
    struct Page {
        QString location;
        const RouteClass* route = nullptr;  // null for the error page
        QPointer<QWidget> widget;
        bool pushed = false;
    };

    static QString normalised(const QString& location);
    Match match(const QString& location) const;
    static QString childLocation(const QString& parent, const QString& child);
    QWidget* build(const RouteClass* route, const QString& location);
    void showTop();
    void drop(Page& page);

    std::vector<RouteEntry> _routes;
    std::vector<Page> _stack;
};
