#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include "pages/selling/selling_fixture.h"
#include "pages/selling/selling_left.h"

namespace suggestion_focus_test {

using namespace selling_test;

class SuggestionFocusTest : public SellingFixture {
  protected:
    void SetUp() override {
        SellingFixture::SetUp();
        left = show(new SellingLeft());
    }
    QLineEdit* field() const { return left->findChild<QLineEdit*>("busqueda"); }
    // Types `text` into the field as a keyboard does, to whatever has the focus.
    void typeAndWait(const QString& text) {
        QSignalSpy shown(left, &SellingLeft::suggestionsShown);
        QTest::keyClicks(QApplication::focusWidget(), text);
        spinUntil([&] { return !shown.isEmpty(); });
    }
    SellingLeft* left = nullptr;
};

// A suggestion chosen with the mouse leaves the focus in the search field: the list hides once a
// row is chosen, and focus it had taken would go on to the next widget (a cart line's button), where
// the next product typed is lost. With a line already in the cart and without.
TEST_F(SuggestionFocusTest, AProductChosenWithTheMouseLeavesTheNextOneToBeTyped) {
    run(Database().agregarProducto(producto(101, "AB-12", "Café molido", 10.0, 50)));
    run(Database().agregarProducto(producto(102, "CD-34", "Azúcar morena", 2.0, 50)));
    run(Database().agregarProducto(producto(103, "EF-56", "Arroz largo", 1.5, 50)));
    QTest::mouseClick(field(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), field());
    auto* lista = left->findChild<QListView*>("sugerencias");
    const char* typed[] = {"caf", "azu", "arr"};
    for (size_t i = 0; i < std::size(typed); ++i) {
        SCOPED_TRACE(typed[i]);
        typeAndWait(QString::fromUtf8(typed[i]));
        EXPECT_EQ(field()->text(), QString::fromUtf8(typed[i]));
        ASSERT_TRUE(lista->isVisible());
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                          lista->visualRect(lista->model()->index(0, 0)).center());
        ASSERT_TRUE(spinUntil([&] { return cart().items.size() == i + 1; }));
        kestrova::test::settle();
        QWidget* f = QApplication::focusWidget();
        EXPECT_EQ(f, field()) << (f ? f->objectName().toStdString() : "none");
    }
}

}  // namespace suggestion_focus_test
