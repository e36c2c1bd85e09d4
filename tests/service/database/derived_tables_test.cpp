// What the database derives from its records (the products' text index, the per-line data of the
// sales) follows every removal, also one that takes a whole filtered set at once.
#include "model/venta_model.h"

#include <sqlite3.h>

#include "model/collections.h"
#include "service/fiscal/estado_documento.h"
#include "support/db_fixture.h"

namespace derived_tables {

using kestrova::test::run;

int64_t countOf(const QString& sql) {
    int64_t n = -1;
    DbFixture::onStorageNow([&](DbHandle& h) {
        h.forEachRow(sql, {}, [&](sqlite3_stmt* s) { n = sqlite3_column_int64(s, 0); });
    });
    return n;
}

class DerivedTablesTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
};

TEST_F(DerivedTablesTest, ADeleteByFilterTakesItsRecordsOutOfTheTextIndex) {
    struct Case {
        const char* name;
        Filter filter;
    };
    const Case cases[] = {
        {"by a property", Filter::equalTo("estado", QString("DES"))},
        {"by the searched text itself", Filter::textSearch(QString("retirado"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onStorageNow([](DbHandle& h) { h.writeTxnSync([&] { productoModels(h).clear(); }); });
        for (const auto& [codigo, descripcion, estado] :
             {std::tuple{"A-1", "Avena", "ACT"}, std::tuple{"R-1", "Arroz retirado", "DES"},
              std::tuple{"R-2", "Azúcar retirado", "DES"}}) {
            ProductoModel p;
            p.codigoPrincipal = codigo;
            p.descripcion = descripcion;
            p.estado = estado;
            run(Database().agregarProducto(p));
        }
        int64_t removed = 0;
        onStorageNow([&](DbHandle& h) {
            h.writeTxnSync([&] { removed = productoModels(h).where(c.filter).deleteAll(); });
        });
        EXPECT_EQ(removed, 2);
        EXPECT_EQ(onStorageNow([](DbHandle& h) { return productoModels(h).count(); }), 1);
        EXPECT_EQ(
            countOf(QStringLiteral("SELECT count(*) FROM ") + TextIndex::table(ProductoModel::schema())), 1);
        EXPECT_TRUE(run(Database().obtenerProductos(QString("retirado"))).empty());
        EXPECT_EQ(run(Database().obtenerProductos(QString("av"))).size(), 1u);
    }
}

TEST_F(DerivedTablesTest, SalesRemovedOneByOneOrByFilterSellNothingAnyMore) {
    const QDateTime now = QDateTime::currentDateTime();
    const auto sold = [&](int64_t cantidad, int64_t estado) {
        VentaModel v;
        v.fechaCreacion = now;
        v.estado = estado;
        v.precioTotal = 1;
        ProductItemModel linea;
        linea.id = 7;
        linea.cantidad = cantidad;
        linea.descripcion = "Avena";
        v.items = {linea};
        return *run(Database().agregarVenta(v)).id;
    };
    const auto units = [&] {
        int64_t n = 0;
        for (const ProductItemModel& p : run(Database().productosVendidos(now, now)))
            n += p.cantidad.value_or(0);
        return n;
    };
    const int64_t one = sold(1, almacenado(EstadoDocumento::autorizada));
    sold(20, almacenado(EstadoDocumento::pendiente));
    sold(300, almacenado(EstadoDocumento::pendiente));
    sold(4000, almacenado(EstadoDocumento::autorizada));
    ASSERT_EQ(units(), 4321);
    run(Database().eliminarVenta(one));
    EXPECT_EQ(units(), 4320);
    // A removal of a filtered set names no sale.
    onStorageNow([](DbHandle& h) {
        h.writeTxnSync([&] {
            ventaModels(h)
                .where(Filter::equalTo("estado", almacenado(EstadoDocumento::pendiente)))
                .deleteAll();
        });
    });
    EXPECT_EQ(units(), 4000);
}

// The lines follow each write in its own transaction: however many sales were written, no read has
// a backlog to rebuild. Changes an earlier version noted for a later read are caught up at opening.
TEST_F(DerivedTablesTest, TheLinesAreInStepAfterEveryWriteAndAfterOpeningBeforeAnyRead) {
    VentaModel v;
    v.fechaCreacion = QDateTime::currentDateTime();
    v.estado = almacenado(EstadoDocumento::autorizada);
    v.precioTotal = 1;
    ProductItemModel linea;
    linea.id = 7;
    linea.cantidad = 3;
    linea.descripcion = "Avena";
    v.items = {linea, linea};
    const int64_t id = *run(Database().agregarVenta(v)).id;
    const QString lineas =
        QStringLiteral("SELECT coalesce(sum(cantidad), 0) FROM \"_ventaLineas1\" WHERE venta = %1").arg(id);
    const QString anotadas = QStringLiteral("SELECT count(*) FROM \"_ventaLineas1_cambiadas\"");
    EXPECT_EQ(countOf(lineas), 6);
    ASSERT_TRUE(run(Database().registrarEstadoVenta(id, almacenado(EstadoDocumento::anulada), true)));
    EXPECT_EQ(countOf(lineas), 0);
    ASSERT_TRUE(run(Database().registrarEstadoVenta(id, almacenado(EstadoDocumento::autorizada), true)));
    EXPECT_EQ(countOf(lineas), 6);
    EXPECT_EQ(countOf(anotadas), 0);

    // As an earlier version left it: the sale's lines gone, the sale noted for the next read.
    Database::resetForTesting();
    rawExec(QStringLiteral(
                "DELETE FROM \"_ventaLineas1\"; INSERT INTO \"_ventaLineas1_cambiadas\" (venta) VALUES (%1)")
                .arg(id));
    EXPECT_EQ(countOf(lineas), 6);
    EXPECT_EQ(countOf(anotadas), 0);
}

}  // namespace derived_tables
