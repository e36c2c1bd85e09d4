/*
 * Checks the card's parts as they are filled, emptied and placed, and the colour a badge is
 * painted in. Widgets handed to the card's footer and title belong to it: clearing or replacing
 * them deletes them at once, which the QPointers show without any turn of the event loop.
 */
#include "pages/components/card.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "pages/components/app_style.h"
#include "pages/components/badge.h"

namespace card_test {

TEST(CardTest, TitleDescriptionContentAndFooter) {
    Card card("Cuenta Login", "Asegúrate de haber iniciado sesión con tu cuenta");
    card.resize(350, 300);
    card.show();
    EXPECT_EQ(card.findChild<QLabel*>("cardTitle")->text(), "Cuenta Login");
    EXPECT_EQ(card.description(), "Asegúrate de haber iniciado sesión con tu cuenta");
    // An empty description hides its label instead of leaving a blank line.
    card.setDescription("");
    EXPECT_FALSE(card.findChild<QLabel*>("cardDescription")->isVisible());

    auto* name = new QLabel("Ana");
    card.addContent(name);
    EXPECT_TRUE(card.isAncestorOf(name));

    QPushButton* recover = card.addFooterButton("Recuperar contraseña", ButtonVariant::ghost);
    QPushButton* login = card.addFooterButton("Login", ButtonVariant::successOutline);
    QCoreApplication::processEvents();  // widgets added to a shown card appear on the next turn
    EXPECT_EQ(card.footerButton("Login"), login);
    // Footer buttons stand from left to right in the order they were added.
    EXPECT_LT(recover->x(), login->x());
    EXPECT_GT(login->geometry().right(), card.width() / 2);  // the footer stands at the right
    QPointer<QPushButton> gone = login;
    card.clearFooter();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(card.footerButton("Recuperar contraseña"), nullptr);

    auto* logout = new QPushButton("Logout");
    card.setTitleTrailing(logout);
    QPointer<QPushButton> first = logout;
    // Null is allowed and means no trailing widget; the one set before is deleted.
    card.setTitleTrailing(nullptr);
    EXPECT_TRUE(first.isNull());
}

TEST(BadgeTest, DrawnInTheColourOfItsTone) {
    applyAppStyle(*qApp);
    Badge badge("0", Tone::neutral);
    badge.show();
    // The tone is changed after the badge is shown, so the colour drawn must follow the new tone
    // and not the one it was built with.
    badge.setTone(Tone::error);
    EXPECT_EQ(badge.tone(), Tone::error);
    const QImage image = badge.grab().toImage();
    // Samples at mid width close to the top edge, to read the fill rather than the text.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 2), toneColor(Tone::error));
}

}  // namespace card_test
