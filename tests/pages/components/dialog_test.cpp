/*
 * Opens modal dialogs on the fixture's window, acts on them as a user would, and checks the answer
 * the awaiting caller receives as well as how the dialog looks and goes away. `keep` starts the
 * asking coroutine and stores its result in a local optional, so an empty optional means that the
 * caller is still suspended. `Dialog::current()` then hands the test the dialog that `ask` or
 * `confirm` opened. The answer reaches the caller through the event loop, which is why tests spin
 * until the optional is filled before they compare it.
 */
#include "pages/components/dialog.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <optional>

#include "pages/components/kit_test_helpers.h"
#include "support/test_env.h"

namespace dialog_test {

using kestrova::test::spinUntil;

using kit_test::keep;

class DialogTest : public kit_test::WindowTest {};

// The blank line inside the text matters: comparing it whole with `text()` shows that line breaks
// survive.
const QString offlineText = "Ocurrió un error, no existe internet.\n\n¿Desea emitirla como CONSUMIDOR FINAL?";

TEST_F(DialogTest, AskGivesThePressedButtonOrNothingWhenClosed) {
    struct Case {
        const char* name;
        std::function<void(Dialog*)> act;
        QString expected;
    };
    const Case cases[] = {
        {"Sí", [](Dialog* d) { EXPECT_TRUE(d->choose("Sí")); }, "Sí"},
        {"No by click", [](Dialog* d) { QTest::mouseClick(d->button("No"), Qt::LeftButton); }, "No"},
        {"Escape", [](Dialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, ""},
        {"closed", [](Dialog* d) { d->close(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QString> answer;
        // The returned task is dropped on purpose: a QCoro task starts at once and goes on
        // detached, so control comes back here while the caller waits for its answer.
        keep(Dialog::ask(window.get(), "Error al autorizar factura", offlineText, {"No", "Sí"}), &answer);
        Dialog* dialog = Dialog::current();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), "Error al autorizar factura");
        EXPECT_EQ(dialog->text(), offlineText);
        EXPECT_EQ(dialog->buttonTexts(), (QStringList{"No", "Sí"}));
        EXPECT_EQ(dialog->parentWidget(), window.get());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_FALSE(answer.has_value());  // no nested event loop: the caller is suspended

        // Acting on the dialog leads to its deletion, so from here on its lifetime is watched
        // through a QPointer, which turns null when the object dies.
        QPointer<Dialog> alive = dialog;
        c.act(dialog);
        EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
        // The fallback is a text no case expects, so an answer that never came cannot pass for
        // one.
        EXPECT_EQ(answer.value_or("unanswered"), c.expected);
        EXPECT_EQ(Dialog::current(), nullptr);
        // The dialog stops being the current one before it is destroyed; its deletion is deferred,
        // and `deletedNow` delivers those pending deletions.
        EXPECT_TRUE(spinUntil([&] { return kit_test::deletedNow(alive); }));
    }
}

TEST_F(DialogTest, ARefusalShownUnderAFieldAfterOpeningReadsWhole) {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texto = new QLabel("Esta acción no se puede deshacer. Eliminará permanentemente sus datos..");
    texto->setWordWrap(true);
    layout->addWidget(texto);
    layout->addWidget(new QLineEdit);
    auto* error = new QLabel;
    error->setWordWrap(true);
    // Hidden before the dialog opens, so the first layout gives the message no room and the dialog
    // has to find it later.
    error->hide();
    layout->addWidget(error);
    auto* dialog = new Dialog(window.get(), "¿Estás completamente seguro?", body, {"Cancelar", "Continuar"});
    QPointer<Dialog> alive = dialog;
    dialog->open();
    // Lets the opening layout finish first; otherwise the message would be part of the initial
    // size and the test would prove nothing.
    kestrova::test::settle();
    error->setText(
        "La contraseña no es la del usuario que ha iniciado sesión. Escríbala de nuevo para "
        "confirmar que desea borrar todos los datos de esta instalación.");
    error->show();
    // A wrapped label reads whole when it is at least as high as its text needs at its present
    // width. Both numbers move while the layout adapts, so they are read again on each turn.
    EXPECT_TRUE(spinUntil([&] { return error->height() >= error->heightForWidth(error->width()); }))
        << error->height() << " of " << error->heightForWidth(error->width());
    // The room for the message must not be taken from the paragraph above it.
    EXPECT_GE(texto->height(), texto->heightForWidth(texto->width()));
    if (alive) alive->finish({});
}

// While a dialog is shown, the window behind it is dimmed, whole, and the dim goes with the dialog.
TEST_F(DialogTest, TheWindowBehindIsDimmedWhileTheDialogIsShown) {
    std::optional<QString> answer;
    keep(Dialog::ask(window.get(), "¿Estás seguro?", "Esta acción borrara tus datos localles",
                     {"Cancelar", "Continuar"}),
         &answer);
    Dialog* dialog = Dialog::current();
    ASSERT_NE(dialog, nullptr);
    // Found by object name, and held in a QPointer because the test later checks that it was
    // destroyed.
    QPointer<QWidget> backdrop = window->findChild<QWidget*>("dialogBackdrop");
    ASSERT_FALSE(backdrop.isNull());
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_EQ(backdrop->geometry(), window->rect());
    // No events are processed between the resize and the check, so the backdrop has to follow
    // within the `resize` call itself.
    window->resize(900, 600);
    EXPECT_EQ(backdrop->geometry(), window->rect()) << "it follows the window";
    // `grab()` paints the window together with its child widgets, so a pixel near the corner shows
    // the backdrop's effect on the window's own colour.
    const QColor dimmed = window->grab().toImage().pixelColor(10, 10);
    EXPECT_LT(dimmed.lightness(), window->palette().color(QPalette::Window).lightness());
    ASSERT_TRUE(dialog->choose("Cancelar"));
    // Checked before spinning: the dim is already gone when `choose` returns, ahead of the caller
    // getting its answer.
    EXPECT_TRUE(backdrop.isNull());
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, QString("Cancelar"));
}

TEST_F(DialogTest, ConfirmIsTrueOnlyForContinue) {
    struct Case {
        const char* press;
        bool expected;
    };
    // A null `press` stands for rejecting the dialog without any button, which must count as a
    // refusal just like Cancelar.
    for (const Case& c : {Case{"Continuar", true}, Case{"Cancelar", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.press ? c.press : "rejected");
        std::optional<bool> confirmed;
        keep(Dialog::confirm(window.get(), "¿Estás completamente seguro?",
                             "Esta acción no se puede deshacer. Eliminará permanentemente sus datos..",
                             "Cancelar", "Continuar"),
             &confirmed);
        Dialog* dialog = Dialog::current();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->button("Continuar")->property("variant"), "primary");
        EXPECT_EQ(dialog->button("Cancelar")->property("variant"), "outline");
        if (c.press) {
            dialog->choose(c.press);
        } else {
            dialog->reject();
        }
        EXPECT_TRUE(spinUntil([&] { return confirmed.has_value(); }));
        // An empty optional equals neither true nor false, so a missing answer fails here in all
        // three cases.
        EXPECT_EQ(confirmed, c.expected);
    }
}

TEST_F(DialogTest, AWindowClosingUnderAnOpenDialogAnswersNothing) {
    std::optional<QString> answer;
    keep(Dialog::ask(window.get(), "Título", "Texto", {"Aceptar"}), &answer);
    ASSERT_NE(Dialog::current(), nullptr);
    // Destroys the dialog's parent while the caller is still waiting; the caller must nevertheless
    // be resumed, with no button's text.
    window.reset();
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, QString());
}

TEST_F(DialogTest, ButtonThatDoesNotCloseLetsTheDialogCheckFirst) {
    auto* field = new QLineEdit();
    auto* dialog = new Dialog(window.get(), "Recuperar contraseña", field);
    dialog->addButton("Cancelar");
    // The last argument keeps the dialog open on a click: `buttonClicked` is emitted, and the
    // handler below decides whether to call `finish`.
    QPushButton* send = dialog->addButton("Enviar", ButtonVariant::primary, false);
    QObject::connect(dialog, &Dialog::buttonClicked, dialog, [dialog, field](const QString& text) {
        if (text == "Enviar" && !field->text().isEmpty()) dialog->finish("Enviar");
    });
    std::optional<QString> answer;
    // The result can be awaited before the dialog is opened; the task simply stays suspended until
    // `finish` supplies the answer.
    keep(dialog->result(), &answer);
    dialog->open();

    EXPECT_EQ(dialog->body(), field);
    EXPECT_EQ(dialog->text(), QString());
    send->click();  // empty field: stays open
    // Gives an answer wrongly sent by the first click the chance to arrive, so that the check
    // below means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(Dialog::current(), dialog);
    field->setText("ana@example.com");
    send->click();
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, "Enviar");
}

TEST_F(DialogTest, ADisabledButtonCannotBeChosen) {
    auto* dialog = new Dialog(window.get(), "T", "x", {"Cancelar", "Guardar"});
    dialog->open();
    dialog->button("Guardar")->setEnabled(false);
    // `choose` reports false both for a disabled button and for a text no button has, and in
    // neither case does it answer the dialog.
    EXPECT_FALSE(dialog->choose("Guardar"));
    EXPECT_FALSE(dialog->choose("Otro"));
    EXPECT_FALSE(dialog->isAnswered());
    EXPECT_TRUE(dialog->choose("Cancelar"));
    // Read without spinning, since `choose` has recorded the answer by the time it returns.
    EXPECT_EQ(dialog->answer(), "Cancelar");
}

}  // namespace dialog_test
