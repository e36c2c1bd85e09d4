/*
 * Checks the Selling page with a certificate and without one, a choice the fixtures make through
 * the virtual withCertificate(). The page reads its certificates after it is shown, so the tests
 * spin until isLoading() turns false before they look at left() and right(). The layout tests also
 * call settle() after a resize or a change of customer, so that geometry is read once the new
 * layout is in place.
 */
#include "pages/selling/selling.h"

#include <QLabel>
#include <QProgressBar>

#include "pages/components/app_scaffold.h"
#include "pages/components/card.h"
#include "pages/selling/selling_fixture.h"
#include "pages/selling/selling_right.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

namespace selling_test {

using namespace selling_test;

class SellingGateTest : public SellingFixture {
  protected:
    // The answer comes from a field, so a derived fixture changes it by assigning the field and
    // needs no override of its own.
    bool withCertificate() const override { return _withCertificate; }
    bool _withCertificate = true;
};

class SellingWithoutCertificateTest : public SellingGateTest {
  protected:
    // The flag is cleared before the base SetUp() runs, so setup code that asks withCertificate()
    // already gets false. In the other order it would see the default, true.
    void SetUp() override {
        _withCertificate = false;
        SellingGateTest::SetUp();
    }
};

TEST_F(SellingGateTest, WithACertificateBothPanels) {
    // Until the certificates are read (from the first showing on): the title, a progress indicator,
    // no action.
    auto* page = new Selling();
    EXPECT_TRUE(page->isLoading());
    EXPECT_EQ(page->scaffold()->title(), "Vender");
    EXPECT_NE(page->findChild<QProgressBar*>("progreso"), nullptr);
    EXPECT_EQ(page->findChild<QPushButton*>("titleButton:Impresora"), nullptr);
    EXPECT_TRUE(page->scaffold()->hasDrawer());
    show(page);

    ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->hasCertificate());
    EXPECT_NE(page->findChild<QPushButton*>("titleButton:Impresora"), nullptr);
    ASSERT_NE(page->left(), nullptr);
    ASSERT_NE(page->right(), nullptr);
    EXPECT_EQ(page->findChild<Card*>("firmaFaltante"), nullptr);
}

TEST_F(SellingGateTest, SideBySideFromAWidthOf600) {
    // 600 is the narrowest width with two columns. The resize to 599 further down stacks them, so
    // the two together pin the limit to the pixel.
    auto* page = show(new Selling(), {600, 700});
    ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }));
    kestrova::test::settle();
    EXPECT_TRUE(page->isSideBySide());
    // QRect::right() is left + width - 1, so panels that touch still pass the strict comparison:
    // one at x 0 with width 300 ends at 299, and its neighbour may begin at 300.
    EXPECT_LT(page->left()->geometry().right(), page->right()->geometry().left());
    EXPECT_EQ(page->left()->geometry().top(), page->right()->geometry().top());

    // The panels keep what they hold when the layout changes.
    run(controller().dispatch(CartItemAdded{producto(101, "AB-12", "Café molido", 10.0, 5)}));
    page->resize(599, 700);
    kestrova::test::settle();
    EXPECT_FALSE(page->isSideBySide());
    EXPECT_LE(page->left()->geometry().bottom(), page->right()->geometry().top());
    // Looked up under left() after the resize: the cart line has to survive the change from
    // columns to rows.
    EXPECT_NE(page->left()->findChild<QWidget*>("cartLine:AB-12"), nullptr);
    page->resize(800, 700);
    kestrova::test::settle();
    EXPECT_TRUE(page->isSideBySide());
}

TEST_F(SellingGateTest, ALongCustomerNameLeavesBothPanesHalfTheCounter) {
    auto* page = show(new Selling(), {800, 600});
    ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }));
    run(controller().dispatch(CartItemAdded{producto(101, "AB-12", "Café molido 500g", 10.0, 5)}));
    const QString nombre = QStringLiteral("Distribuidora Comercial de Productos Alimenticios del Istmo.");
    // Holds the name at 60 characters, so that an edit to the literal can't quietly make it short
    // enough to fit the tile.
    ASSERT_EQ(nombre.size(), 60);
    controller().clienteSeleccionado.set(cliente(11, nombre, "8-123-456"));
    kestrova::test::settle();
    ASSERT_TRUE(page->isSideBySide());
    // One pixel of difference is allowed because an odd width can't be halved: 799 splits into 399
    // and 400.
    EXPECT_LE(std::abs(page->left()->width() - page->right()->width()), 1)
        << page->left()->width() << " and " << page->right()->width();

    // The name is cut to the tile and whole in its tooltip; the cart's description keeps its room.
    auto* tile = page->right()->findChild<SellingTile*>("tile:Cliente");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->value(), nombre);
    auto* valor = tile->findChild<QLabel*>("tileValue");
    ASSERT_TRUE(valor);
    EXPECT_NE(valor->text(), nombre);
    EXPECT_TRUE(valor->text().endsWith(QChar(0x2026))) << valor->text().toStdString();
    EXPECT_EQ(valor->toolTip(), nombre);
    // Maps the label's right edge into the page's coordinates, which catches a label that runs
    // past the page.
    EXPECT_LE(valor->mapTo(page, QPoint(valor->width(), 0)).x(), page->width());
    auto* descripcion =
        page->left()->findChild<QWidget*>("cartLine:AB-12")->findChild<QLineEdit*>("descripcion");
    ASSERT_TRUE(descripcion);
    // Measures the text in the field's own font, so the check holds for whatever font the platform
    // supplies.
    EXPECT_GE(descripcion->width(), descripcion->fontMetrics().horizontalAdvance("Café molido 500g"));

    // A short name reads whole, and the panes stay as they were.
    const int ancho = page->right()->width();
    controller().clienteSeleccionado.set(cliente(12, QStringLiteral("Ana"), "8-1-2"));
    kestrova::test::settle();
    // The label found earlier is read again, so the tile has to update that same label when the
    // customer changes.
    EXPECT_EQ(valor->text(), "Ana");
    EXPECT_EQ(page->right()->width(), ancho);
}

TEST_F(SellingGateTest, ThePrintButtonOpensThePrintSettings) {
    auto* router = show(new AppRouter(appRoutes(), "/selling"));
    auto* page = qobject_cast<Selling*>(router->currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }));
    QTest::mouseClick(page->findChild<QPushButton*>("titleButton:Impresora"), Qt::LeftButton);
    EXPECT_EQ(router->location(), "/print-setting");
    EXPECT_EQ(router->depth(), 2);
}

TEST_F(SellingWithoutCertificateTest, OnlyTheWarningCard) {
    auto* page = show(new Selling());
    ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->hasCertificate());
    EXPECT_EQ(page->left(), nullptr);
    EXPECT_EQ(page->right(), nullptr);
    // Searches the whole page, so a panel that was built but not returned by right() fails here
    // too.
    EXPECT_EQ(page->findChild<SellingRight*>(), nullptr);
    EXPECT_NE(page->findChild<QPushButton*>("titleButton:Impresora"), nullptr);
    auto* texto = page->findChild<QLabel*>("firmaFaltanteTexto");
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(
        texto->text(),
        "Falta la sincronización con el PAC. Por favor, sincronice la empresa para comenzar a facturar.");
    auto* sincronizar = page->findChild<QPushButton*>("sincronizar");
    ASSERT_NE(sincronizar, nullptr);
    EXPECT_EQ(sincronizar->text(), "Sincronizar");
}

}  // namespace selling_test
