#include <QRadioButton>

#include "pages/selling/selling_fixture.h"
#include "pages/selling/selling_right.h"

namespace selling_right_layout_test {

using namespace selling_test;

class SellingRightLayoutTest : public SellingFixture {};

// "Enviar" stays under the cashier's pointer whichever payment type is chosen, also on a small
// window, where the panel has no room to spare.
TEST_F(SellingRightLayoutTest, EnviarKeepsItsPlaceAcrossPaymentTypes) {
    for (const QSize size : {QSize(1024, 600), QSize(420, 600)}) {
        SCOPED_TRACE(size.width());
        auto* panel = show(new SellingRight(), size);
        ASSERT_TRUE(
            spinUntil([&] { return panel->findChild<QRadioButton*>("tipoPago:Efectivo") != nullptr; }));
        auto* enviar = panel->findChild<QPushButton*>("enviar");
        const auto place = [&] {
            kestrova::test::settle();  // the layouts settle over a few posted requests
            return QRect(enviar->mapTo(panel, QPoint(0, 0)), enviar->size());
        };
        QList<QRect> places;
        for (const char* tipo : {"tipoPago:Efectivo", "tipoPago:Tarjeta Crédito", "tipoPago:Efectivo"}) {
            auto* radio = panel->findChild<QRadioButton*>(QString::fromUtf8(tipo));
            ASSERT_NE(radio, nullptr);
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, 8));
            ASSERT_TRUE(radio->isChecked());
            places << place();
        }
        EXPECT_TRUE(panel->rect().contains(places[0])) << "Enviar lies outside the panel";
        EXPECT_EQ(places[1], places[0]);
        EXPECT_EQ(places[2], places[0]);
        EXPECT_TRUE(panel->findChild<QLineEdit*>("efectivo")->isVisibleTo(panel));
    }
}

}  // namespace selling_right_layout_test
