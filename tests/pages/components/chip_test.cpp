#include <gtest/gtest.h>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include "pages/components/app_style.h"
#include "pages/components/button.h"
#include "pages/components/icons.h"

namespace chip_test {

// The fill of the chip as drawn, away from its text and rounded ends.
QColor fillOf(QPushButton* chip) {
    return chip->grab().toImage().pixelColor(chip->width() - 16, chip->height() / 2);
}

// Of two exclusive chips the chosen one reads as chosen: filled dark and ticked; the other plain.
TEST(Chip, TheChosenChipIsFilledAndTicked) {
    applyAppStyle(*qApp);
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    QPushButton* factura = makeChip("Factura", &row, "chip:Factura");
    QPushButton* cliente = makeChip("Cliente", &row, "chip:Cliente");
    layout->addWidget(factura);
    layout->addWidget(cliente);
    QButtonGroup group;
    group.setExclusive(true);
    group.addButton(factura);
    group.addButton(cliente);
    factura->setChecked(true);
    row.show();
    QApplication::processEvents();

    for (int turn = 0; turn < 2; ++turn) {
        QPushButton* chosen = turn == 0 ? factura : cliente;
        QPushButton* other = turn == 0 ? cliente : factura;
        SCOPED_TRACE(chosen->text().toStdString());
        EXPECT_TRUE(chosen->isChecked());
        EXPECT_EQ(chosen->property(kIconNameProperty).toString(), "check");
        EXPECT_FALSE(chosen->icon().isNull());
        EXPECT_TRUE(other->icon().isNull());
        EXPECT_LT(fillOf(chosen).lightness() + 100, fillOf(other).lightness()) << "chosen is filled dark";
        cliente->click();
        QApplication::processEvents();
    }
}

}  // namespace chip_test
