/*
 * Checks the side sheet from which a sale picks its customer: choosing a row by button, double
 * click or Enter, naming a final consumer, searching, adding a customer, and how the table fits
 * small windows. SetUp stores one active and one deactivated customer and opens the sheet over a
 * plain window. Tests that need another window size or a router close that sheet, let its deferred
 * deletion run, and open a new one. Results are read from controller(), which holds the choice,
 * and from clienteController(), which holds the list and its search.
 */
#include "pages/customer_sheet/customer_sheet.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>

#include "pages/components/app_style.h"
#include "pages/components/side_sheet.h"
#include "pages/selling/selling_fixture.h"
#include "routes/app_router.h"
#include "routes/app_routes.h"

namespace customer_sheet_test {

using namespace selling_test;
using kestrova::test::settle;

class CustomerSheetTest : public SellingFixture {
  protected:
    // The order matters: the customers are stored, the controller's list is refreshed so that it
    // includes them, and a window is shown for the sheet to open over. The state "DES" makes the
    // second customer the inactive one.
    void SetUp() override {
        SellingFixture::SetUp();
        run(Database().agregarClientesLista({cliente(11, "Constructora Istmo S.A.", "8-123-456"),
                                             cliente(12, "Ferretería Cerrada", "8-999-1", "DES")}));
        clienteController().clientes.refresh();
        show(new QWidget());
        open();
    }

    // Waits for exactly two rows, so it suits only the customers of SetUp. Tests that add a third
    // open the sheet themselves and wait for their own count.
    void open() {
        side = CustomerSheet::open(window.get());
        sheet = qobject_cast<CustomerSheet*>(side->content());
        ASSERT_TRUE(spinUntil([&] { return table()->rowCount() == 2 && !table()->isHidden(); }));
    }
    QTableWidget* table() const { return sheet->findChild<QTableWidget*>("clientes"); }
    // Null when the row has no button in its action column, which is how a deactivated customer
    // appears.
    QPushButton* chooseButton(int row) const {
        return qobject_cast<QPushButton*>(table()->cellWidget(row, 5));
    }
    // A closed sheet may already have been deleted, which leaves the guarded pointer null; both
    // cases count as closed.
    bool closed() const { return side.isNull() || side->isClosed(); }

    // The final-consumer dialog with `name` typed, after "Guardar".
    Dialog* saveFinalConsumer(const QString& name) {
        QTest::mouseClick(sheet->findChild<QPushButton*>("final"), Qt::LeftButton);
        Dialog* dialog = Dialog::current();
        EXPECT_NE(dialog, nullptr);
        // ASSERT cannot be used in a function that returns a value, so a missing dialog is
        // recorded above and null is returned for the caller to assert on.
        if (!dialog) return nullptr;
        EXPECT_EQ(dialog->title(), "Consumidor Final");
        EXPECT_EQ(dialog->buttonTexts(), (QStringList{"Cancelar", "Guardar"}));
        auto* field = dialog->findChild<QLineEdit*>("nombreConsumidor");
        // Each opening starts blank, even after an earlier dialog was cancelled with text in it.
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(field->placeholderText().isEmpty());
        field->setText(name);
        dialog->choose("Guardar");
        return dialog;
    }

    // Belongs to the sheet in side and is valid only as long as that lives, so it is taken again
    // after every opening.
    CustomerSheet* sheet = nullptr;
    QPointer<SideSheet> side;
};

TEST_F(CustomerSheetTest, ListsEveryCustomerAndOnlyActiveOnesCanBeChosen) {
    QStringList headers;
    for (int c = 0; c < table()->columnCount(); ++c) headers << table()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Identificación", "Razon Social/Nombre", "Teléfono", "Correo", "Estado",
                                    "Acción"}));
    EXPECT_EQ(table()->item(0, 1)->text(), "Constructora Istmo S.A.");
    EXPECT_EQ(table()->item(1, 4)->text(), "Desactivado");
    ASSERT_NE(chooseButton(0), nullptr);
    EXPECT_EQ(chooseButton(0)->text(), "Seleccionar");
    // The second customer is deactivated: listed, but without a button.
    EXPECT_EQ(chooseButton(1), nullptr);

    // Set beforehand so that the check below can tell whether choosing a customer touches it.
    controller().consumidorFinal.set(QString("Juan"));
    QTest::mouseClick(chooseButton(0), Qt::LeftButton);
    ASSERT_TRUE(controller().clienteSeleccionado.value());
    EXPECT_EQ(controller().clienteSeleccionado.value()->id, 11);
    EXPECT_EQ(controller().consumidorFinal.value(), QString("Juan"));  // left as it was
    EXPECT_TRUE(spinUntil([&] { return closed(); }));
}

TEST_F(CustomerSheetTest, FinalConsumerWithATrimmedName) {
    // A customer is already chosen, so the test can see both that a blank name keeps it and that a
    // real name clears it.
    controller().clienteSeleccionado.set(cliente(11, "Constructora Istmo S.A.", "8-123-456"));
    // Blanks only: nothing happens, the dialog stays.
    Dialog* dialog = saveFinalConsumer("   ");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isAnswered());
    EXPECT_TRUE(controller().clienteSeleccionado.value().has_value());
    // Cancelling ends the dialog only; the sheet under it stays open.
    dialog->choose("Cancelar");
    settle();
    EXPECT_FALSE(closed());

    dialog = saveFinalConsumer("  María Gómez  ");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isAnswered());
    EXPECT_EQ(controller().consumidorFinal.value(), QString("María Gómez"));
    // A sale goes either to a chosen customer or to a final consumer, so saving the name drops the
    // customer.
    EXPECT_EQ(controller().clienteSeleccionado.value(), std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return closed(); }));
}

TEST_F(CustomerSheetTest, TheSearchFiltersTheSharedList) {
    QTest::keyClicks(sheet->findChild<QLineEdit*>("busqueda"), "istmo");
    // Of the two stored customers only "Constructora Istmo S.A." contains the text, whatever its
    // letter case.
    ASSERT_TRUE(spinUntil([&] { return table()->rowCount() == 1 && !table()->isHidden(); }));
    EXPECT_EQ(table()->item(0, 0)->text(), "8-123-456");
    EXPECT_EQ(clienteController().busqueda.value(), QString("istmo"));
}

// On a small window the choose button is in sight without scrolling sideways, long texts and all.
TEST_F(CustomerSheetTest, TheChooseButtonIsInSightOnASmallWindow) {
    // Long in name, identification and mail at once, to push the columns as wide as they will go.
    // It becomes the third row.
    ClienteModel largo =
        cliente(13, "Distribuidora Internacional de Materiales de Construcción del Istmo S.A.",
                "155596713-2-2015-000045");
    largo.correo = "departamento.de.compras.y.suministros@distribuidora-istmo.com.pa";
    run(Database().agregarCliente(largo));
    for (const QSize size : {QSize(800, 600), QSize(1024, 600)}) {
        SCOPED_TRACE(size.width());
        side->close();
        // close() alone may leave the old sheet waiting for deletion. Running the deferred deletes
        // removes it before the next window and sheet are made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        show(new QWidget(), size);
        side = CustomerSheet::open(window.get());
        sheet = qobject_cast<CustomerSheet*>(side->content());
        ASSERT_TRUE(spinUntil([&] { return table()->rowCount() == 3 && !table()->isHidden(); }));
        settle();  // the layout the rows asked for
        // A maximum of 0 means that there is nothing to scroll sideways.
        EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);
        // Row 1 is the deactivated customer and has no button to look for.
        for (int row : {0, 2}) {
            QPushButton* choose = chooseButton(row);
            ASSERT_NE(choose, nullptr);
            // The button's rectangle is moved into viewport coordinates, so that it can be
            // compared with the area the table really shows.
            const QRect onViewport(choose->mapTo(table()->viewport(), QPoint(0, 0)), choose->size());
            EXPECT_TRUE(table()->viewport()->rect().contains(onViewport)) << row;
            // Lying inside the viewport is not enough, since a parent could still clip the button.
            // The visible region takes that clipping into account and must equal the whole button.
            EXPECT_TRUE(choose->visibleRegion().boundingRect() == choose->rect()) << row;
        }
        EXPECT_EQ(table()->item(2, 1)->toolTip(), largo.nombre);
    }
}

// At the counter's smallest window every column's title reads whole and the columns fill the sheet
// without scrolling; a long name is cut at its end and reads whole in its tooltip.
TEST_F(CustomerSheetTest, AtEightHundredBySixHundredEveryTitleReadsWholeAndACutNameHasItsTooltip) {
    ClienteModel largo =
        cliente(13, "Ferretería y Materiales de Construcción Hermanos Castillo Quintero S.A.",
                "155596713-2-2015-000045");
    largo.telefono = "+507 6123-4567 / 6987-6543";
    largo.correo = "departamento.de.compras@ferreteria-castillo-quintero.com.pa";
    run(Database().agregarCliente(largo));
    side->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    show(new QWidget(), QSize(800, 600));
    // Applied before the sheet opens, so the columns are sized with the same font and padding that
    // are measured below.
    window->setStyleSheet(appStyleSheet());  // the application's look: bold, padded titles
    side = CustomerSheet::open(window.get());
    sheet = qobject_cast<CustomerSheet*>(side->content());
    ASSERT_TRUE(spinUntil([&] { return table()->rowCount() == 3 && !table()->isHidden(); }));
    settle();  // the layout the rows asked for

    QHeaderView* header = table()->horizontalHeader();
    int total = 0;
    for (int c = 0; c < table()->columnCount(); ++c) {
        const QString title = table()->horizontalHeaderItem(c)->text();
        SCOPED_TRACE(title.toStdString());
        // The size hint includes the header's padding and margins, while the next check compares
        // the bare width of the text.
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "the title is cut";
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(title));
        EXPECT_EQ(table()->horizontalHeaderItem(c)->toolTip(), title);
        total += header->sectionSize(c);
    }
    EXPECT_LE(total, table()->viewport()->width());
    // One pixel of slack allows for rounding when the width is shared out among the columns.
    EXPECT_GE(total, table()->viewport()->width() - 1) << "the columns fill the sheet";
    EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0);

    EXPECT_EQ(table()->textElideMode(), Qt::ElideRight);
    for (int c : {0, 1, 2, 3}) {
        QTableWidgetItem* cell = table()->item(2, c);
        SCOPED_TRACE(cell->text().toStdString());
        // First makes sure that the text really is wider than its column, otherwise the tooltip
        // check would say nothing about cut texts.
        EXPECT_GT(table()->fontMetrics().horizontalAdvance(cell->text()), header->sectionSize(c))
            << "a text this long is cut";
        EXPECT_EQ(cell->toolTip(), cell->text());
    }
    EXPECT_EQ(table()->item(2, 1)->toolTip(), largo.nombre);
}

// A double click or Enter on a row chooses it, as its button does; an inactive row stays unchosen.
TEST_F(CustomerSheetTest, ADoubleClickOrEnterOnARowChoosesIt) {
    // A double click as a mouse gives it: a click, then the double click on the same spot.
    const auto doubleClickRow = [&](int row) {
        // visualItemRect() answers in viewport coordinates, so the mouse events are sent to the
        // viewport and not to the table.
        const QPoint centre = table()->visualItemRect(table()->item(row, 1)).center();
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, centre);
    };
    doubleClickRow(1);
    // The deactivated row should change nothing, so the loop is left to settle before the sheet is
    // checked for still being open.
    settle();
    EXPECT_FALSE(controller().clienteSeleccionado.value().has_value());
    EXPECT_FALSE(closed());

    doubleClickRow(0);
    // The choice is expected as soon as the click returns; only the closing of the sheet is
    // awaited.
    ASSERT_TRUE(controller().clienteSeleccionado.value().has_value());
    EXPECT_EQ(controller().clienteSeleccionado.value()->id, 11);
    EXPECT_TRUE(spinUntil([&] { return closed(); }));

    // Clears the first choice, so that the next one can only come from the Enter key.
    controller().clienteSeleccionado.set(std::nullopt);
    open();
    table()->setFocus();
    // Enter acts on the current row, so the table needs both the focus and a current cell.
    table()->setCurrentCell(0, 1);
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_TRUE(controller().clienteSeleccionado.value().has_value());
    EXPECT_EQ(controller().clienteSeleccionado.value()->id, 11);
    EXPECT_TRUE(spinUntil([&] { return closed(); }));
}

// Each keystroke reads a bounded list; the sheet says when more customers match than it shows.
TEST_F(CustomerSheetTest, ManyMatchesAreBoundedAndSaidSo) {
    // With the two customers of SetUp the database holds two more than the sheet may show, which
    // is enough to bring up the notice.
    const int64_t limite = ClienteController::kClientesEnSelector;
    std::vector<ClienteModel> muchos;
    // The ids start at 100 to stay clear of 11 and 12.
    for (int64_t i = 0; i < limite; ++i)
        muchos.push_back(cliente(100 + i, QString("Comercial %1").arg(i), QString("3-%1").arg(i)));
    run(Database().agregarClientesLista(muchos));
    auto* mas = sheet->findChild<QLabel*>("masClientes");
    ASSERT_NE(mas, nullptr);
    EXPECT_TRUE(mas->isHidden());

    // The customers went straight into the database, so the controller's list has to be told to
    // read again.
    clienteController().clientes.refresh();
    ASSERT_TRUE(spinUntil([&] { return !clienteController().clientes.isLoading() && !table()->isHidden(); }));
    EXPECT_EQ(table()->rowCount(), limite);
    EXPECT_FALSE(mas->isHidden());
    EXPECT_TRUE(mas->text().contains(QString::number(limite)));

    QTest::keyClicks(sheet->findChild<QLineEdit*>("busqueda"), "comercial 4");
    // The numbers are not padded, so "comercial 4" matches 4 and 40 to 49, eleven in all. That
    // count needs a limit of at least 50 and at most 400, as "Comercial 400" would match too.
    ASSERT_TRUE(spinUntil([&] { return table()->rowCount() == 11 && !table()->isHidden(); }));
    EXPECT_TRUE(mas->isHidden());
}

TEST_F(CustomerSheetTest, AddOpensAnEmptyCustomerForm) {
    // The sheet of SetUp lies over a plain window. Adding a customer navigates, so this test needs
    // a router beneath the sheet.
    side->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* router = show(new AppRouter(appRoutes(), "/selling"));
    side = CustomerSheet::open(router);
    sheet = qobject_cast<CustomerSheet*>(side->content());
    // This is the customer that the form would edit, not the one chosen for the sale. It is set
    // first to show that adding clears it and the form opens empty.
    clienteController().clienteSeleccionado.set(cliente(11, "Constructora Istmo S.A.", "8-123-456"));
    QTest::mouseClick(sheet->findChild<QPushButton*>("agregarCliente"), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return closed(); }));
    EXPECT_EQ(clienteController().clienteSeleccionado.value(), std::nullopt);
    EXPECT_EQ(router->location(), "/customer/form");
}

}  // namespace customer_sheet_test
