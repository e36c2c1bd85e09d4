/*
 * Drives the customer list page through the real router and checks its rows, paging, search, empty
 * state, deletion and refresh from the back-end. The tests store customers first, open
 * "/customer", and wait on listSettled() before they read a cell. After a click or typed text they
 * spin the event loop until the expected rows or page label show, because results arrive later
 * through the loop. The page and the tests share clienteController(): its search text, page of
 * customers and selected customer are read here to confirm what the widgets did.
 */
#include <QSignalSpy>

#include "pages/customer/customer_page_fixture.h"
#include "service/backend/api/cliente_sincro.h"
#include "utils/id_generator.h"
#include "utils/loop_pause.h"

namespace customer_list_test {

using namespace customer_test;

// Names run from "Cliente 01" and identifications from "8-1". The zero padding matters to the
// searches: with nine customers "cliente 0" matches all of them, while "cliente 05" matches one. A
// count of 0 gives an empty vector.
std::vector<ClienteModel> numbered(int count) {
    std::vector<ClienteModel> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(cliente(QString("Cliente %1").arg(i, 2, 10, QChar('0')), QString("8-%1").arg(i)));
    return out;
}

class CustomerListTest : public CustomerPageTest {};

// The counts sit on the edges of a page of seven: 7 still fits one page and has no label, 8 needs
// a second, and 15 = 7 + 7 + 1 needs a third. The cases share one fixture and one database, so
// each pass must clean up after itself.
TEST_F(CustomerListTest, PagesOfSevenUnderThePaginator) {
    const struct {
        int customers;
        QString firstLabel;  // empty: no paginator row
        int firstRows;
    } cases[] = {{0, "", 0}, {7, "", 7}, {8, "Página 1 de 2", 7}, {15, "Página 1 de 3", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customers);
        run(Database().agregarClientesLista(numbered(c.customers)));
        openAt("/customer");
        ASSERT_TRUE(listSettled());
        // An empty list has no first row, so column(2).first() may be read only in the other
        // branch.
        if (c.customers == 0) {
            EXPECT_EQ(list()->state()->state(), ListState::State::empty);
            EXPECT_EQ(list()->state()->emptyText(), "No hay información");
        } else {
            EXPECT_EQ(table()->rowCount(), c.firstRows);
            EXPECT_EQ(column(2).first(), "Cliente 01");
        }
        EXPECT_EQ(pageLabel(), c.firstLabel);
        // With a single page there may be no paginator or no buttons, so the check is skipped
        // then. Where it runs, the list is on the first of several pages: nothing lies before it
        // and something lies after.
        if (Paginator* p = list()->paginator(); p && p->previousButton()) {
            EXPECT_FALSE(p->previousButton()->isEnabled());
            EXPECT_TRUE(p->nextButton()->isEnabled());
        }
        // The page goes away before its customers do. They are read back from the database because
        // deleting needs the stored id.
        router.reset();
        for (const ClienteModel& stored : run(Database().obtenerClientes()))
            run(Database().borrarCliente(*stored.id));
        // The deletes must be written before the next case adds its customers, or its page count
        // would include old ones.
        onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    }
}

TEST_F(CustomerListTest, EightCustomersGiveASecondPageOfOneRow) {
    // Eight customers are one full page of seven plus one row, the smallest list with a second
    // page.
    store(numbered(8));
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    clickNext();
    // The click only asks for the page, so the label is awaited before the rows are read.
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 2 de 2"; }));
    EXPECT_EQ(column(2), QStringList{"Cliente 08"});
    EXPECT_FALSE(list()->paginator()->nextButton()->isEnabled());
    EXPECT_TRUE(list()->paginator()->previousButton()->isEnabled());
}

TEST_F(CustomerListTest, ASearchFromPageThreeShowsTheFirstPageOfTheMatches) {
    // Twenty numbered customers and three named ones make 23, hence four pages of seven.
    std::vector<ClienteModel> many = numbered(20);
    many.push_back(cliente("BANANA S.A.", "155-9"));
    many.push_back(cliente("Anaquel", "E-8-1"));
    many.push_back(cliente("100% Natural", "8-100"));
    store(many);
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    clickNext();
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 2 de 4"; }));
    clickNext();
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 3 de 4"; }));

    QTest::keyClicks(list()->searchField(), "ana");
    // Matches come in the order they were stored, not by name, and "ana" is found inside "BANANA"
    // as well as at the start of "Anaquel". Had the list stayed on page index 2, it would skip 14
    // rows and show neither of the two matches.
    ASSERT_TRUE(spinUntil([&] { return column(2) == QStringList{"BANANA S.A.", "Anaquel"}; }));
    EXPECT_EQ(list()->pageIndex(), 0);
    EXPECT_EQ(pageLabel(), "");
    // "%" is an ordinary character, not a wildcard.
    list()->searchField()->setText("0%");
    // Read as a wildcard, "0%" would also bring "Cliente 01" and every other customer with a 0.
    ASSERT_TRUE(spinUntil([&] { return column(2) == QStringList{"100% Natural"}; }));
    // The identification matches as well, in any letter case.
    list()->searchField()->setText("e-8");
    ASSERT_TRUE(spinUntil([&] { return column(2) == QStringList{"Anaquel"}; }));
}

// Accents are ignored on both sides, in the typed text and in the stored name. So "ñ" counts as
// "n" and also finds "Durán", while "Arroz del Istmo", which has no n, stays out of every result.
TEST_F(CustomerListTest, ASearchIgnoresAccentsAsItIgnoresCase) {
    store({cliente("Café Durán S.A.", "8-1"), cliente("José Peña", "8-2"), cliente("PEÑALBA Hnos.", "8-3"),
           cliente("Arroz del Istmo", "8-4")});
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    const struct {
        const char* typed;
        QStringList names;
    } cases[] = {
        {"cafe", {"Café Durán S.A."}},
        {"CAFÉ", {"Café Durán S.A."}},
        {"duran", {"Café Durán S.A."}},
        {"pena", {"José Peña", "PEÑALBA Hnos."}},
        {"Peña", {"José Peña", "PEÑALBA Hnos."}},
        {"jose p", {"José Peña"}},
        {"ñ", {"Café Durán S.A.", "José Peña", "PEÑALBA Hnos."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // setText replaces the whole search, so each case starts from the rows of the one before
        // without clearing the field.
        list()->searchField()->setText(QString::fromUtf8(c.typed));
        // EXPECT lets the remaining cases run after a miss, and the message prints the rows that
        // were shown instead.
        EXPECT_TRUE(spinUntil([&] { return column(2) == c.names; })) << column(2).join(" | ").toStdString();
    }
}

TEST_F(CustomerListTest, AnotherSearchRefillsTheRowsShownAndTheirButtonsEditTheirOwnCustomer) {
    store(numbered(9));
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    // Column 7 holds the edit button. The pointer is kept to compare identity later, which tells a
    // refilled row from a rebuilt one.
    QToolButton* first = qobject_cast<QToolButton*>(table()->cellWidget(0, 7));
    Paginator* pager = list()->paginator();
    ASSERT_NE(first, nullptr);
    // The same rows and paginator take the next result: nothing is built again per keystroke.
    list()->searchField()->setText("cliente 0");
    // All nine customers match "cliente 0", so the rows look the same before and after. The
    // controller's search text is the visible sign that the new search has been taken up, and only
    // then is it worth waiting for the list to settle.
    ASSERT_TRUE(spinUntil([&] { return clienteController().busqueda.value() == QString("cliente 0"); }));
    ASSERT_TRUE(listSettled());
    EXPECT_EQ(column(2).first(), "Cliente 01");
    EXPECT_EQ(list()->paginator(), pager);
    EXPECT_EQ(pageLabel(), "Página 1 de 2");
    list()->searchField()->setText("cliente 05");
    ASSERT_TRUE(spinUntil([&] { return column(2) == QStringList{"Cliente 05"}; }));
    EXPECT_EQ(table()->cellWidget(0, 7), first);
    list()->searchField()->setText("8-7");
    ASSERT_TRUE(spinUntil([&] { return column(2) == QStringList{"Cliente 07"}; }));
    // Row 0 first showed "Cliente 01" and now shows "Cliente 07" behind a kept button, so the
    // click must open the customer on display, not the one the row began with.
    QTest::mouseClick(qobject_cast<QToolButton*>(table()->cellWidget(0, 7)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    ASSERT_TRUE(clienteController().clienteSeleccionado.value().has_value());
    EXPECT_EQ(clienteController().clienteSeleccionado.value()->nombre, "Cliente 07");
}

TEST_F(CustomerListTest, PagingRefillsTheSameRowsAndPaginatorAndTheButtonsEditTheRecordShown) {
    // Sixteen customers split into 7, 7 and 2: page two starts at "Cliente 08" and page three
    // holds 15 and 16.
    store(numbered(16));
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    Paginator* pager = list()->paginator();
    QToolButton* first = qobject_cast<QToolButton*>(table()->cellWidget(0, 7));
    clickNext();
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 2 de 3"; }));
    EXPECT_EQ(list()->paginator(), pager);
    EXPECT_EQ(table()->cellWidget(0, 7), first);
    EXPECT_EQ(column(2).first(), "Cliente 08");
    EXPECT_TRUE(pager->previousButton()->isEnabled());
    clickNext();
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 3 de 3"; }));
    EXPECT_EQ(column(2), (QStringList{"Cliente 15", "Cliente 16"}));
    EXPECT_FALSE(pager->nextButton()->isEnabled());
    // A search with no match empties the row; the next one brings it back, on its first page.
    list()->searchField()->setText("nadie");
    // The empty state is awaited instead of the rows, since a search without matches has none to
    // wait for.
    ASSERT_TRUE(spinUntil([&] { return list()->state()->state() == ListState::State::empty; }));
    EXPECT_EQ(pageLabel(), "");
    list()->searchField()->setText("cliente");
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 1 de 3"; }));
    // The pointer was taken before the empty result, so this shows that the same paginator came
    // back into view.
    EXPECT_TRUE(pager->isVisible());
    clickNext();
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 2 de 3"; }));
    // Row 1 of page two is the ninth customer: seven on page one, then "Cliente 08" in row 0 and
    // "Cliente 09" in row 1.
    QTest::mouseClick(qobject_cast<QToolButton*>(table()->cellWidget(1, 7)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    ASSERT_TRUE(clienteController().clienteSeleccionado.value().has_value());
    EXPECT_EQ(clienteController().clienteSeleccionado.value()->nombre, "Cliente 09");
}

TEST_F(CustomerListTest, ABurstOfTypingSearchesOnceForItsLastText) {
    // timing() gives access to shared settings. The delay is long enough for four simulated keys
    // to fall inside one pause.
    CustomerList::timing().searchDebounce = std::chrono::milliseconds(150);
    store({cliente("Ana", "1"), cliente("Anabel", "2"), cliente("Beto", "3")});
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    // The spy is attached after the list has settled, so opening the page adds nothing to its
    // count.
    QSignalSpy busquedas(&clienteController().busqueda, &ObservableBase::changed);
    QTest::keyClicks(list()->searchField(), "anab");
    // Right after the last key the delay is still running, so the controller has not been told of
    // any text.
    EXPECT_EQ(busquedas.size(), 0);
    ASSERT_TRUE(spinUntil([&] { return column(2) == QStringList{"Anabel"}; }));
    // One change for four keys: "a", "an" and "ana" never reached the controller.
    EXPECT_EQ(busquedas.size(), 1);
    EXPECT_EQ(clienteController().busqueda.value(), QString("anab"));
    // The settings outlast this test, so the defaults are put back for the ones that follow.
    CustomerList::timing() = {};
}

TEST_F(CustomerListTest, TheSearchFieldShowsTheFilterTheListHolds) {
    store({cliente("Ana", "1"), cliente("Beto", "2")});
    // Set before the page opens, so the field has to take its text from the controller and not
    // from typing.
    clienteController().busqueda.set(QString("bet"));
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    EXPECT_EQ(list()->searchField()->text(), "bet");
    EXPECT_EQ(column(2), QStringList{"Beto"});
}

// An absent value and an empty one are shown differently: an absent phone or address reads "-", an
// empty string stays blank. An absent mail is blank too. The address is the column titled
// "Descripción".
TEST_F(CustomerListTest, CellsOfAbsentPhoneAndAddress) {
    ClienteModel importado = cliente("Importado", "1");
    importado.telefono = std::nullopt;
    importado.correo = std::nullopt;
    ClienteModel vacio = cliente("Del formulario", "2", "01");
    vacio.telefono = "";
    vacio.direccion = "";
    store({importado, vacio});
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    QStringList headers;
    for (int c = 0; c < table()->columnCount(); ++c) headers << table()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Identificación", "Tipo Receptor", "Razon Social/Nombre", "Teléfono",
                                    "Descripción", "Correo", "Estado", "Editar"}));
    EXPECT_EQ(column(3), (QStringList{"-", ""}));
    EXPECT_EQ(column(4), (QStringList{"-", ""}));
    EXPECT_EQ(column(5), (QStringList{"", "c@x.pa"}));
    EXPECT_EQ(column(1), (QStringList{"02", "01"}));
}

TEST_F(CustomerListTest, DeletingTheOnlyRowOfTheLastPageAsksAndShowsTheNewLastPage) {
    // Eight customers leave one on page two. Deleting it leaves seven, so page two no longer
    // exists and the list must fall back to a single page without a label.
    store(numbered(8));
    openAt("/customer");
    ASSERT_TRUE(listSettled());
    clickNext();
    ASSERT_TRUE(spinUntil([&] { return pageLabel() == "Página 2 de 2"; }));
    QTest::mouseClick(qobject_cast<QToolButton*>(table()->cellWidget(0, 7)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return form() != nullptr; }));
    EXPECT_EQ(router->location(), "/customer/form");

    press(form(), "borrar");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    // Cancelling keeps the customer.
    Dialog::current()->choose("Cancelar");
    // Gives the code waiting on the dialog a turn to act on the answer; only then does an
    // unchanged count prove that cancelling deletes nothing.
    run(yieldToLoop());
    EXPECT_EQ(run(Database().obtenerClientes()).size(), 8u);
    ASSERT_NE(form(), nullptr);

    press(form(), "borrar");
    ASSERT_TRUE(spinUntil([] { return Dialog::current() != nullptr; }));
    Dialog::current()->choose("Eliminar");
    ASSERT_TRUE(spinUntil([&] { return router->location() == "/customer"; }));
    // The list was read after the delete committed: back on the one page left, seven rows.
    ASSERT_TRUE(listSettled());
    EXPECT_EQ(table()->rowCount(), 7);
    EXPECT_FALSE(column(2).contains("Cliente 08"));
    EXPECT_EQ(pageLabel(), "");
    EXPECT_EQ(run(Database().obtenerClientes()).size(), 7u);
}

TEST_F(CustomerListTest, RefrescarReportsTheCountsOrTheFailure) {
    // Two customers the back-end holds, one of them also held here.
    for (ClienteModel c : {cliente("Remoto", "8-2-2"), cliente("Local", "8-1-1")}) {
        // The id is set before both calls, so the local record and the one sent to the back-end
        // carry the same id.
        c.id = nextClockId();
        run(Database().agregarCliente(c));
        run(ClienteSincro::procesarCliente(c));
    }
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    // Only the local copy of "8-2-2" is deleted. The back-end then holds two customers and the
    // database one, which gives the "1 nuevos, 1 omitidos" expected below.
    for (const ClienteModel& c : run(Database().obtenerClientes()))
        if (c.identificacion == "8-2-2") run(Database().borrarCliente(*c.id));
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    ASSERT_EQ(run(Database().obtenerClientes()).size(), 1u);

    openAt("/customer");
    ASSERT_TRUE(listSettled());
    press(page(), "titleButton:Refrescar");
    ASSERT_TRUE(waitSnack("Clientes actualizados: 1 nuevos, 1 omitidos (ya existían)."));
    ASSERT_TRUE(spinUntil([&] { return column(0).contains("8-2-2"); }));

    // Only the start of the message is compared, as the rest depends on the failure. It differs
    // from the success message still on screen, so the wait cannot end on the old one.
    sim.script(endpoint::kListarClientes, Behaviour::errorStatus(500, {{"message", "caído"}}));
    press(page(), "titleButton:Refrescar");
    ASSERT_TRUE(spinUntil([&] { return snack().startsWith("No se pudo actualizar desde el servidor: "); }));
}

}  // namespace customer_list_test
