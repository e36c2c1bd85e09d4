#include "pages/components/column_fit.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include "pages/components/app_style.h"

namespace column_fit_test {

// At any width every title reads whole; a wide table is filled by the weighted columns in their
// proportions, a table narrower than its titles scrolls sideways instead of cutting them.
TEST(ColumnFit, TitlesStayWholeAndTheWeightedColumnsShareTheRest) {
    struct Case {
        int width;
        bool fills;
    };
    for (const Case c : {Case{1200, true}, Case{700, true}, Case{260, false}}) {
        SCOPED_TRACE(c.width);
        QTableWidget table(2, 4);
        table.setStyleSheet(appStyleSheet());
        table.setHorizontalHeaderLabels({"Identificación", "Razon Social/Nombre", "Estado", "Acción"});
        table.setItem(0, 1, new QTableWidgetItem("Ferretería y Materiales de Construcción Castillo S.A."));
        table.setItem(0, 2, new QTableWidgetItem("ACT"));
        ColumnFit fit(&table, {1, 3, 0, 0});
        table.resize(c.width, 300);
        table.show();
        QApplication::processEvents();
        QHeaderView* header = table.horizontalHeader();
        int total = 0;
        for (int col = 0; col < table.columnCount(); ++col) {
            EXPECT_GE(header->sectionSize(col), fit.titleWidth(col)) << col;
            total += header->sectionSize(col);
        }
        const int viewport = table.viewport()->width();
        if (c.fills) {
            EXPECT_EQ(total, viewport);
            if (header->sectionSize(0) > fit.titleWidth(0)) {
                EXPECT_NEAR(header->sectionSize(1), 3 * header->sectionSize(0), 3) << "in their proportions";
            }
        } else {
            EXPECT_GT(total, viewport);
            EXPECT_GT(table.horizontalScrollBar()->maximum(), 0);
        }
    }
}

}  // namespace column_fit_test
