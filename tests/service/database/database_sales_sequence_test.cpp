#include "model/collections.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "support/db_fixture.h"

namespace database_sales_sequence_test {

using kestrova::test::run;

class SaleWithSequenceTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }

    void putStore(const QString& secuencial) {
        TiendaModel t;
        t.id = 1;
        t.razonSocial = "Kestrova S.A.";
        t.secuencial = secuencial;
        onStorageNow([&](DbHandle& h) { h.writeTxnSync([&] { tiendaModels(h).put(t); }); });
    }
    static QString storedSequence() {
        return onStorageNow([](DbHandle& h) { return tiendaModels(h).get(1)->secuencial; });
    }
    static int64_t salesCount() {
        return onStorageNow([](DbHandle& h) { return ventaModels(h).count(); });
    }
    static VentaModel sale(const QString& numero) {
        VentaModel v;
        v.numeroFactura = numero;
        v.cufe = "CUFE-" + numero;
        v.precioTotal = 10.7;
        v.fechaCreacion = QDateTime::currentDateTime();
        return v;
    }
};

TEST_F(SaleWithSequenceTest, StoresTheDocumentAndAdvancesTheSequenceTogether) {
    putStore("001-002-41");
    const VentaModel stored = run(Database().agregarVentaConSecuencial(sale("0000000041")));
    ASSERT_TRUE(stored.id.has_value());
    EXPECT_EQ(salesCount(), 1);
    EXPECT_EQ(storedSequence(), "001-002-42");
}

TEST_F(SaleWithSequenceTest, AFailureOfEitherHalfLeavesNeither) {
    // No store: the sequence cannot advance, so the sale is not kept either.
    EXPECT_ANY_THROW(run(Database().agregarVentaConSecuencial(sale("0000000001"))));
    EXPECT_EQ(salesCount(), 0);
    // A sequence that cannot be read: nothing stored, the sequence untouched.
    putStore("001-002");
    EXPECT_ANY_THROW(run(Database().agregarVentaConSecuencial(sale("0000000001"))));
    EXPECT_EQ(salesCount(), 0);
    EXPECT_EQ(storedSequence(), "001-002");
}

TEST_F(SaleWithSequenceTest, TheNumberAdvancedMustBeTheDocumentsOwn) {
    putStore("001-002-41");
    // Numbered from an older copy of the store, ahead of it, not a number, or not numbered at all:
    // storing it would consume 41 under another number.
    for (const std::optional<QString>& numero :
         {std::optional<QString>("0000000040"), std::optional<QString>("0000000042"),
          std::optional<QString>("41a"), std::optional<QString>(""), std::optional<QString>()}) {
        VentaModel v = sale("x");
        v.numeroFactura = numero;
        EXPECT_THROW(run(Database().agregarVentaConSecuencial(v)), DatabaseError)
            << numero.value_or("(none)").toStdString();
        EXPECT_EQ(salesCount(), 0);
        EXPECT_EQ(storedSequence(), "001-002-41");
    }
    // The document carries the number padded to ten digits; any padding names the same number.
    run(Database().agregarVentaConSecuencial(sale("0000000041")));
    run(Database().agregarVentaConSecuencial(sale("42")));
    EXPECT_EQ(salesCount(), 2);
    EXPECT_EQ(storedSequence(), "001-002-43");
}

TEST_F(SaleWithSequenceTest, DocumentsStartedTogetherTakeTheirNumbersInTheOrderTheyStarted) {
    putStore("001-002-41");
    // Started before any of them is stored, as the storage thread then takes them: each number is
    // consumed once, in the order the documents started, and one numbered again is refused.
    QCoro::Task<VentaModel> first = Database().agregarVentaConSecuencial(sale("0000000041"));
    QCoro::Task<VentaModel> second = Database().agregarVentaConSecuencial(sale("0000000042"));
    QCoro::Task<VentaModel> again = Database().agregarVentaConSecuencial(sale("0000000042"));
    const VentaModel a = run(std::move(first));
    const VentaModel b = run(std::move(second));
    EXPECT_THROW(run(std::move(again)), DatabaseError);
    ASSERT_TRUE(a.id && b.id);
    EXPECT_LT(*a.id, *b.id);
    EXPECT_EQ(salesCount(), 2);
    EXPECT_EQ(storedSequence(), "001-002-43");
}

}  // namespace database_sales_sequence_test
