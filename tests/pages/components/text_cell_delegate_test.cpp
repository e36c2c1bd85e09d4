#include "pages/components/text_cell_delegate.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "pages/components/app_style.h"

namespace text_cell_delegate_test {

// The table drawn by the style's own delegate and by the text cell delegate, pixel for pixel: plain,
// accented, empty and cut texts, and the cells it leaves to the style (the current one with the
// focus, a checkable one, one with an icon, a multi-line one), at several row heights and fonts.
TEST(TextCellDelegate, DrawsTheSamePixelsAsTheStyle) {
    struct Case {
        int rowHeight;  // 0: the view's own
        int pointSize;  // 0: the application's
        int width;
    };
    for (const Case c : {Case{0, 0, 700}, Case{21, 0, 500}, Case{26, 0, 900}, Case{27, 12, 500},
                         Case{33, 11, 600}, Case{24, 7, 400}}) {
        SCOPED_TRACE(testing::Message() << c.rowHeight << " " << c.pointSize << " " << c.width);
        QTableWidget table(6, 3);
        QString sheet = appStyleSheet();
        if (c.pointSize > 0) sheet += QString("QTableWidget { font-size: %1pt; }").arg(c.pointSize);
        table.setStyleSheet(sheet);
        table.setHorizontalHeaderLabels({"Identificación", "Razon Social/Nombre", "Correo"});
        table.verticalHeader()->setVisible(false);
        table.setTextElideMode(Qt::ElideRight);
        table.setWordWrap(false);
        if (c.rowHeight > 0) table.verticalHeader()->setDefaultSectionSize(c.rowHeight);
        const QString longName = "Ferretería y Materiales de Construcción Castillo S.A. del Istmo de Panamá";
        const QStringList names{"María González Pérez", longName, "Peña", "", "José Núñez Díaz",
                                "Línea uno\nlínea dos"};
        for (int row = 0; row < names.size(); ++row) {
            table.setItem(row, 0, new QTableWidgetItem(QString("8-%1-%2").arg(row * 137).arg(row * 99991)));
            table.setItem(row, 1, new QTableWidgetItem(names[row]));
            table.setItem(row, 2, new QTableWidgetItem(QString("cliente%1@correo.pa").arg(row * 12345)));
        }
        table.item(2, 2)->setCheckState(Qt::Checked);
        table.item(4, 0)->setIcon(table.style()->standardIcon(QStyle::SP_ArrowForward));
        table.resize(c.width, 300);
        table.show();
        table.setFocus();
        table.setCurrentCell(0, 0);
        QApplication::processEvents();
        ASSERT_GT(table.fontMetrics().horizontalAdvance(longName), table.columnWidth(1)) << "a cut text";

        table.setItemDelegate(new QStyledItemDelegate(&table));
        const QImage byStyle = table.viewport()->grab().toImage();
        table.setItemDelegate(new TextCellDelegate(&table));
        const QImage byDelegate = table.viewport()->grab().toImage();
        ASSERT_EQ(byStyle.size(), byDelegate.size());
        int differing = 0;
        for (int y = 0; y < byStyle.height(); ++y)
            for (int x = 0; x < byStyle.width(); ++x)
                differing += byStyle.pixel(x, y) != byDelegate.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace text_cell_delegate_test
