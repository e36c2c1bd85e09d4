/*
 * Checks how the column widths of a table are shared out, with real tables laid out under the
 * application's style. Columns with a weight divide the room left by the others, and no column
 * goes below the width of its title. A second test keeps one table and its fit through several
 * changes of cells, title and font, and compares each result with a table built from scratch.
 */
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
    // The two wider tables have room for all titles; 260 pixels are too few, so that one must
    // overflow.
    for (const Case c : {Case{1200, true}, Case{700, true}, Case{260, false}}) {
        SCOPED_TRACE(c.width);
        QTableWidget table(2, 4);
        table.setStyleSheet(appStyleSheet());
        table.setHorizontalHeaderLabels({"Identificación", "Razon Social/Nombre", "Estado", "Acción"});
        table.setItem(0, 1, new QTableWidgetItem("Ferretería y Materiales de Construcción Castillo S.A."));
        table.setItem(0, 2, new QTableWidgetItem("ACT"));
        // Weights 1 and 3 split what the two unweighted columns leave: of 800 pixels, 200 and 600.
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
            // Exact on purpose: rounding may neither leave a gap at the right nor bring up a
            // scroll bar.
            EXPECT_EQ(total, viewport);
            // A first column held at its title width has more than its share, so the proportion is
            // checked only above that. The tolerance covers rounding: 803 pixels split as 200 and
            // 603 are 3 away from three times 200.
            if (header->sectionSize(0) > fit.titleWidth(0)) {
                EXPECT_NEAR(header->sectionSize(1), 3 * header->sectionSize(0), 3) << "in their proportions";
            }
        } else {
            EXPECT_GT(total, viewport);
            EXPECT_GT(table.horizontalScrollBar()->maximum(), 0);
        }
    }
}

// The widths of cells shown before are taken again without measuring, so they must be what a fresh
// layout of those cells gives: after other cells, after a renamed title and after another font.
TEST(ColumnFit, CellsShownAgainGetTheWidthsAFreshLayoutGives) {
    const auto makeTable = [](QTableWidget& table) {
        table.setStyleSheet(appStyleSheet());
        table.setHorizontalHeaderLabels({"Nombre", "Tipo", "Estado"});
        table.resize(700, 300);
    };
    // Only the middle column differs between calls, so a change in the widths comes from the type
    // texts.
    const auto put = [](QTableWidget& table, const QStringList& tipos) {
        for (int row = 0; row < tipos.size(); ++row) {
            table.setItem(row, 0, new QTableWidgetItem("Distribuidora del Istmo S.A."));
            table.setItem(row, 1, new QTableWidgetItem(tipos[row]));
            table.setItem(row, 2, new QTableWidgetItem(row % 2 ? "Inactivo" : "Activo"));
        }
    };
    const auto widths = [](const QTableWidget& table) {
        QList<int> out;
        for (int col = 0; col < table.columnCount(); ++col) out << table.horizontalHeader()->sectionSize(col);
        return out;
    };
    // What a table laid out once with these cells, title and font shows.
    const auto fresh = [&](const QStringList& tipos, const QString& tipoTitle, int pointSize) {
        QTableWidget table(2, 3);
        makeTable(table);
        table.horizontalHeaderItem(1)->setText(tipoTitle);
        // A size of 0 keeps the font the table already has.
        if (pointSize > 0) table.setFont(QFont(table.font().family(), pointSize));
        ColumnFit fit(&table, {1, 0, 0});
        table.show();
        put(table, tipos);
        fit.relayout();
        QApplication::processEvents();
        return widths(table);
    };
    const QStringList narrow{"01", "01"}, wide{"Consumidor final", "01"};

    QTableWidget table(2, 3);
    makeTable(table);
    ColumnFit fit(&table, {1, 0, 0});
    table.show();
    // The first two rounds bring each set of cells for the first time; the last two bring them
    // back, which is where remembered widths would be used. The same fit has to live through all
    // four.
    for (const QStringList& tipos : {narrow, wide, narrow, wide}) {
        put(table, tipos);
        fit.relayout();
        QApplication::processEvents();
        EXPECT_EQ(widths(table), fresh(tipos, "Tipo", 0)) << tipos.join(",").toStdString();
    }
    // If both sets gave equal widths, the loop above would pass even with widths left over from
    // the other set.
    EXPECT_NE(fresh(narrow, "Tipo", 0), fresh(wide, "Tipo", 0)) << "the cells must change the widths";

    // The narrow cells were shown before under the shorter title, so widths remembered by cells
    // alone would be wrong here.
    table.horizontalHeaderItem(1)->setText("Tipo de receptor fiscal");
    put(table, narrow);
    fit.relayout();
    QApplication::processEvents();
    EXPECT_EQ(widths(table), fresh(narrow, "Tipo de receptor fiscal", 0));

    // The title goes back first, which leaves the font as the only difference from the earlier
    // rounds with the wide cells.
    table.horizontalHeaderItem(1)->setText("Tipo");
    table.setFont(QFont(table.font().family(), 20));
    put(table, wide);
    fit.relayout();
    QApplication::processEvents();
    EXPECT_EQ(widths(table), fresh(wide, "Tipo", 20));
}

}  // namespace column_fit_test
