// A full disk is said in Spanish, naming what was not saved and that nothing was lost, and loses
// nothing: on a real SQLite file whose room is capped, a sale and an import that do not fit.

#include <sqlite3.h>

#include "model/collections.h"
#include "service/numbered_documents.h"
#include "service/storage/db_write_failure.h"

namespace db_write_failure_test {

using kestrova::test::run;
using namespace numbered_documents;

class FullDiskTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return collectionSchemas(); }
    // The database may not grow past the pages it has now: every write that needs more fails as on
    // a full disk.
    static void capRoom() {
        onStorageNow([](DbHandle& h) {
            int64_t pages = 0;
            h.forEachRow("PRAGMA page_count", {},
                         [&](sqlite3_stmt* s) { pages = sqlite3_column_int64(s, 0); });
            h.forEachRow(QStringLiteral("PRAGMA max_page_count = %1").arg(pages), {}, [](sqlite3_stmt*) {});
        });
    }
    static VentaModel bulkySale(int numero) {
        VentaModel v = sale(numero);
        for (int n = 0; n < 400; ++n) {
            ProductItemModel p;
            p.id = n + 1;
            p.descripcion = QString(200, QChar(u'a' + n % 26));
            p.cantidad = 1;
            p.precioUnitario = 1.0;
            v.items.push_back(p);
        }
        return v;
    }
    static std::vector<ProductoModel> bulkyProducts() {
        std::vector<ProductoModel> out;
        for (int n = 0; n < 3000; ++n) {
            ProductoModel p;
            p.codigoPrincipal = QStringLiteral("P-%1").arg(n + 1);
            p.descripcion = QString(300, QChar(u'a' + n % 26));
            p.precioUnitario = 2.25;
            p.estado = "ACT";
            out.push_back(p);
        }
        return out;
    }
};

TEST_F(FullDiskTest, ASaleAndAnImportThatDoNotFitSaySoInSpanishAndLoseNothing) {
    putStore("0001-002-1");
    run(Database().agregarVentaConSecuencial(sale(1)));
    const struct {
        const char* nombre;
        std::function<void()> escribir;
    } casos[] = {
        {"a sale", [] { run(Database().agregarVentaConSecuencial(bulkySale(2))); }},
        {"an import", [] { run(Database().importarProductos(bulkyProducts())); }},
    };
    capRoom();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QString texto;
        try {
            c.escribir();
        } catch (const DatabaseError& e) {
            texto = e.motivo();
            EXPECT_EQ(e.message(), texto) << "the same words wherever it is shown";
        }
        EXPECT_TRUE(texto.startsWith("No queda espacio en el disco: no se guardó ")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("No se perdió nada")) << texto.toStdString();
        for (const char* english : {"disk", "full", "I/O", "error"})
            EXPECT_FALSE(texto.contains(QLatin1String(english), Qt::CaseInsensitive)) << texto.toStdString();
    }
    // What was stored before is all there, and the number not used stays the next one.
    EXPECT_EQ(storedSequence(), "0001-002-2");
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return ventaModels(h).count(); }), 1);
    EXPECT_EQ(onStorageNow([](DbHandle& h) { return productoModels(h).count(); }), 0);
}

}  // namespace db_write_failure_test
