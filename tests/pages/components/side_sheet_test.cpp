/*
 * Opens a panel over the whole window from a page inside it, then checks where the panel stands
 * and how it goes away. Closing takes effect in two stages: the closed signal and the removal from
 * shownOn come within the closing call, while deletion and the end of waitClosed may need the
 * event loop, so the tests spin for those.
 */
#include "pages/components/side_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

#include "pages/components/kit_test_helpers.h"
#include "support/test_env.h"

namespace side_sheet_test {

using kestrova::test::spinUntil;

using kit_test::keep;

class SideSheetTest : public kit_test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Parented to the window that the base SetUp provides, so the base call has to come first
        // and the window deletes the page.
        page = new QWidget(window.get());
    }

    QWidget* page = nullptr;
};

TEST_F(SideSheetTest, OpensAtTheRightEdgeHoldingItsContent) {
    auto* content = new QLabel("Clientes");
    SideSheet* sheet = SideSheet::open(page, content, SheetSide::right, 400);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(SideSheet::shownOn(window.get()), QList<SideSheet*>{sheet});
    EXPECT_EQ(SideSheet::of(content), sheet);
    EXPECT_EQ(sheet->opener(), page);
    EXPECT_EQ(sheet->geometry(), window->rect());
    auto* panel = sheet->findChild<QFrame*>("sideSheetPanel");
    // The panel starts at 880 because 880 + 400 reaches the right edge of a window 1280 wide; it
    // takes the full height of 720.
    EXPECT_EQ(panel->geometry(), QRect(880, 0, 400, 720));
    EXPECT_TRUE(panel->isAncestorOf(content));
    EXPECT_TRUE(content->isVisible());
}

TEST_F(SideSheetTest, LeftSheetAndNarrowWindow) {
    window->resize(300, 500);
    SideSheet* sheet = SideSheet::open(page, new QLabel("x"), SheetSide::left, 420);
    // The window is narrower than the 420 asked for, so the panel is cut down to 300.
    EXPECT_EQ(sheet->findChild<QFrame*>("sideSheetPanel")->geometry(), QRect(0, 0, 300, 500));
    window->resize(1000, 600);
    // Lets pending events through before measuring; the panel then gets back the full 420, so the
    // requested width outlives the narrow window.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->findChild<QFrame*>("sideSheetPanel")->geometry(), QRect(0, 0, 420, 600));
}

TEST_F(SideSheetTest, EveryWayOfClosingEmitsClosedOnceAndDeletesTheContent) {
    struct Case {
        const char* name;
        std::function<void(SideSheet*)> close;
    };
    // The backdrop click lands on the sheet itself at x = 20, which must lie outside the panel for
    // the default side and width.
    const Case cases[] = {
        {"close()", [](SideSheet* s) { s->close(); }},
        {"from the content", [](SideSheet* s) { SideSheet::of(s->content())->close(); }},
        {"close button", [](SideSheet* s) { s->findChild<QPushButton*>("sideSheetClose")->click(); }},
        {"Escape", [](SideSheet* s) { QTest::keyClick(s->content(), Qt::Key_Escape); }},
        {"backdrop", [](SideSheet* s) { QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(20, 300)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* content = new QLabel("Formulario");
        content->setFocusPolicy(Qt::StrongFocus);
        SideSheet* sheet = SideSheet::open(page, content);
        // A QPointer turns null when its object is deleted, which shows that the content goes with
        // the sheet.
        QPointer<QLabel> alive = content;
        int closed = 0;
        QObject::connect(sheet, &SideSheet::closed, [&] { ++closed; });
        std::optional<bool> waited;
        // This wait begins before the close, so the close has to wake it; the last test covers a
        // wait begun afterwards.
        keep(sheet->waitClosed(), &waited);

        c.close(sheet);
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(SideSheet::shownOn(window.get()).isEmpty());
        EXPECT_TRUE(spinUntil([&] { return waited.has_value() && kit_test::deletedNow(alive); }));
    }
}

TEST_F(SideSheetTest, ClickInsideThePanelKeepsItOpen) {
    SideSheet* sheet = SideSheet::open(page, new QLabel("x"));
    auto* panel = sheet->findChild<QFrame*>("sideSheetPanel");
    // Qt hands a mouse event that a child ignores on to its parents, which include the sheet, so a
    // click on the panel must not count as one on the backdrop.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 400));
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_EQ(SideSheet::shownOn(window.get()).size(), 1);
}

TEST_F(SideSheetTest, WaitClosedAfterTheCloseEndsAtOnce) {
    SideSheet* sheet = SideSheet::open(page, new QLabel("x"));
    sheet->close();
    std::optional<bool> waited;
    // The closed signal has already gone out, so the wait has to end from the sheet's state. Using
    // the sheet here relies on its deletion being put off until the event loop runs.
    keep(sheet->waitClosed(), &waited);
    EXPECT_TRUE(spinUntil([&] { return waited.has_value(); }));
}

}  // namespace side_sheet_test
