// What the report's figures name apart: the documents they count that are not settled with the
// service, and the sends held only by the attempt journal, which they do not count. A real SQLite file.

// The model first: its JSON conversions must come before the schema mechanism.
#include "model/venta_model.h"

#include "model/intento_model.h"
#include "service/fiscal/attempt_journal.h"
#include "service/fiscal/estado_documento.h"
#include "support/db_fixture.h"
#include "support/report_sales.h"
#include "utils/decimal_format.h"

namespace database_sales_figures_test {

using kestrova::test::guardarVentaDeReporte;
using kestrova::test::run;

// Nine in the morning leaves room for the offsets of up to 300 seconds used below, so those rows
// share one local day and addDays(1) is what leaves the window.
const QDateTime kDia(QDate(2025, 8, 4), QTime(9, 0), Qt::LocalTime);

class DatabaseSalesFiguresTest : public DbFixture {
  protected:
    // Both collections are needed: resumenVentas takes its sums from the stored sales and its
    // uncertain sends from the journal.
    std::vector<const SchemaInfo*> schemasUnderTest() const override {
        return {&VentaModel::schema(), &IntentoModel::schema()};
    }
    // An attempt of the journal opened at `cuando`, carrying `total`, in `estado`.
    static void intento(const QString& tipo, const QString& numero, double total, QDateTime cuando,
                        int64_t estado) {
        IntentoModel i;
        i.tipo = tipo;
        i.numero = numero;
        i.total = total;
        i.abiertoEn = std::move(cuando);
        // The caller picks the state, so an attempt can be written already closed without a second
        // call to close it.
        i.estado = estado;
        i.proceso = QStringLiteral("otro");
        run(AttemptJournal::abrir(i));
    }
};

TEST_F(DatabaseSalesFiguresTest, DocumentsNotSettledAreCountedAndNamedApartByState) {
    struct Caso {
        const char* nombre;
        int64_t estado;
        bool nota;
        // By position, as the cases show: invoices, their cents, credit notes, their cents,
        // cancellations to confirm, documents por verificar, and the signed cents of those last
        // two groups together.
        ResumenVentas esperado;  // beside an authorised invoice of 10.00
    };
    // The second document is worth 2.50, so a counted invoice gives 1000 + 250 = 1250. One por
    // verificar or awaiting cancellation stays in that sum and is also named apart, while a credit
    // note fills its own pair and is named apart as -250. Pending counts like authorised; refused
    // and cancelled leave just the first invoice, {1, 1000}.
    const std::vector<Caso> casos{
        {"authorised", almacenado(EstadoDocumento::autorizada), false, {2, 1250, 0, 0}},
        {"por verificar", almacenado(EstadoDocumento::porVerificar), false, {2, 1250, 0, 0, 0, 1, 250}},
        {"cancellation to confirm",
         almacenado(EstadoDocumento::anulacionPorConfirmar),
         false,
         {2, 1250, 0, 0, 1, 0, 250}},
        {"a credit note por verificar",
         almacenado(EstadoDocumento::porVerificar),
         true,
         {1, 1000, 1, 250, 0, 1, -250}},
        {"pending offline", almacenado(EstadoDocumento::pendiente), false, {2, 1250, 0, 0}},
        {"refused", almacenado(EstadoDocumento::rechazada), false, {1, 1000, 0, 0}},
        {"cancelled", almacenado(EstadoDocumento::anulada), false, {1, 1000, 0, 0}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Without this the documents of the previous case would be added to the next one's
        // figures.
        onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { ventaModels(h).clear(); }); });
        guardarVentaDeReporte(kDia, 10.00);
        // A nullopt type leaves the document an ordinary invoice.
        guardarVentaDeReporte(kDia.addSecs(60), 2.50, c.estado,
                              c.nota ? std::optional<QString>(VentaModel::kTipoNotaCredito) : std::nullopt);
        EXPECT_EQ(run(Database().resumenVentas(kDia, kDia)), c.esperado);
        const auto dias = run(Database().resumenPorDia(kDia, kDia));
        ASSERT_EQ(dias.size(), 1u);
        // The window is one day and the journal is empty here, so the day's summary must equal the
        // window's.
        EXPECT_EQ(dias[0].resumen, c.esperado);
    }
}

TEST_F(DatabaseSalesFiguresTest, AChangeOfStateMovesTheDocumentInAndOutOfWhatIsNamedApart) {
    const int64_t id = guardarVentaDeReporte(kDia, 4.20, almacenado(EstadoDocumento::porVerificar));
    // The 420 cents appear twice: once in the income, and again as the part not yet settled.
    EXPECT_EQ(run(Database().resumenVentas(kDia, kDia)), (ResumenVentas{1, 420, 0, 0, 0, 1, 420}));
    // Its CUFE entered: authorised, settled.
    ASSERT_TRUE(run(Database().registrarEstadoVenta(id, almacenado(EstadoDocumento::autorizada), true)));
    EXPECT_EQ(run(Database().resumenVentas(kDia, kDia)), (ResumenVentas{1, 420}));
    ASSERT_TRUE(
        run(Database().registrarEstadoVenta(id, almacenado(EstadoDocumento::anulacionPorConfirmar), true)));
    // A cancellation awaiting confirmation still counts as a sale; what changes is the group that
    // names it, fifth position instead of sixth.
    EXPECT_EQ(run(Database().resumenVentas(kDia, kDia)), (ResumenVentas{1, 420, 0, 0, 1, 0, 420}));
    ASSERT_TRUE(run(Database().registrarEstadoVenta(id, almacenado(EstadoDocumento::anulada), true)));
    // Once cancelled, the document leaves both the count and the income, so the summary is back to
    // its empty value.
    EXPECT_EQ(run(Database().resumenVentas(kDia, kDia)), (ResumenVentas{}));
}

TEST_F(DatabaseSalesFiguresTest, UncertainSendsOfTheJournalAreShownApartAndNotSummed) {
    guardarVentaDeReporte(kDia, 10.00);
    intento(IntentoModel::kFactura, "0000000007", 3.335, kDia.addSecs(60), IntentoModel::kIncierto);
    intento(IntentoModel::kNotaCredito, "0000000008", 1.25, kDia.addSecs(120), IntentoModel::kIncierto);
    intento(IntentoModel::kNotaCredito, "0000000009", 2.00, kDia.addSecs(180), IntentoModel::kIncierto);
    // Neither closed attempts, nor cancellations, nor another day's count.
    intento(IntentoModel::kFactura, "0000000010", 50, kDia.addSecs(240), IntentoModel::kCerrado);
    // An uncertain cancellation belongs to neither the invoices nor the credit notes, so its 60
    // must show up nowhere.
    intento(IntentoModel::kAnulacion, "0000000011", 60, kDia.addSecs(300), IntentoModel::kIncierto);
    intento(IntentoModel::kFactura, "0000000012", 70, kDia.addDays(1), IntentoModel::kIncierto);

    ResumenVentas esperado{1, 1000};
    esperado.facturasInciertas = 1;
    // 3.335 has no exact double, so the expectation takes its cents from the same rounding
    // function instead of a literal.
    esperado.facturasInciertasCentavos = centavos(3.335);
    esperado.notasInciertas = 2;
    // 1.25 and 2.00 give 125 + 200 cents, kept positive and out of ingresosCentavos.
    esperado.notasInciertasCentavos = 325;
    EXPECT_EQ(run(Database().resumenVentas(kDia, kDia)), esperado);
    // resumenInciertos reports the same journal figures without the stored sales, so just the two
    // sales fields go back to zero.
    ResumenVentas soloInciertos = esperado;
    soloInciertos.ventas = 0;
    soloInciertos.ingresosCentavos = 0;
    EXPECT_EQ(run(Database().resumenInciertos(kDia, kDia)), soloInciertos);
    // The per-day figures are the stored documents only: the window's read adds the journal once.
    const auto dias = run(Database().resumenPorDia(kDia, kDia));
    ASSERT_EQ(dias.size(), 1u);
    EXPECT_EQ(dias[0].resumen, (ResumenVentas{1, 1000}));
}

}  // namespace database_sales_figures_test
