#include "routes/placeholder_page.h"

#include <QWidget>

#include "pages/components/app_scaffold.h"
#include "pages/nav_drawer/nav_drawer.h"

QWidget* placeholderPage(const char* pageName) {
    // Empty, but with the drawer, so that the user can always move on.
    auto* page = new AppScaffold;
    page->setObjectName(QString::fromLatin1(pageName));
    page->setProperty("placeholder", true);
    page->setDrawer([] { return new NavDrawer; });
    page->setBody(new QWidget);
    return page;
}
