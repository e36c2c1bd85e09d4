/*
 * Shows a one-line notice at the bottom of a window and checks its colour, place, lifetime and
 * action. A window has one current bar: showing another dismisses the first, and a timer or the
 * action button ends it too. Dismissal takes effect at once for current(), while the object is
 * deleted later, so tests of deletion spin the event loop. Placement depends on the window's size
 * and on visible buttons along its bottom edge.
 */
#include "pages/components/snack_bar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "pages/components/app_style.h"
#include "pages/components/kit_test_helpers.h"
#include "support/test_env.h"

namespace snack_bar_test {

using kestrova::test::spinUntil;
using namespace std::chrono_literals;

class SnackBarTest : public kit_test::WindowTest {
  protected:
    // Styles the whole application once, before the first test of the suite, since the colours are
    // read from rendered bars.
    static void SetUpTestSuite() { applyAppStyle(*qApp); }
};

TEST_F(SnackBarTest, WhiteTextOnItsColourAtTheBottomForFourSeconds) {
    struct Case {
        Tone kind;
        QColor fill;
    };
    // The fills are written out as numbers rather than taken from the palette, so a change to the
    // palette shows up here.
    const Case cases[] = {
        {Tone::success, QColor(0x16, 0xa3, 0x4a)},
        {Tone::error, QColor(0xdc, 0x26, 0x26)},
        {Tone::info, QColor(0x25, 0x63, 0xeb)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toneName(c.kind).toStdString());
        SnackBar* bar = SnackBar::show(window.get(), c.kind, "Producto sin stock disponible.");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(SnackBar::current(window.get()), bar);
        EXPECT_EQ(bar->text(), "Producto sin stock disponible.");
        EXPECT_EQ(bar->duration(), 4000ms);
        const QImage image = bar->grab().toImage();
        // Three pixels below the top edge at mid-width, the sample misses both the text and the
        // corners.
        EXPECT_EQ(image.pixelColor(bar->width() / 2, 3), c.fill);
        auto* label = bar->findChild<QLabel*>("snackBarText");
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
        // QRect::bottom() is top + height - 1, so a gap of 16 pixels puts it at height - 17: 703
        // in a window 720 high.
        EXPECT_EQ(bar->geometry().bottom(), window->height() - 16 - 1);
        EXPECT_GT(bar->width(), window->width() / 2);
    }
}

TEST_F(SnackBarTest, SitsAboveTheButtonsAtTheBottomInsteadOfCoveringThem) {
    // A form's "Volver" and "Continuar" along the bottom edge, where the bar would go.
    auto* volver = new QPushButton("Volver", window.get());
    auto* continuar = new QPushButton("Continuar", window.get());
    // Both buttons end 8 pixels above the bottom edge (44 - 36) and lie on either side of the
    // centre, so a bar in its usual place, 16 pixels up, would cross them.
    volver->setGeometry(window->width() / 2 - 200, window->height() - 44, 160, 36);
    continuar->setGeometry(window->width() / 2 + 40, window->height() - 44, 160, 36);
    volver->show();
    continuar->show();
    SnackBar* bar = SnackBar::show(window.get(), Tone::error, "No se pudo emitir la nota de crédito.");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->geometry().intersects(volver->geometry()));
    EXPECT_FALSE(bar->geometry().intersects(continuar->geometry()));
    EXPECT_LT(bar->geometry().bottom(), volver->geometry().top());
    EXPECT_GT(bar->geometry().top(), window->height() / 2) << "still at the bottom of the window";

    // Nothing under it: at the bottom edge as always.
    volver->hide();
    continuar->hide();
    // Hidden buttons no longer push the bar up; the new bar is placed afresh, with no memory of
    // where the last one stood.
    bar = SnackBar::show(window.get(), Tone::error, "Otra");
    EXPECT_EQ(bar->geometry().bottom(), window->height() - 16 - 1);
}

TEST_F(SnackBarTest, DisappearsAfterItsTime) {
    // A life of 30 ms replaces the usual four seconds to keep the test short; the QPointer tells
    // when the bar is really deleted.
    QPointer<SnackBar> bar = SnackBar::show(window.get(), Tone::error, "x", NoticeOptions().lasting(30ms));
    EXPECT_TRUE(spinUntil([&] { return kit_test::deletedNow(bar); }));
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);
}

TEST_F(SnackBarTest, ANewOneReplacesTheShownOne) {
    QPointer<SnackBar> first = SnackBar::show(window.get(), Tone::error, "primero");
    SnackBar* second = SnackBar::show(window.get(), Tone::success, "segundo");
    // The replaced bar is dismissed within the second show() but can still be read, because no
    // events have run to delete it.
    EXPECT_TRUE(first->isDismissed());
    EXPECT_EQ(SnackBar::current(window.get()), second);
}

TEST_F(SnackBarTest, ActionRunsOnceAndCloses) {
    int refreshes = 0;
    SnackBar* bar = SnackBar::show(window.get(), Tone::info, "Please refresh data to see changes",
                                   NoticeOptions().action("Refresh", [&] { ++refreshes; }));
    auto* action = bar->findChild<QPushButton*>("snackBarAction");
    ASSERT_NE(action, nullptr);
    // The click both runs the callback and closes the bar before it returns, so the checks need no
    // event loop.
    action->click();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);
}

TEST_F(SnackBarTest, FollowsTheWindowWhenResized) {
    SnackBar* bar = SnackBar::show(window.get(), Tone::success, "Guardado");
    window->resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->geometry().bottom(), 500 - 16 - 1);
    // Twice the left margin plus the width equals the window's width only when both margins are
    // equal: a bar 600 wide would stand at x = 150, and 300 + 600 = 900.
    EXPECT_EQ(bar->x() * 2 + bar->width(), 900);  // centred
}

}  // namespace snack_bar_test
