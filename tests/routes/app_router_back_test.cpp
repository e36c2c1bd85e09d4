#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "pages/account_page_fixture.h"
#include "pages/components/app_scaffold.h"
#include "pages/components/back_control.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

namespace app_router_back_test {

using kestrova::test::spinUntil;

// Every path of the table, each child right after its parent.
QStringList everyPath() {
    AppRouter router(appRoutes());
    return router.paths();
}

// How a page comes to sit above another: the ways the screens reach it, and a push of every path
// over the counter (any page may be pushed; none may be a dead end).
struct Reached {
    QString below;  // where the router is first
    QString path;
    bool push;  // else go, which puts a child above its parent
};

std::vector<Reached> reachedAbove() {
    std::vector<Reached> all = {
        {"/", "/store", true},
        {"/", "/store", false},
        {"/inventory", "/inventory/form", true},
        {"/inventory", "/inventory/form", false},
        {"/inventory", "/csv-preview", true},
        {"/users", "/users/form", true},
        {"/customer", "/customer/form", true},
        {"/", "/login", true},
        {"/selling", "/print-setting", true},
        {"/rent", "/rent/form", true},
        {"/due-payment", "/due-payment/form", false},
        {"/request", "/request/form", true},
        {"/salaries", "/salaries/form", true},
        {"/salaries", "/salaries/form", false},
        {"/selling", "/", true},
    };
    for (const QString& path : everyPath()) all.push_back({"/selling", path, true});
    return all;
}

class RouterBackTest : public AccountPageFixture {
  protected:
    void SetUp() override {
        AccountPageFixture::SetUp();
        // An administrator, so that the restricted forms show their fields.
        const UsuarioModel admin = registrar(1, "Ana", "Super Admin");
        ASSERT_TRUE(kestrova::test::run(
            authController().iniciarSesion(*admin.correo, hashPassword("clave-" + admin.nombre))));
        ASSERT_TRUE(spinUntil([] { return !authController().sesion.isLoading(); }));
    }

    // Puts the case's page above the page below, as the screens do; the locations before it.
    QStringList reach(const Reached& c) {
        openRouter(c.below);
        router->resize(900, 700);
        if (c.push) {
            const QStringList before = router->locations();
            router->push(c.path);
            return before;
        }
        router->go(c.path);
        QStringList below = router->locations();
        below.removeLast();
        return below;
    }
};

TEST_F(RouterBackTest, EveryPageAboveAnotherHasABackControlThatReturns) {
    for (const Reached& c : reachedAbove()) {
        SCOPED_TRACE((c.below + (c.push ? " push " : " go ") + c.path).toStdString());
        const QStringList below = reach(c);
        QWidget* page = router->currentPage();
        ASSERT_TRUE(page);
        // Pages that read before showing their form get the time to do so.
        QAbstractButton* back = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (back = backControlOf(page)) != nullptr && back->isVisible(); }))
            << "no visible back control on " << page->metaObject()->className();
        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_TRUE(spinUntil([&] { return router->locations() == below; }))
            << router->locations().join(" ").toStdString();
    }
}

TEST_F(RouterBackTest, EscapeOnEveryPageAboveAnotherReturns) {
    for (const Reached& c : reachedAbove()) {
        SCOPED_TRACE((c.below + (c.push ? " push " : " go ") + c.path).toStdString());
        const QStringList below = reach(c);
        QWidget* page = router->currentPage();
        ASSERT_TRUE(page);
        // Wherever the keyboard is on the page, an Escape nobody takes goes back.
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr || !(target == page || page->isAncestorOf(target))) target = page;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(spinUntil([&] { return router->locations() == below; }))
            << router->locations().join(" ").toStdString() << " focus on "
            << (target ? target->metaObject()->className() : "none");
    }
}

TEST_F(RouterBackTest, APageAloneShowsNoBackArrowAndEscapeStays) {
    openRouter("/report");
    auto* scaffold = qobject_cast<AppScaffold*>(router->currentPage());
    ASSERT_TRUE(scaffold);
    EXPECT_FALSE(scaffold->backButton()->isVisible());
    QTest::keyClick(scaffold, Qt::Key_Escape);
    EXPECT_EQ(router->locations(), QStringList({"/report"}));

    // The same page shown again above another page has its arrow; back alone, it has none.
    router->push("/login");
    router->pop();
    EXPECT_FALSE(scaffold->backButton()->isVisible());
}

TEST_F(RouterBackTest, AnOpenDrawerTakesEscapeBeforeThePage) {
    openRouter("/");
    router->push("/report");
    auto* scaffold = qobject_cast<AppScaffold*>(router->currentPage());
    ASSERT_TRUE(scaffold);
    scaffold->openDrawer();
    ASSERT_TRUE(scaffold->isDrawerOpen());
    QWidget* inside = scaffold->drawer();
    ASSERT_TRUE(inside);
    QTest::keyClick(inside, Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !scaffold->isDrawerOpen(); }));
    EXPECT_EQ(router->locations(), QStringList({"/", "/report"}));
}

// A page just opened goes back with Escape whatever had the keyboard before it opened: the key goes
// where a real keyboard's would, to the focused widget, or to the window when none has the focus.
TEST_F(RouterBackTest, EscapeOnAPageJustOpenedGoesBackWhereverTheFocusWas) {
    const struct {
        const char* what;
        const char* below;
        const char* path;
    } casos[] = {
        {"the page below", "/inventory", "/inventory/form"},
        {"a widget beside the router", "/inventory", "/csv-preview"},
        {"nothing", "/users", "/users/form"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* beside = new QLineEdit(&window);  // as the drawer's sheet sits beside the pages
        layout->addWidget(beside);
        auto* inner = new AppRouter(appRoutes(), c.below, &window);
        layout->addWidget(inner);
        window.resize(900, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QString what(c.what);
        if (what == "the page below") {
            QPushButton* button = inner->currentPage()->findChild<QPushButton*>();
            ASSERT_TRUE(button);
            button->setFocus();
        } else if (what == "a widget beside the router") {
            beside->setFocus();
        }
        const QStringList below = inner->locations();
        inner->push(c.path);
        if (what == "nothing") {
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        }
        kestrova::test::settle();
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &window, Qt::Key_Escape);
        EXPECT_TRUE(spinUntil([&] { return inner->locations() == below; }))
            << inner->locations().join(" ").toStdString() << " focus on "
            << (target ? target->metaObject()->className() : "the window");
    }
}

}  // namespace app_router_back_test
