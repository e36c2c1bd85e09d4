#include "pages/components/field_error.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "pages/components/app_style.h"

namespace field_error_test {

// Showing a check's error under a field moves nothing below it: the line's room is kept while it
// is hidden, so a click aimed at the next field still lands there. The message fits its line.
TEST(FieldError, ShowingAnErrorMovesNothingBelowIt) {
    applyAppStyle(*qApp);
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* monto = new QLineEdit;
    QLabel* error = fieldErrorLabel("montoError");
    auto* siguiente = new QLineEdit;
    layout->addWidget(monto);
    layout->addWidget(error);
    layout->addWidget(siguiente);
    layout->addStretch();
    form.resize(400, 300);
    form.show();
    QApplication::processEvents();
    const int before = siguiente->y();
    EXPECT_TRUE(error->isHidden());

    EXPECT_FALSE(showFieldError(error, QStringLiteral("Monto es requerido")));
    QApplication::processEvents();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(siguiente->y(), before);
    EXPECT_GE(error->height(), error->fontMetrics().height()) << "the message has its line";
    EXPECT_EQ(error->toolTip(), "Monto es requerido");

    EXPECT_TRUE(showFieldError(error, std::nullopt));
    QApplication::processEvents();
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(siguiente->y(), before);
}

}  // namespace field_error_test
