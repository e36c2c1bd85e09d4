#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "controller/producto_controller.h"
#include "pages/components/list_state.h"
#include "pages/components/paginator.h"
#include "pages/inventory/inventory.h"
#include "pages/selling/selling_fixture.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

namespace search_focus_test {

using kestrova::test::run;
using kestrova::test::spinUntil;
using namespace selling_test;

class SearchFocusTest : public SellingFixture {
  protected:
    void SetUp() override {
        SellingFixture::SetUp();
        InventoryController& c = productoController();
        c.busqueda.set(std::nullopt);
        c.irAPagina(0);
    }
    void TearDown() override {
        productoController().busqueda.set(std::nullopt);
        productoController().irAPagina(0);
        SellingFixture::TearDown();
    }
};

// A page button keeps the focus when its paginator is made anew. Then, typed from the second page,
// each key read again while the list also refreshes on its own: the rows, the paginator and the
// empty state come and go under the field, and every character lands in it with the focus kept there.
TEST_F(SearchFocusTest, APageButtonKeepsTheFocusAndTypingWhileTheListRefreshesKeepsEveryCharacter) {
    std::vector<ProductoModel> lista;
    for (int i = 1; i <= 20; ++i)
        lista.push_back(producto(300 + i, QString("CAFE%1").arg(i), QString("Cafe %1").arg(i), 5, i, true));
    run(Database().agregarProductosLista(lista));
    AppRouter* router = show(new AppRouter(appRoutes(), "/inventory"));
    auto* inventory = qobject_cast<Inventory*>(router->currentPage());
    ASSERT_NE(inventory, nullptr);
    QPointer<Paginator> paginator;
    ASSERT_TRUE(spinUntil([&] {
        for (Paginator* p : inventory->findChildren<Paginator*>())
            if (!p->isHidden() && p->nextButton()) paginator = p;
        return paginator != nullptr && !productoController().productos.isLoading();
    }));
    QTest::mouseClick(paginator->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([] { return productoController().pagina() == 1; }));
    // The paginator is made anew for the page shown; the focus stays on its button, not on the
    // next widget along the page.
    ASSERT_TRUE(spinUntil([&] { return !paginator || paginator->isHidden(); }));
    Paginator* shown = nullptr;
    for (Paginator* p : inventory->findChildren<Paginator*>())
        if (!p->isHidden()) shown = p;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), shown->nextButton())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    auto* buscar = inventory->findChild<QLineEdit*>("buscar");
    ASSERT_NE(buscar, nullptr);
    QTest::mouseClick(buscar, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), buscar);
    struct Key {
        Qt::Key key;
        char text;
        const char* field;
        ListState::State shown;
    };
    const Key keys[] = {
        {Qt::Key_C, 'c', "c", ListState::State::content},
        {Qt::Key_A, 'a', "ca", ListState::State::content},
        {Qt::Key_F, 'f', "caf", ListState::State::content},
        {Qt::Key_E, 'e', "cafe", ListState::State::content},
        {Qt::Key_1, '1', "cafe1", ListState::State::content},
        {Qt::Key_X, 'x', "cafe1x", ListState::State::empty},
        {Qt::Key_Backspace, 0, "cafe1", ListState::State::content},
        {Qt::Key_9, '9', "cafe19", ListState::State::content},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.field);
        // Sent where the keyboard sends it: to whatever has the focus now.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        if (k.text)
            QTest::keyClick(target, k.text);
        else
            QTest::keyClick(target, k.key);
        productoController().productos.refresh();
        ASSERT_TRUE(spinUntil([&] {
            return !productoController().productos.isLoading() &&
                   inventory->list()->listState()->state() == k.shown;
        }));
        QTest::qWait(30);
        EXPECT_EQ(QApplication::focusWidget(), buscar)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : "none");
        EXPECT_EQ(buscar->text(), QString::fromLatin1(k.field));
    }
}

}  // namespace search_focus_test
