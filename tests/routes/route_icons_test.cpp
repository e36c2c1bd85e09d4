#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QToolButton>
#include <algorithm>

#include "pages/components/app_scaffold.h"
#include "pages/components/icons.h"
#include "pages/selling/selling_fixture.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

namespace route_icons_test {

using namespace selling_test;

// Whether the icon draws anything at all at a button's size.
bool draws(const QIcon& icon) {
    const QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) return true;
    return false;
}

// Qt's own inner buttons (a line edit's action and clear buttons, a toolbar's overflow arrow) draw
// what their owner gives them; the owner's action is what is checked.
bool qtsOwn(const QAbstractButton* button) {
    return button->objectName().startsWith(QLatin1String("qt_")) ||
           QLatin1String(button->metaObject()->className()) == QLatin1String("QLineEditIconButton");
}

// What is wrong with the pictures under `root`, one line per fault.
QStringList iconFaults(QWidget* root) {
    QStringList faults;
    const auto where = [](const QObject* o) {
        QString path;
        for (const QObject* p = o; p != nullptr; p = p->parent())
            path = QString::fromLatin1(p->metaObject()->className()) + " '" + p->objectName() + "'" +
                   (path.isEmpty() ? "" : " > ") + path;
        return path;
    };
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (qtsOwn(button)) continue;
        // A toolbar's button shows the picture of its action.
        const auto* tool = qobject_cast<const QToolButton*>(button);
        const QObject* named = tool != nullptr && tool->defaultAction() != nullptr
                                   ? static_cast<const QObject*>(tool->defaultAction())
                                   : button;
        const QString name = named->property(kIconNameProperty).toString();
        if (!name.isEmpty() && (!iconExists(name) || button->icon().isNull() || !draws(button->icon())))
            faults << where(button) + " names the icon '" + name + "', which does not load";
        if (name.isEmpty() && !button->icon().isNull())
            faults << where(button) + " has an icon that is not the application's own";
        // An arrow, a check box's own box or a label inside the button is its picture.
        const bool drawn = (tool != nullptr && tool->arrowType() != Qt::NoArrow) ||
                           qobject_cast<const QCheckBox*>(button) != nullptr ||
                           !button->findChildren<QWidget*>().isEmpty();
        if (button->isVisibleTo(root) && button->text().trimmed().isEmpty() && button->icon().isNull() &&
            !drawn)
            faults << where(button) + " shows neither a text nor a picture";
    }
    for (const QAction* action : root->findChildren<QAction*>()) {
        if (action->objectName().startsWith(QLatin1String("_q_"))) continue;  // Qt's own clear button
        const QString name = action->property(kIconNameProperty).toString();
        if (!name.isEmpty() && (!iconExists(name) || action->icon().isNull() || !draws(action->icon())))
            faults << where(action) + " (" + action->text() + ") names the icon '" + name +
                          "', which does not load";
        if (name.isEmpty() && !action->icon().isNull())
            faults << where(action) + " (" + action->text() +
                          ") has an icon that is not the application's own";
    }
    return faults;
}

class RouteIconsTest : public SellingFixture {};

// Every page of the route table, built once through the real router on a machine without any icon
// theme: each button, menu entry and field action that names a picture shows it, and no picture
// comes from anywhere but the application's own icons.
TEST_F(RouteIconsTest, EveryRouteBuildsWithEveryNamedIconLoaded) {
    const QString theme = QIcon::themeName();
    const QStringList themePaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("kestrova-no-theme"));

    auto* router = show(new AppRouter(appRoutes(), "/"));
    int pages = 0;
    for (const QString& path : router->paths()) {
        SCOPED_TRACE(path.toStdString());
        router->go(path);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the pages left behind
        QWidget* page = router->currentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_NE(page->objectName(), AppRouter::kErrorPageName);
        ASSERT_TRUE(spinUntil([&] { return page->isVisible(); }));
        QCoreApplication::processEvents();
        const QStringList faults = iconFaults(router);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        // The drawer of a page that has one, with its tiles and account menu.
        if (AppScaffold* scaffold = AppScaffold::of(page); scaffold && scaffold->hasDrawer()) {
            scaffold->openDrawer();
            ASSERT_NE(scaffold->drawer(), nullptr);
            const QStringList drawerFaults = iconFaults(scaffold->drawer());
            EXPECT_TRUE(drawerFaults.isEmpty()) << drawerFaults.join("\n").toStdString();
            scaffold->closeDrawer();
        }
        ++pages;
    }
    EXPECT_EQ(pages, 32) << "every route of the table, children included";

    QIcon::setThemeSearchPaths(themePaths);
    QIcon::setThemeName(theme);
}

// Every icon file of the resources loads and draws, in any colour asked for; an unknown name is a
// null icon, never a picture from elsewhere.
TEST(AppIcons, EveryFileDrawsAndAnUnknownNameIsNull) {
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    ASSERT_GE(files.size(), 40);
    for (const QString& file : files) {
        const QString name = file.chopped(4);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(iconExists(name));
        EXPECT_TRUE(draws(appIcon(name)));
        const QImage white = appIcon(name, Qt::white).pixmap(16, 16).toImage();
        bool onlyWhite = true;
        for (int y = 0; y < white.height(); ++y)
            for (int x = 0; x < white.width(); ++x)
                if (const QColor c = white.pixelColor(x, y);
                    c.alpha() > 64 && std::min({c.red(), c.green(), c.blue()}) < 240)
                    onlyWhite = false;
        EXPECT_TRUE(onlyWhite) << "drawn in the colour asked for";
    }
    EXPECT_FALSE(iconExists(QStringLiteral("no-such-icon")));
    EXPECT_TRUE(appIcon(QStringLiteral("no-such-icon")).isNull());
}

}  // namespace route_icons_test
