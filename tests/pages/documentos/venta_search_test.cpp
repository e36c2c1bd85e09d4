/*
 * Drives the sale search widget through its field, its mode chip and its rows, against a database
 * that SetUp fills with the same four sales for each test. SetUp also shortens the debounce and
 * keeps the ids of the sales; a test then builds the widget with make() and edits its field.
 * Results arrive asynchronously, so the tests spin on the state, the signal count or the listed
 * ids before they compare. The query and the mode are set at once, and are read straight after the
 * key or click.
 */
#include "pages/documentos/venta_search.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "model/collections.h"
#include "service/fiscal/estado_documento.h"
#include "support/db_fixture.h"

namespace venta_search_test {

using namespace std::chrono_literals;
using kestrova::test::run;
using kestrova::test::spinUntil;

// An empty numero is stored as a null invoice number, not as an empty string; such a row shows
// "(sin número)" as its title.
VentaModel documento(QString numero, std::optional<int64_t> cliente, QDateTime fecha, double total,
                     int64_t estado = almacenado(EstadoDocumento::autorizada)) {
    VentaModel v;
    v.numeroFactura = numero.isEmpty() ? std::nullopt : std::optional<QString>(numero);
    v.cliente = cliente;
    v.fechaCreacion = std::move(fecha);
    v.precioTotal = total;
    v.usuario = 7;
    v.tipoPago = QStringLiteral("02");
    v.cufe = QStringLiteral("FE0120000155596713-2-2015-59000120251203") + numero;
    v.estado = estado;
    v.esSincronizado = true;
    return v;
}

class VentaSearchTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    void SetUp() override {
        DbFixture::SetUp();
        // The first test reads this value back to size its wait: 2 × 40 = 80 ms, long enough for a
        // stray debounce to fire.
        VentaSearch::timing() = VentaSearch::Timing{40ms};
        ClienteModel ana;
        ana.id = 11;
        ana.nombre = QStringLiteral("Ana Ríos");
        ana.identificacion = QStringLiteral("8-1-11");
        ana.estado = QStringLiteral("ACT");
        run(Database().agregarCliente(ana));
        // Each sale is dated one day after the last, from 7 to 10 March, so newest first is the
        // reverse of the order of insertion.
        const QDateTime marzo(QDate(2025, 3, 7), QTime(10, 0), Qt::LocalTime);
        conCliente = *run(Database().agregarVenta(documento("0000000101", 11, marzo, 12.5))).id;
        sinCliente =
            *run(Database().agregarVenta(documento("0000000102", std::nullopt, marzo.addDays(1), 3))).id;
        // Its number and its customer match the searches below, so only its state can keep it out
        // of their results.
        anulada = *run(Database().agregarVenta(documento("0000000103", 11, marzo.addDays(2), 9,
                                                         almacenado(EstadoDocumento::anulada))))
                       .id;
        // Without a number it can be found by customer name only.
        sinNumero = *run(Database().agregarVenta(documento("", 11, marzo.addDays(3), 1))).id;
    }

    void TearDown() override {
        // The widget goes before the base fixture takes down what it set up.
        search.reset();
        DbFixture::TearDown();
    }

    // The fixture owns the widget. A second call destroys the one before it, so a pointer from an
    // earlier call must not be used again.
    VentaSearch* make(VentaSearch::ChipQuery chipQuery) {
        search = std::make_unique<VentaSearch>(chipQuery);
        search->show();
        return search.get();
    }

    // Keeps the order of the list, so a comparison checks the sorting as well as the content.
    static std::vector<int64_t> ids(const VentaSearch& s) {
        std::vector<int64_t> out;
        for (const auto& v : s.ventas()) out.push_back(*v.id);
        return out;
    }

    int64_t conCliente = 0, sinCliente = 0, anulada = 0, sinNumero = 0;
    std::unique_ptr<VentaSearch> search;
};

TEST_F(VentaSearchTest, TypingRunsOneSearchForTheLastTextAndEnterRunsAtOnce) {
    VentaSearch* s = make(VentaSearch::ChipQuery::keep);
    QSignalSpy shown(s, &VentaSearch::resultShown);
    // No event loop runs between the two edits, so the second comes before the first one's
    // debounce can fire. Both texts occur in the same invoice numbers: the ids could not tell
    // which one was searched, but the query and the signal count can.
    s->field()->setText("00000001");
    s->field()->setText(" 0000000 ");
    ASSERT_TRUE(spinUntil([&] { return s->state() == VentaSearch::State::results; }));
    // Another debounce interval later, the first text has not run a search of its own.
    QTest::qWait(int(2 * VentaSearch::timing().debounce.count()));
    kestrova::test::settle();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(s->query(), "0000000");
    // Newest first; the cancelled one is not listed.
    EXPECT_EQ(ids(*s), (std::vector<int64_t>{sinCliente, conCliente}));

    // Starts the count again, so that a count of 1 below belongs to the search that Enter runs.
    shown.clear();
    s->field()->setText("0102");
    QTest::keyClick(s->field(), Qt::Key_Return);
    // Read with no wait in between: Enter has set the query, not the debounce that the edit
    // started.
    EXPECT_EQ(s->query(), "0102");
    ASSERT_TRUE(spinUntil([&] { return shown.count() == 1; }));
    EXPECT_EQ(ids(*s), (std::vector<int64_t>{sinCliente}));

    // Clearing empties the result without a search.
    s->clearSearch();
    EXPECT_EQ(s->state(), VentaSearch::State::idle);
    EXPECT_TRUE(s->ventas().empty());
}

TEST_F(VentaSearchTest, RowsShowNumberCustomerDateAndTotal) {
    VentaSearch* s = make(VentaSearch::ChipQuery::keep);
    s->setMode(VentaSearchMode::clienteNombre);
    // Lower case on purpose: it has to match "Ana Ríos", accent included.
    s->field()->setText("ríos");
    QTest::keyClick(s->field(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return s->state() == VentaSearch::State::results; }));
    // The document without a customer is never found by name.
    ASSERT_EQ(ids(*s), (std::vector<int64_t>{sinNumero, conCliente}));
    // A missing row gives an empty string, so the comparison fails instead of the test crashing.
    auto texts = [&](int64_t id) {
        QWidget* row = s->row(id);
        return row ? row->findChild<QLabel*>("ventaTitulo")->text() + " | " +
                         row->findChild<QLabel*>("ventaSubtitulo")->text()
                   : QString();
    };
    // Month and day have no leading zero, and the amount has two decimals: 12.5 shows as $12.50.
    EXPECT_EQ(texts(conCliente), "0000000101 | Cliente: Ana Ríos\n2025-3-7\n$12.50");
    EXPECT_EQ(texts(sinNumero), "(sin número) | Cliente: Ana Ríos\n2025-3-10\n$1.00");

    s->setMode(VentaSearchMode::numeroFactura);
    s->field()->setText("0102");
    QTest::keyClick(s->field(), Qt::Key_Return);
    // Waits for the ids, because the state may still be results from the search by name.
    ASSERT_TRUE(spinUntil([&] { return ids(*s) == std::vector<int64_t>{sinCliente}; }));
    EXPECT_EQ(texts(sinCliente), "0000000102 | Cliente: Consumidor final\n2025-3-8\n$3.00");

    QSignalSpy chosen(s, &VentaSearch::ventaElegida);
    QTest::mouseClick(s->row(sinCliente), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<VentaModel>().id, sinCliente);
    EXPECT_EQ(chosen.at(0).at(1).toString(), "Consumidor final");
}

TEST_F(VentaSearchTest, AChipKeepsTheQueryOrTakesTheField) {
    // With keep, "0000000" stays the query but is now looked up among customer names, so nothing
    // is found. With fromField, " ana " is trimmed to "ana" and finds the two sales of Ana that
    // are not cancelled.
    struct Case {
        VentaSearch::ChipQuery chipQuery;
        QString queryAfterChip;
        std::vector<int64_t> found;
    };
    // The field holds text that was never searched for: only the choice's chip takes it up.
    for (const Case& c : {Case{VentaSearch::ChipQuery::keep, "0000000", {}},
                          Case{VentaSearch::ChipQuery::fromField, "ana", {sinNumero, conCliente}}}) {
        VentaSearch* s = make(c.chipQuery);
        s->field()->setText("0000000");
        QTest::keyClick(s->field(), Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return s->state() == VentaSearch::State::results; }));
        // With signals blocked the widget does not hear of the edit and starts no debounce, so
        // field and query differ when the chip is clicked.
        s->field()->blockSignals(true);
        s->field()->setText(" ana ");
        s->field()->blockSignals(false);
        QTest::mouseClick(s->findChild<QPushButton*>("chip:Cliente"), Qt::LeftButton);
        EXPECT_EQ(s->mode(), VentaSearchMode::clienteNombre);
        EXPECT_EQ(s->field()->placeholderText(), "Buscar por nombre de cliente…");
        EXPECT_EQ(s->query(), c.queryAfterChip);
        // The keep case finds nothing and need not end in the results state, so the wait is for
        // the end of loading.
        ASSERT_TRUE(spinUntil([&] { return s->state() != VentaSearch::State::loading; }));
        EXPECT_EQ(ids(*s), c.found);
    }
}

}  // namespace venta_search_test
