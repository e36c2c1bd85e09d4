/*
 * Stacks notices at the right of a window and checks their text, colour, order and lifetime.
 * Toast::show takes a widget, finds the main window behind it and makes the toast a child of that
 * window, even when called from inside a dialog. A toast ends by its timer, its close button, its
 * action or dismiss(); it leaves shownOn at once and is deleted when the event loop runs. The
 * others then move up to fill the place.
 */
#include "pages/components/toast.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "pages/components/app_style.h"
#include "pages/components/kit_test_helpers.h"
#include "support/test_env.h"

namespace toast_test {

using kestrova::test::spinUntil;
using namespace std::chrono_literals;

class ToastTest : public kit_test::WindowTest {
  protected:
    // The style is set on the application before the first toast is drawn, because fillOf reads
    // colours from the rendering.
    static void SetUpTestSuite() { applyAppStyle(*qApp); }
};

// The colour the toast is drawn with, read from its rendering, away from corners and text.
QColor fillOf(QWidget* widget) {
    return widget->grab().toImage().pixelColor(widget->width() / 2, 3);
}

// A long word (a CUFE) wraps inside the toast: every line fits its width and the toast is tall
// enough for all of them, and the description keeps its text as given.
TEST_F(ToastTest, ALongCufeWrapsInsideTheToast) {
    const QString cufe = "FE01200000155596713-2-2015-000100100000012820261216000000001234567890123456789012";
    const QString description = "El documento " + cufe + " ya fue anulado.";
    Toast* toast = Toast::show(window.get(), ToastKind::error, "Error al anular", description);
    ASSERT_NE(toast, nullptr);
    auto* label = toast->findChild<QLabel*>("toastDescription");
    EXPECT_EQ(label->text(), description);
    EXPECT_LE(toast->geometry().right(), window->width());
    EXPECT_LE(label->geometry().right(), toast->width());
    const int line = label->fontMetrics().height();
    // Makes sure the case is a real one: if the word fitted the label, nothing would have to be
    // broken inside it.
    EXPECT_GT(label->fontMetrics().horizontalAdvance(cufe), label->width()) << "the CUFE alone is wider";
    // heightForWidth is the height the wrapped text needs at this width; a shorter label would cut
    // off its last lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GE(label->heightForWidth(label->width()), 2 * line) << "it takes several lines";
    EXPECT_LE(label->geometry().bottom(), toast->height());
}

// A message with its reason beneath reads on two lines: the line break is kept, not run together.
TEST_F(ToastTest, AReasonBeneathItsMessageStartsALineOfItsOwn) {
    const QString description =
        conMotivo("No se pudo registrar el usuario.", "Ya existe un usuario con ese correo.");
    EXPECT_EQ(description, "No se pudo registrar el usuario.\nYa existe un usuario con ese correo.");
    // A reason of blanks alone counts as no reason, so the message comes back without a line break
    // after it.
    EXPECT_EQ(conMotivo("No se pudo actualizar la contraseña", "  "), "No se pudo actualizar la contraseña");
    Toast* toast = Toast::show(window.get(), ToastKind::error, "Error", description);
    ASSERT_NE(toast, nullptr);
    auto* label = toast->findChild<QLabel*>("toastDescription");
    const int line = label->fontMetrics().lineSpacing();
    // Wide enough for both texts on one line: only the break makes a second one.
    const int wide = label->fontMetrics().horizontalAdvance(description) * 2;
    // Two lines are expected, with one pixel of slack; the upper bound of three lines rules out
    // further wrapping at this width.
    EXPECT_GE(label->heightForWidth(wide), 2 * line - 1);
    EXPECT_LT(label->heightForWidth(wide), 3 * line);
    auto* single = toast->findChild<QLabel*>("toastTitle");
    ASSERT_TRUE(single);
    // The title has no break and stays under two lines at the same width, which shows that the
    // second line above comes from the break.
    EXPECT_LT(single->heightForWidth(wide), 2 * single->fontMetrics().lineSpacing());
}

TEST_F(ToastTest, ShowsTitleDescriptionAndTheColourOfItsKind) {
    struct Case {
        ToastKind kind;
        const char* title;
        const char* description;
    };
    const Case cases[] = {
        {ToastKind::success, "Login exitoso", "Bienvenido"},
        {ToastKind::error, "Error de login", "Usuario o contraseña incorrectos"},
        {ToastKind::info, "Restaurar Backup?", "Seleccione el archivo SQLite para restaurar"},
        {ToastKind::warning, "Factura guardada localmente",
         "Factura emitida como CONSUMIDOR FINAL y guardada para procesamiento posterior."},
    };
    // A plain child of the window: toasts asked for from it must still be parented to the window.
    auto* page = new QWidget(window.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Toast* toast = Toast::show(page, c.kind, c.title, c.description);
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->parentWidget(), window.get());
        EXPECT_EQ(toast->kind(), c.kind);
        EXPECT_EQ(toast->findChild<QLabel*>("toastTitle")->text(), c.title);
        EXPECT_EQ(toast->findChild<QLabel*>("toastDescription")->text(), c.description);
        EXPECT_TRUE(toast->isVisible());
        // Compares the drawn pixel, not a property, so a style sheet that fails to reach the toast
        // would be noticed.
        EXPECT_EQ(fillOf(toast), toneColor(c.kind));
        // Earlier toasts are still up at this point, so the lookup has to tell them apart by
        // title.
        EXPECT_EQ(Toast::find(window.get(), c.title), toast);
        EXPECT_EQ(toast->duration(), Toast::defaultDuration);
    }
    // Unlike snack bars, toasts do not replace each other: the four cases are still shown
    // together.
    EXPECT_EQ(Toast::shownOn(window.get()).size(), 4);
}

TEST_F(ToastTest, DisappearsAfterItsTime) {
    QPointer<Toast> toast =
        Toast::show(window.get(), ToastKind::error, "Error", "x", NoticeOptions().lasting(30ms));
    ASSERT_TRUE(toast);
    int dismissed = 0;
    // Connected through the base class signal; the count shows that running out of time announces
    // the dismissal once, not again on deletion.
    QObject::connect(toast, &Notice::dismissed, [&] { ++dismissed; });
    EXPECT_TRUE(spinUntil([&] { return kit_test::deletedNow(toast); }));
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(Toast::shownOn(window.get()).isEmpty());
}

TEST_F(ToastTest, WithoutTimeStaysUntilClosed) {
    QPointer<Toast> toast =
        Toast::show(window.get(), ToastKind::info, "Aviso", "", NoticeOptions().lasting(0ms));
    // A timer of zero length would get its chance to fire here; lasting(0ms) means no time limit
    // instead.
    QCoreApplication::processEvents();
    ASSERT_TRUE(toast);
    // An empty description hides its label. isVisibleTo asks about visibility within the toast,
    // whatever the state of the window around it.
    EXPECT_FALSE(toast->findChild<QLabel*>("toastDescription")->isVisibleTo(toast));
    toast->findChild<QPushButton*>("toastClose")->click();
    EXPECT_TRUE(Toast::shownOn(window.get()).isEmpty());
    EXPECT_TRUE(spinUntil([&] { return kit_test::deletedNow(toast); }));
}

TEST_F(ToastTest, ActionClosesTheToastThenRuns) {
    int runs = 0;
    // Starts as true so that the check further down fails if the callback never runs.
    bool shownWhileRunning = true;
    Toast* toast = Toast::show(window.get(), ToastKind::info, "Restaurar Backup?", "Seleccione el archivo",
                               NoticeOptions().action("Seleccionar", [&] {
                                   ++runs;
                                   // Sampled inside the callback, which is where the order shows:
                                   // the toast must have left the list before the action begins,
                                   // so an action may open a notice of its own without the old one
                                   // in the way.
                                   shownWhileRunning = !Toast::shownOn(window.get()).isEmpty();
                               }));
    auto* action = toast->findChild<QPushButton*>("toastAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Seleccionar");
    action->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(shownWhileRunning);
    toast->triggerAction();  // already closed: nothing more
    EXPECT_EQ(runs, 1);
}

TEST_F(ToastTest, NewestStandsOnTopWithoutOverlap) {
    Toast* first = Toast::show(window.get(), ToastKind::success, "Uno", "primera");
    // The long text makes this toast taller than the first, so the stacking has to use real
    // heights to avoid an overlap.
    Toast* second = Toast::show(window.get(), ToastKind::error, "Dos",
                                "segunda con un texto bastante más largo "
                                "que ocupa más de una línea en el aviso");
    EXPECT_LT(second->geometry().top(), first->geometry().top());
    EXPECT_FALSE(second->geometry().intersects(first->geometry()));
    // Toasts of different heights still share one right edge.
    EXPECT_EQ(first->geometry().right(), second->geometry().right());
    EXPECT_LE(first->geometry().right(), window->width());
    // Dismissing restacks the rest within the call; the position is checked without running any
    // events.
    second->dismiss();
    EXPECT_EQ(first->geometry().top(), 60);  // moved up into the freed place, below the title bar
    EXPECT_EQ(Toast::shownOn(window.get()), QList<Toast*>{first});
}

TEST_F(ToastTest, ShownFromADialogLandsOnTheWindowBehindIt) {
    // A dialog is a window in its own right, so simply taking the top-level window of the field
    // would stop at the dialog.
    auto* dialog = new QDialog(window.get());
    auto* field = new QWidget(dialog);
    dialog->show();
    Toast* toast = Toast::show(field, ToastKind::success, "Código enviado", "");
    EXPECT_EQ(toast->host(), window.get());
    // Deleting a widget deletes its children; the toast survives only because it does not belong
    // to the dialog.
    delete dialog;
    EXPECT_EQ(Toast::shownOn(window.get()), QList<Toast*>{toast});
}

TEST_F(ToastTest, TextIsShownAsWritten) {
    // A QLabel left on automatic text format would take "<b>" for markup and show bold text
    // without the tags, so the label must be set to plain text.
    Toast* toast = Toast::show(window.get(), ToastKind::error, "<b>Error</b>", "a < b & c");
    EXPECT_EQ(toast->title(), "<b>Error</b>");
    EXPECT_EQ(toast->findChild<QLabel*>("toastTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(toast->description(), "a < b & c");
}

}  // namespace toast_test
