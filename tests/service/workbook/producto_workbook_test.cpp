/*
 * Checks the export of products to an xlsx workbook and their import back, against a real test
 * database and real files in a temporary directory. A typical test writes a workbook, drives the
 * import coroutine to its end with run, then compares the outcome's kind and message with what the
 * database holds. Small workbooks come from openpyxl or from the project's own encoder; large or
 * broken ones are built as raw sheet XML. The rule behind most of the tests is that an import
 * stores the whole file or nothing. The later tests look at importOpen to act while rows are still
 * being stored.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "service/workbook/producto_workbook.h"
#include "support/db_fixture.h"
#include "support/owner_thread_now.h"
#include "support/workbook_files.h"
#include "utils/online_flag.h"
#include "utils/workbook/workbook_reader.h"
#include "utils/workbook/workbook_writer.h"

namespace producto_workbook_test {

using kestrova::test::run;
using kestrova::test::writeWithOpenpyxl;
using kestrova::test::writeZip;
using json = nlohmann::ordered_json;
using Kind = WorkbookOutcome::Kind;

// The values for itbms, kardex and medida differ on purpose from those an import fills in (0.07,
// true and an empty text). The round-trip test can therefore tell a default set by the import from
// a value carried over from the exported product.
ProductoModel producto(const QString& codigo, const QString& descripcion, double precio, int64_t stock) {
    ProductoModel p;
    p.codigoPrincipal = codigo;
    p.descripcion = descripcion;
    p.precioUnitario = precio;
    p.cantidadProducto = stock;
    p.estado = "ACT";
    p.itbms = 0.1;
    p.kardex = false;
    p.medida = "kg";
    return p;
}

// Tests index into this result and compare it with the rows of the file, so they count on the
// products coming back in the order they were stored.
std::vector<ProductoModel> productosGuardados() {
    return run(Database().obtenerProductos());
}

// The header texts as the import expects them, accents and capitals included. Tests copy this row
// and alter one cell to get a header that must be refused.
const json headerRow =
    json::array({"Código Principal", "Código Auxiliar", "Descripción", "Precio Unitario", "Cantidad"});

// A workbook of another tool (inline texts, one zip entry per part): one sheet "Hoja" per entry of
// `sheetData`, each the XML of its rows.
void writeHandMade(const QString& file, const std::vector<QByteArray>& sheetData) {
    writeZip(file, kestrova::test::handMadeSheets(sheetData));
}

// A row of texts, numbered as the spreadsheet numbers it (from 1).
QByteArray rowXml(int number, const QStringList& cells) {
    // The row number goes both in the row element and in each cell reference: the second text of
    // row 4 becomes cell B4. The column letter is counted up from 'A', so a row may hold 26 cells
    // at most. Texts are escaped so that a character such as & or < cannot break the XML, and an
    // empty text still gets its cell.
    const QByteArray n = QByteArray::number(number);
    QByteArray row = "<row r=\"" + n + "\">";
    for (int c = 0; c < cells.size(); ++c)
        row += "<c r=\"" + QByteArray(1, char('A' + c)) + n + "\" t=\"inlineStr\"><is><t>" +
               cells[c].toHtmlEscaped().toUtf8() + "</t></is></c>";
    return row + "</row>";
}

// The header row and `count` products "P-00000" on, in rows 2 to count + 1.
QByteArray productRowsXml(int count) {
    // Product i stands in row i + 2 because row 1 is the header: with a count of 20,000, P-00000
    // is in row 2 and P-19999 in row 20,001. A test that appends a row must therefore number it
    // count + 2. The padding to five digits keeps the codes the same length, and distinct codes
    // matter because a repeated one is refused.
    QByteArray rows = rowXml(1, ProductoWorkbook::headers());
    for (int i = 0; i < count; ++i)
        rows += rowXml(i + 2, {QString("P-%1").arg(i, 5, 10, QChar('0')), "", QString("Producto %1").arg(i),
                               "1.5", "3"});
    return rows;
}

// Adds to the database fixture a temporary directory for the workbooks, and a short way to import
// sheets written as JSON.
class ProductoWorkbookTest : public DbFixture {
  protected:
    std::vector<const SchemaInfo*> schemasUnderTest() const override { return {&ProductoModel::schema()}; }
    void TearDown() override {
        // The online flag is shared state outside the fixture, and a test may have switched it on.
        // It is put back here so that the next test starts offline whatever the order of the
        // tests.
        isDeviceConnected().set(false);
        DbFixture::TearDown();
    }
    QString path(const QString& name) const { return _dir.filePath(name); }
    WorkbookOutcome importSheets(const json& sheets) {
        // The same file name is used on each call, so a test that imports several workbooks in a
        // loop replaces the previous one.
        const QString file = path("otro.xlsx");
        writeWithOpenpyxl(file, sheets);
        return run(ProductoWorkbook::importFile(file));
    }
    // Deletes the directory and the workbooks in it when the fixture is destroyed, so tests need
    // not remove their own files.
    QTemporaryDir _dir;
};

TEST_F(ProductoWorkbookTest, ExportedWorkbookImportsBackWithTheImportDefaults) {
    // This product gathers the awkward values: a code whose leading zeros must survive, quotes,
    // accents and a fraction in the description, and a negative stock. Its state is not the
    // default one either, so the import must be seen to reset it.
    ProductoModel inactivo = producto("0075", "Café «molido», 1 ½ lb", 12.5, -3);
    inactivo.estado = "DES";
    // Looks like a formula but is plain text. It must come back as the same characters, not as a
    // formula or its result.
    inactivo.codigoAuxiliar = "=HYPERLINK(\"x\")";
    run(Database().agregarProductosLista(
        {producto("001", "Arroz", 0.1, 40), inactivo, producto("B-3", "Leche", 1234567.89, 0)}));
    const QString file = path("productos.xlsx");
    const WorkbookOutcome exported = run(ProductoWorkbook::exportFile(file));
    ASSERT_EQ(exported.kind, Kind::done);
    EXPECT_EQ(exported.message, "Productos exportados.");
    // The catalogue with its prices is readable by its owner only.
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Read from the database rather than kept from the literals above, so that the comparison also
    // has the ids given on storing.
    const std::vector<ProductoModel> before = productosGuardados();

    run(Database().limpiarProducto());
    // Writes still pending are flushed before the check and the import. A product left in the
    // database would clash with its own code in the file, and the import would be refused.
    onStorageNow([](DbHandle& h) { h.flushPendingWrites(); });
    ASSERT_TRUE(productosGuardados().empty());
    // Switched on for the import only; the records stored from here on are expected to have
    // esSincronizado set.
    isDeviceConnected().set(true);
    const WorkbookOutcome imported = run(ProductoWorkbook::importFile(file));
    ASSERT_EQ(imported.kind, Kind::done) << imported.message.toStdString();
    EXPECT_EQ(imported.message, "Productos cargados desde Excel.");
    EXPECT_EQ(imported.guardados, 3u);

    const std::vector<ProductoModel> after = productosGuardados();
    ASSERT_EQ(after.size(), before.size());
    // The first five fields are the columns of the workbook and must match exactly, prices
    // included: 0.1 and 1234567.89 have to return as the same doubles. The id must be a new one,
    // and the remaining fields take the import's defaults, so the product exported as "DES" comes
    // back as "ACT".
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].codigoPrincipal.toStdString());
        EXPECT_EQ(after[i].codigoPrincipal, before[i].codigoPrincipal);
        EXPECT_EQ(after[i].codigoAuxiliar, before[i].codigoAuxiliar);
        EXPECT_EQ(after[i].descripcion, before[i].descripcion);
        EXPECT_EQ(after[i].precioUnitario, before[i].precioUnitario);
        EXPECT_EQ(after[i].cantidadProducto, before[i].cantidadProducto);
        EXPECT_NE(after[i].id, before[i].id);
        EXPECT_EQ(after[i].estado, "ACT");
        EXPECT_EQ(after[i].medida, QString(""));
        EXPECT_EQ(after[i].itbms, 0.07);
        EXPECT_EQ(after[i].kardex, true);
        EXPECT_EQ(after[i].cantidad, 1);
        EXPECT_EQ(after[i].descuentoUnitario, 0);
        EXPECT_EQ(after[i].codigoCPBS, QString(""));
        EXPECT_EQ(after[i].idCPBS, std::nullopt);
        EXPECT_TRUE(after[i].esSincronizado);
    }
}

TEST_F(ProductoWorkbookTest, CellsOfAnotherToolAreReadAtTheFixedColumns) {
    // The header holds the five expected texts in reverse order and the file is still accepted.
    // The cells are taken by position all the same: the first one is the code even though its
    // heading says Cantidad, and the last one is the stock.
    const WorkbookOutcome outcome = importSheets(json::parse(R"([{"name": "Inventario", "rows": [
        ["Cantidad", "Precio Unitario", "Descripción", "Código Auxiliar", "Código Principal"],
        ["750100", null, "Jabón", null, 12],
        [null, null, null, null, null],
        [7501001, "AUX", "Aceite", 3.25, 5],
        ["007", "", "Sal", "0.5", "12"]
    ]}])"));
    ASSERT_EQ(outcome.kind, Kind::done) << outcome.message.toStdString();
    const std::vector<ProductoModel> stored = productosGuardados();
    ASSERT_EQ(stored.size(), 3u);  // the empty row is skipped
    // Shows how cells are converted: the number 7501001 becomes the text "7501001", a missing
    // price becomes 0, an empty auxiliary code becomes no value, and the texts "0.5" and "12" are
    // read as numbers. The text "007" keeps its zeros.
    const struct {
        QString codigo;
        std::optional<QString> auxiliar;
        QString descripcion;
        double precio;
        int64_t stock;
    } expected[] = {{"750100", std::nullopt, "Jabón", 0, 12},
                    {"7501001", "AUX", "Aceite", 3.25, 5},
                    {"007", std::nullopt, "Sal", 0.5, 12}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].codigoPrincipal, expected[i].codigo);
        EXPECT_EQ(stored[i].codigoAuxiliar, expected[i].auxiliar);
        EXPECT_EQ(stored[i].descripcion, expected[i].descripcion);
        EXPECT_EQ(stored[i].precioUnitario, expected[i].precio);
        EXPECT_EQ(stored[i].cantidadProducto, expected[i].stock);
    }
}

TEST_F(ProductoWorkbookTest, APriceOrStockWeCannotReadRefusesTheFileNamingTheRows) {
    // "12,50" is not taken as 0 (nor as 1250): the row is named and nothing is stored.
    const WorkbookOutcome outcome = importSheets(json::parse(R"([{"name": "Inventario", "rows": [
        ["Código Principal", "Código Auxiliar", "Descripción", "Precio Unitario", "Cantidad"],
        ["A-1", null, "Jabón", "12,50", 12],
        ["A-2", null, "Aceite", 3.25, 5.5],
        ["A-3", null, "Sal", "abc", 1],
        ["A-4", null, "Arroz", 1, 1]
    ]}])"));
    // Rows are named by their number in the spreadsheet, where the header is row 1, so A-1 is row
    // 2. A stock of 5.5 is a number but not a whole one, and is refused as well. Row 5 has no
    // fault and is not named, yet it is not stored either, because one bad row refuses the file.
    EXPECT_EQ(outcome.kind, Kind::refused);
    EXPECT_TRUE(outcome.message.contains("fila 2 de la hoja «Inventario»: el precio «12,50» no es un número"))
        << outcome.message.toStdString();
    EXPECT_TRUE(
        outcome.message.contains("fila 3 de la hoja «Inventario»: la cantidad «5.5» no es un número entero"))
        << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains("fila 4 de la hoja «Inventario»")) << outcome.message.toStdString();
    EXPECT_FALSE(outcome.message.contains("fila 5")) << outcome.message.toStdString();
    EXPECT_TRUE(productosGuardados().empty());
}

TEST_F(ProductoWorkbookTest, HeadersDecideWhetherAnythingIsStored) {
    const json row = json::array({"A-1", "", "Arroz", 1, 2});
    // Only one blank at the end of the third heading differs, which shows that headings are
    // compared exactly, without trimming.
    json trailingBlank = headerRow;
    trailingBlank[2] = "Descripción ";
    // The second case has a good first sheet, whose product must not be stored because the second
    // sheet fails. A sheet without rows lacks its headers and is refused, while a sheet with the
    // header alone is a valid import of nothing. In these JSON literals a list of pairs that start
    // with a text becomes an object, so json::array is spelled out around the sheets.
    const struct {
        const char* what;
        json sheets;
        Kind kind;
        size_t stored;
    } cases[] = {
        {"a header with a trailing blank", json::array({{{"name", "S"}, {"rows", {trailingBlank, row}}}}),
         Kind::wrongHeaders, 0},
        {"second sheet without headers",
         json::array(
             {{{"name", "S1"}, {"rows", {headerRow, row}}}, {{"name", "S2"}, {"rows", {{"x"}, row}}}}),
         Kind::wrongHeaders, 0},
        {"a sheet with no row at all", json::array({{{"name", "S"}, {"rows", json::array()}}}),
         Kind::wrongHeaders, 0},
        {"header row alone", json::array({{{"name", "S"}, {"rows", {headerRow}}}}), Kind::done, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WorkbookOutcome outcome = importSheets(c.sheets);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.message, c.kind == Kind::done ? "Productos cargados desde Excel."
                                                        : "El archivo no tiene las columnas correctas.");
        EXPECT_EQ(productosGuardados().size(), c.stored);
    }
}

TEST_F(ProductoWorkbookTest, ARefusedRowStoresNothingAndTheCorrectedFileThenImports) {
    // Holds the code B-2 before the import, so that the file can clash with a stored product as
    // well as with itself.
    run(Database().agregarProducto(producto("B-2", "guardado", 1, 1)));
    const QString file = path("otro.xlsx");
    // Builds the sheet with the given code in spreadsheet row 4. The empty row 3 is skipped on
    // import but still counts in the numbering, so the repeated A-1 is in row 6.
    const auto hoja = [](const char* tercera) {
        json rows = json::array({headerRow,
                                 {"A-1", nullptr, "primero", 1, 1},
                                 {nullptr, nullptr, nullptr, nullptr, nullptr},
                                 {tercera, nullptr, "repetido", 1, 1},
                                 {"C-3", nullptr, "después", 1, 1},
                                 {"A-1", nullptr, "otra vez", 1, 1}});
        return json::array({{{"name", "Hoja"}, {"rows", rows}}});
    };
    writeWithOpenpyxl(file, hoja("B-2"));
    const WorkbookOutcome outcome = run(ProductoWorkbook::importFile(file));
    EXPECT_EQ(outcome.kind, Kind::refused);
    EXPECT_EQ(outcome.guardados, 0u);
    // Every refused row is named: one held by a stored product, one repeated in the file.
    EXPECT_TRUE(outcome.message.startsWith("No se guardó ningún producto.")) << outcome.message.toStdString();
    EXPECT_TRUE(
        outcome.message.contains("fila 4 de la hoja «Hoja»: ya existe un producto con ese código principal"))
        << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains("fila 6 de la hoja «Hoja»")) << outcome.message.toStdString();
    const std::vector<ProductoModel> stored = productosGuardados();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].descripcion, "guardado");

    // The same file with both rows mended imports whole.
    json corregido = hoja("B-3");
    // Indices start at 0 while the spreadsheet counts from 1: first sheet, index 5 for row 6,
    // first cell. This replaces the second A-1.
    corregido[0]["rows"][5][0] = "A-5";
    writeWithOpenpyxl(file, corregido);
    const WorkbookOutcome again = run(ProductoWorkbook::importFile(file));
    ASSERT_EQ(again.kind, Kind::done) << again.message.toStdString();
    // Six rows less the header and the empty one leave four products; with the B-2 stored at the
    // start the database holds five.
    EXPECT_EQ(again.guardados, 4u);
    EXPECT_EQ(productosGuardados().size(), 5u);
}

TEST_F(ProductoWorkbookTest, TenThousandRowsStoreInOneGoWithProgress) {
    std::vector<ProductoModel> many;
    for (int i = 0; i < 10'000; ++i)
        many.push_back(producto(QString("P-%1").arg(i, 5, 10, QChar('0')), "x", i, i));
    const QString file = path("grande.xlsx");
    // Encoded straight from memory, without storing the products first, so the database is empty
    // when the import begins.
    WorkbookWriter::saveAtomically(file, ProductoWorkbook::encode(many));

    std::vector<std::pair<size_t, size_t>> steps;
    const WorkbookOutcome outcome = run(ProductoWorkbook::importFile(
        file, [&](size_t done, size_t total) { steps.emplace_back(done, total); }));
    ASSERT_EQ(outcome.kind, Kind::done);
    EXPECT_EQ(productosGuardados().size(), 10'000u);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), (std::pair<size_t, size_t>{10'000, 10'000}));
    // The read and parse, in thousandths, may be told first (on a slow machine); then the store.
    const auto store =
        std::find_if(steps.begin(), steps.end(), [](const auto& s) { return s.second == 10'000; });
    // The two phases are told apart by their total, 1,000 for reading and 10,000 for storing, so
    // the number of products here must not be 1,000. Reading may report the same step twice, but a
    // storing step must be higher than the one before it.
    for (auto s = steps.begin(); s != store; ++s) {
        EXPECT_EQ(s->second, 1000u);
        if (s != steps.begin()) {
            EXPECT_LE(std::prev(s)->first, s->first);
        }
    }
    for (auto s = store; s != steps.end(); ++s) {
        EXPECT_EQ(s->second, 10'000u);
        if (s != store) {
            EXPECT_LT(std::prev(s)->first, s->first);
        }
    }

    // The parse tells how far it has got through the rows.
    std::vector<std::pair<size_t, size_t>> parsed;
    // Here parse is called directly, and its total counts rows rather than products, which gives
    // 10,001 with the header. At least two reports are required, so that a single one at the end
    // does not pass as progress.
    const auto records =
        ProductoWorkbook::parse(WorkbookReader::read(file), QDateTime::currentDateTime(),
                                [&](size_t done, size_t total) { parsed.emplace_back(done, total); });
    EXPECT_EQ(records.records.size(), 10'000u);
    ASSERT_GE(parsed.size(), 2u);
    for (size_t i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(parsed[i].second, 10'001u) << "the header row and the products";
        EXPECT_LE(parsed[i].first, parsed[i].second);
        if (i > 0) {
            EXPECT_LT(parsed[i - 1].first, parsed[i].first);
        }
    }
}

TEST_F(ProductoWorkbookTest, CancelledDialogsUnreadableFilesAndFailedWritesSaySo) {
    // No path stands for a file dialog that was cancelled; the outcome then carries a message of
    // its own and no file is touched.
    EXPECT_EQ(run(ProductoWorkbook::importFile(std::nullopt)).message, "No se cargó el archivo.");
    EXPECT_EQ(run(ProductoWorkbook::exportFile(std::nullopt)).message, "No se exportó el archivo.");

    const QString xls = path("viejo.xls");
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists and can be opened, but it is not the zip archive that an xlsx must be. The
    // failure therefore comes from reading its content, not from a missing file.
    f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(512, '\0'));
    f.close();
    const WorkbookOutcome unreadable = run(ProductoWorkbook::importFile(xls));
    EXPECT_EQ(unreadable.kind, Kind::unreadable);
    EXPECT_TRUE(unreadable.message.startsWith("No se pudo leer el archivo"))
        << unreadable.message.toStdString();

    // The folders in this path were never created, so the file cannot be written there.
    const WorkbookOutcome failed = run(ProductoWorkbook::exportFile(path("no/existe/productos.xlsx")));
    EXPECT_EQ(failed.kind, Kind::writeFailed);
    EXPECT_TRUE(failed.message.startsWith("No se pudo guardar el archivo")) << failed.message.toStdString();
    EXPECT_TRUE(productosGuardados().empty());
}

TEST_F(ProductoWorkbookTest, EmptyCatalogueExportsTheHeaderRowAlone) {
    const QString file = path("vacio.xlsx");
    ASSERT_EQ(run(ProductoWorkbook::exportFile(file)).kind, Kind::done);
    // The file is read back cell by cell: one sheet whose only row is the header. The headers case
    // above shows that such a file imports as a valid one with no products.
    const std::vector<WorkbookSheet> sheets = WorkbookReader::read(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Sheet1");
    EXPECT_EQ(sheets[0].rows, (std::vector<std::vector<QString>>{std::vector<QString>(
                                  ProductoWorkbook::headers().begin(), ProductoWorkbook::headers().end())}));
}

TEST_F(ProductoWorkbookTest, AFaultNearTheEndOfALargeFileStoresNothingOnceItsRowsWereBeingStored) {
    // 20,000 rows are given to the store in several chunks before the last row, or the second sheet,
    // is met: the store is open with them, and must let them all go.
    constexpr int kRows = 20'000;
    run(Database().agregarProducto(producto("B-2", "guardado", 1, 1)));
    const QByteArray rows = productRowsXml(kRows);
    // Row 1 is the header and the products fill rows 2 to 20,001, so the appended row is 20,002.
    const QString last = QString::number(kRows + 2);
    // The faults are, in order, a bad value, a code already stored, a bad second sheet, and XML
    // that is not well formed because a v element is never closed. Messages are compared whole, so
    // a change to their wording must be made here too.
    const struct {
        const char* what;
        std::vector<QByteArray> sheets;
        Kind kind;
        QString message;  // empty: what the whole read of the file says
    } cases[] = {
        {"a price we cannot read in the last row",
         {rows + rowXml(kRows + 2, {"Z-1", "", "último", "12,50", "1"})},
         Kind::refused,
         "No se guardó ningún producto. Fila rechazada: fila " + last +
             " de la hoja «Hoja1»: el precio «12,50» no es un número (use punto decimal: 12.50). Corrija el "
             "archivo y cárguelo de nuevo."},
        {"a stored product's code in the last row",
         {rows + rowXml(kRows + 2, {"B-2", "", "otra vez", "1", "1"})},
         Kind::refused,
         "No se guardó ningún producto. Fila rechazada: fila " + last +
             " de la hoja «Hoja1»: ya existe un producto con ese código principal. Corrija el archivo y "
             "cárguelo de nuevo."},
        {"a second sheet without the headers",
         {rows, rowXml(1, {"Código", "Descripción"}) + rowXml(2, {"A-1", "Arroz"})},
         Kind::wrongHeaders,
         "El archivo no tiene las columnas correctas."},
        {"a sheet that breaks off after its rows",
         {rows + "<row r=\"" + last.toUtf8() + "\"><c r=\"A" + last.toUtf8() + "\"><v>1</c></row>"},
         Kind::unreadable,
         {}},
    };
    const Database::Handle h = DbFixture::handle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = path("falla.xlsx");
        writeHandMade(file, c.sheets);
        QString message = c.message;
        if (message.isEmpty()) {
            // The expected reason is taken from a plain read of the same file. The import stores
            // rows while it reads, and must still report the same error as a reader that takes the
            // file whole.
            try {
                WorkbookReader::read(file);
            } catch (const WorkbookError& e) {
                message = "No se pudo leer el archivo: " + e.message();
            }
        }
        // A timer with interval 0 fires whenever the event loop is free, so it looks at the store
        // again and again while run waits. The flag stays true once set, because the store is no
        // longer open when the import has ended. Without this check the case could pass with the
        // fault found before a single row was stored.
        bool storing = false;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] { storing = storing || importOpen(h); });
        probe.start();
        const WorkbookOutcome outcome = run(ProductoWorkbook::importFile(file));
        probe.stop();
        EXPECT_TRUE(storing) << "the rows before the fault were being stored";
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.message, message);
        EXPECT_EQ(outcome.guardados, 0u);
        const std::vector<ProductoModel> stored = productosGuardados();
        // Only the product stored before the loop is left. This also lets the cases share one
        // database, since the same codes are used again in the next case.
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].descripcion, "guardado");
    }
}

TEST_F(ProductoWorkbookTest, RowsThatGoBackOverRowsAlreadyStoredImportAsTheWholeReadTakesThem) {
    // Row 3 comes again after row 5,001, with another description: the whole file's row 3 has it.
    const QString file = path("desorden.xlsx");
    // Products fill rows 2 to 5,001, so row 3 is P-00001, at index 1 of the records. The late row
    // 3 brings a new description and empty texts for both codes.
    writeHandMade(file, {productRowsXml(5'000) + rowXml(3, {"", "", "vuelta"})});
    const WorkbookRecords<ProductoModel> whole =
        ProductoWorkbook::parse(WorkbookReader::read(file), QDateTime::currentDateTime());
    // Still 5,000 records: the late row is merged into the earlier row 3 and does not add a
    // product. The import, which may already have stored the first version of that row, has to end
    // with these same records.
    ASSERT_EQ(whole.records.size(), 5'000u);
    ASSERT_EQ(whole.records[1].descripcion, "vuelta");
    const WorkbookOutcome outcome = run(ProductoWorkbook::importFile(file));
    ASSERT_EQ(outcome.kind, Kind::done) << outcome.message.toStdString();
    EXPECT_EQ(outcome.guardados, 5'000u);
    const std::vector<ProductoModel> stored = productosGuardados();
    ASSERT_EQ(stored.size(), whole.records.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].codigoPrincipal, whole.records[i].codigoPrincipal);
        EXPECT_EQ(stored[i].descripcion, whole.records[i].descripcion);
    }
}

TEST_F(ProductoWorkbookTest, APageClosedWhileTheFirstRowsAreBeingStoredStoresNothing) {
    const QString file = path("cerrada.xlsx");
    // Enough rows for the reading to be still under way when the first ones reach the store.
    writeHandMade(file, {productRowsXml(50'000)});
    const Database::Handle h = DbFixture::handle();
    bool closed = false;
    // The page goes as soon as the store is seen open, long before the file is read whole.
    const WorkbookOutcome outcome = run(ProductoWorkbook::importFile(file, {}, [&] {
        // This callback is asked repeatedly whether to stop. Once it has seen the store open it
        // keeps answering true, even after the store has closed again.
        closed = closed || importOpen(h);
        return closed;
    }));
    // Proves that the stop came while rows were being stored; otherwise an empty database would
    // say nothing about undoing them.
    EXPECT_TRUE(closed);
    EXPECT_EQ(outcome.kind, Kind::stopped);
    EXPECT_EQ(outcome.message, "La lectura del archivo se detuvo.");
    EXPECT_TRUE(productosGuardados().empty());
}

TEST_F(ProductoWorkbookTest, WritesAskedDuringAnImportWaitForItAndEveryRecordIsKept) {
    const QString file = path("mientras.xlsx");
    writeHandMade(file, {productRowsXml(30'000)});
    // A backup left by an earlier run would satisfy the size check at the end, so it is removed
    // first.
    QFile::remove(Database::backupPath());
    // A QCoro task starts running when it is created, so the import is already under way here. The
    // task is kept to collect its outcome at the end.
    QCoro::Task<WorkbookOutcome> importing = ProductoWorkbook::importFile(file);
    const Database::Handle h = DbFixture::handle();
    // The other writes must be asked for only after the store is open. Asked earlier, they could
    // go in before the import and the test would not show any waiting.
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return importOpen(h); }, std::chrono::seconds(20)));
    // A product typed meanwhile, and a backup, which copies the database once the import is over.
    QCoro::Task<void> typed = Database().agregarProducto(producto("A-1", "tecleado", 1, 1));
    QCoro::Task<void> backup = Database().createBackUp();
    // Both are waited for before the import's own outcome is collected, so they must be able to
    // finish without the test driving the import separately.
    run(std::move(typed));
    run(std::move(backup));
    const WorkbookOutcome outcome = run(std::move(importing));
    ASSERT_EQ(outcome.kind, Kind::done) << outcome.message.toStdString();
    EXPECT_EQ(outcome.guardados, 30'000u);
    EXPECT_EQ(productosGuardados().size(), 30'001u);
    // QFileInfo gives size 0 for a file that does not exist, so this covers both a missing and an
    // empty backup.
    EXPECT_GT(QFileInfo(Database::backupPath()).size(), 0);
    QFile::remove(Database::backupPath());
}

TEST_F(ProductoWorkbookTest, TheApplicationEndingDuringAnImportEndsAndStoresAllOrNothing) {
    constexpr int kRows = 60'000;
    const QString file = path("al-salir.xlsx");
    writeHandMade(file, {productRowsXml(kRows)});
    // Closes this process's shared handle before the child opens the database. The next operation,
    // the count below, opens it again and sees what the child left.
    Database::resetForTesting();
    QProcess child;
    child.start(kestrova::test::childProgram("workbook_import_exit_child"), {file});
    ASSERT_TRUE(child.waitForFinished(60'000)) << "the child did not end";
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // The child prints this word only once it has seen the store open. A count of 0 below
    // therefore means that the import was undone, not that it had not begun.
    EXPECT_TRUE(child.readAllStandardOutput().contains("importing"));
    const size_t stored = productosGuardados().size();
    // Either result is right, since it depends on how far the import had got when the child ended.
    // Any number in between would be a file stored in part.
    EXPECT_TRUE(stored == 0 || stored == size_t(kRows)) << stored;
}

}  // namespace producto_workbook_test
