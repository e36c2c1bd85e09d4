/*
 * Checks the page frame: its title bar and buttons, its replaceable body and the drawer that
 * slides in from the left. The drawer is given as a function that makes its content, run at each
 * opening, and is shown in a side sheet over the page's window. The tests therefore follow it from
 * both ends, from the scaffold to its drawer and from the drawer's content back to the scaffold.
 */
#include "pages/components/app_scaffold.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "pages/components/kit_test_helpers.h"
#include "pages/components/side_sheet.h"
#include "support/test_env.h"

namespace app_scaffold_test {

using kestrova::test::spinUntil;

class AppScaffoldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scaffold = std::make_unique<AppScaffold>("Cuenta");
        scaffold->resize(1280, 720);
        // Shown here because isVisible() is false for a child of a hidden window, whatever the
        // state of the child itself.
        scaffold->show();
    }

    std::unique_ptr<AppScaffold> scaffold;
};

TEST_F(AppScaffoldTest, TitleBarWithTitleAndButtons) {
    EXPECT_EQ(scaffold->findChild<QLabel*>("scaffoldTitle")->text(), "Cuenta");
    scaffold->setTitle("Historial de accesos");
    EXPECT_EQ(scaffold->title(), "Historial de accesos");
    QPushButton* refresh = scaffold->addTitleButton("Refrescar");
    EXPECT_EQ(scaffold->titleButton("Refrescar"), refresh);
    EXPECT_EQ(scaffold->findChild<QPushButton*>("titleButton:Refrescar"), refresh);
    EXPECT_EQ(scaffold->titleButton("Tienda"), nullptr);
    scaffold->clearTitleButtons();
    EXPECT_EQ(scaffold->titleButton("Refrescar"), nullptr);
}

TEST_F(AppScaffoldTest, ANewBodyReplacesTheOld) {
    QPointer<QLabel> first = new QLabel("uno");
    scaffold->setBody(first);
    EXPECT_EQ(scaffold->body(), first);
    auto* second = new QLabel("dos");
    scaffold->setBody(second, true);
    // With the second argument true, the label sits inside another widget: isAncestorOf() is false
    // for a widget and itself, so body() is not the label here.
    EXPECT_TRUE(scaffold->body()->isAncestorOf(second));
    // The old body may be deleted later than the call that replaces it, hence the wait.
    EXPECT_TRUE(spinUntil([&] { return kit_test::deletedNow(first); }));
}

TEST_F(AppScaffoldTest, MenuButtonOnlyWithADrawer) {
    EXPECT_FALSE(scaffold->drawerButton()->isVisible());
    // Without a drawer to build, opening is a harmless request that leaves the state closed.
    scaffold->openDrawer();
    EXPECT_FALSE(scaffold->isDrawerOpen());
    scaffold->setDrawer([] { return new QLabel("drawer"); });
    EXPECT_TRUE(scaffold->drawerButton()->isVisible());
    // An empty function takes the drawer away again, and the menu button with it.
    scaffold->setDrawer({});
    EXPECT_FALSE(scaffold->drawerButton()->isVisible());
}

TEST_F(AppScaffoldTest, DrawerIsBuiltAnewOnEachOpeningFromTheLeft) {
    int built = 0;
    // The count goes into the text, so the label shown tells which build it came from.
    scaffold->setDrawer([&] {
        ++built;
        return new QLabel(QString("drawer %1").arg(built));
    });
    int opened = 0, closed = 0;
    QObject::connect(scaffold.get(), &AppScaffold::drawerOpened, [&] { ++opened; });
    QObject::connect(scaffold.get(), &AppScaffold::drawerClosed, [&] { ++closed; });

    scaffold->drawerButton()->click();
    ASSERT_TRUE(scaffold->isDrawerOpen());
    auto* drawer = qobject_cast<QLabel*>(scaffold->drawer());
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->text(), "drawer 1");
    EXPECT_EQ(SideSheet::of(drawer)->side(), SheetSide::left);
    EXPECT_EQ(AppScaffold::of(drawer), scaffold.get());  // drawer entries find their page to close it
    scaffold->openDrawer();                              // already open: nothing new
    EXPECT_EQ(built, 1);

    AppScaffold::of(drawer)->closeDrawer();
    EXPECT_FALSE(scaffold->isDrawerOpen());
    EXPECT_EQ(scaffold->drawer(), nullptr);
    scaffold->openDrawer();
    EXPECT_EQ(qobject_cast<QLabel*>(scaffold->drawer())->text(), "drawer 2");
    // Three requests after the first click and its closing would be miscounted if the repeated one
    // signalled: the click and the reopening make 2, and the one closing makes 1, as "drawer 2" is
    // still open.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(closed, 1);
}

TEST_F(AppScaffoldTest, PageGoneClosesItsDrawer) {
    scaffold->setDrawer([] { return new QLabel("drawer"); });
    // The page is only a child here, and its drawer is shown on the window. Deleting the page
    // leaves the window alive, so the sheet has to be closed on the page's account.
    auto window = std::make_unique<QWidget>();
    auto* page = new AppScaffold("Vender", window.get());
    page->setDrawer([] { return new QLabel("drawer"); });
    window->show();
    page->openDrawer();
    ASSERT_EQ(SideSheet::shownOn(window.get()).size(), 1);
    delete page;
    EXPECT_TRUE(SideSheet::shownOn(window.get()).isEmpty());
}

}  // namespace app_scaffold_test
