/*
 * Checks how products are written to CSV and read back, by three roads that must agree: leer() on
 * bytes in memory, leerEnPartes() on the event loop, and leerArchivo() on a file with progress and
 * a stop flag. leer() is the reference: the other two are compared with its products, its refusals
 * or the products exported. Two column layouts are read, the nine columns exportar() writes and an
 * eight-column import file taken by position. Refusals arrive as CsvError and name the record,
 * counting the header as record 1; a requested stop arrives as CsvLecturaDetenida.
 */
#include "service/workbook/producto_csv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "support/test_env.h"

#include "utils/csv.h"

namespace producto_csv_test {

// Leaves codigoAuxiliar and medida unset, so they export as empty fields unless a test fills them
// in.
ProductoModel productoCsv(int64_t id, QString codigo, QString descripcion, double precio, int64_t stock) {
    ProductoModel p;
    p.id = id;
    p.codigoPrincipal = std::move(codigo);
    p.descripcion = std::move(descripcion);
    p.precioUnitario = precio;
    p.cantidadProducto = stock;
    p.estado = QStringLiteral("ACT");
    return p;
}

TEST(ProductoCsvTest, ExportLayout) {
    ProductoModel a = productoCsv(7, "00123", "Leche, entera", 3, 12);
    a.codigoAuxiliar = QStringLiteral("AUX");
    a.medida = QStringLiteral("1L");
    const ProductoModel b = productoCsv(8, "B-2", "Tubo \"PVC\"", 0.1, -2);
    const ProductoModel c = productoCsv(9, "C", "=1+1", 12.5, 0);
    const QString text = QString::fromUtf8(producto_csv::exportar({a, b, c}));
    // Fields are quoted when they hold a comma or a quote, and inner quotes are doubled. The price
    // 3 is written 3.0, the text =1+1 gets an apostrophe in front while the stock -2 stays a bare
    // number, and no line end follows the last record.
    EXPECT_EQ(text,
              "id,descripcion,codigoPrincipal,codigoAuxiliar,cantidadProducto,medida,precioUnitario,cantidad,"
              "estado\r\n"
              "7,\"Leche, entera\",00123,AUX,12,1L,3.0,1,ACT\r\n"
              "8,\"Tubo \"\"PVC\"\"\",B-2,,-2,,0.1,1,ACT\r\n"
              "9,'=1+1,C,,0,,12.5,1,ACT");
    // No UTF-8 byte order mark comes first, even with no products to write.
    EXPECT_FALSE(producto_csv::exportar({}).startsWith("\xEF\xBB\xBF"));
}

TEST(ProductoCsvTest, TheOwnExportReadsBackWithItsTexts) {
    ProductoModel a = productoCsv(7, "0012345678905", "Leche, entera \"light\"", 3, 12);
    a.medida = QStringLiteral("1L");
    // A code starting with a minus and a description starting with @ must read back exactly as
    // they were, with no mark left in front.
    const ProductoModel b = productoCsv(8, "-5", "@marca", 0.07, -2);
    const std::vector<ProductoModel> read = producto_csv::leer(producto_csv::exportar({a, b}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].codigoPrincipal, "0012345678905");  // leading zeros kept
    EXPECT_EQ(read[0].descripcion, "Leche, entera \"light\"");
    EXPECT_EQ(read[0].medida, QString("1L"));
    EXPECT_EQ(read[0].codigoAuxiliar, std::nullopt);
    EXPECT_EQ(read[0].precioUnitario, 3.0);
    EXPECT_EQ(read[0].cantidadProducto, 12);
    EXPECT_EQ(read[0].estado, "ACT");
    EXPECT_EQ(read[1].codigoPrincipal, "-5");
    EXPECT_EQ(read[1].descripcion, "@marca");
    EXPECT_EQ(read[1].precioUnitario, 0.07);
    EXPECT_EQ(read[1].cantidadProducto, -2);
    for (const ProductoModel& p : read) {
        EXPECT_EQ(p.id, std::nullopt);  // numbered when stored
        EXPECT_EQ(p.cantidad, 1);
        // Neither kardex nor descuentoUnitario has a column in the export, so these are the values
        // a product gets when it is read.
        EXPECT_EQ(p.kardex, std::optional<bool>(true));
        EXPECT_EQ(p.descuentoUnitario, 0);
    }
}

TEST(ProductoCsvTest, AnImportFileIsReadByPositionWhateverItsLineEnds) {
    // Position 1 is ignored; then description, main code, auxiliary code, price, unit, stock, state.
    const QByteArray crlf =
        "n,desc,codigo,aux,precio,medida,stock,estado\r\n"
        "1,Arroz,00777,,1.25,kg,10,ACT\r\n"
        "2,\"Sal, fina\",\"0042\",X1,,,3,DES\r\n";
    // The same content with CRLF, LF and lone CR. Each variant is made on a copy, because
    // replace() changes the array it is called on.
    for (const QByteArray& bytes :
         {crlf, QByteArray(crlf).replace("\r\n", "\n"), QByteArray(crlf).replace("\r\n", "\r")}) {
        const std::vector<ProductoModel> read = producto_csv::leer(bytes);
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].descripcion, "Arroz");
        EXPECT_EQ(read[0].codigoPrincipal, "00777");
        EXPECT_EQ(read[0].precioUnitario, 1.25);
        EXPECT_EQ(read[0].medida, QString("kg"));
        EXPECT_EQ(read[0].cantidadProducto, 10);
        EXPECT_EQ(read[1].descripcion, "Sal, fina");
        // Quotes around the field are removed but the zeros inside stay: codes are text and are
        // not turned into numbers.
        EXPECT_EQ(read[1].codigoPrincipal, "0042");
        EXPECT_EQ(read[1].codigoAuxiliar, QString("X1"));
        EXPECT_EQ(read[1].precioUnitario, 0);  // empty
        EXPECT_EQ(read[1].estado, "DES");
    }
    // A header without records, or no bytes at all, gives an empty list and not a CsvError.
    EXPECT_TRUE(producto_csv::leer("solo,una,cabecera\n").empty());
    EXPECT_TRUE(producto_csv::leer("").empty());
}

TEST(ProductoCsvTest, AnUnreadableFileFailsNamingItsRecord) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    // Each text on the right must stand somewhere in the message. 32'768 is one character over the
    // limit of 32767, and "12,50" is quoted so that its comma does not split the field. The NUL is
    // joined on as a QByteArray of its own, since a plain literal would end there.
    const Case cases[] = {
        {"too few fields", "h\n1,Arroz,001\n", "registro 2"},
        {"a stock that is not whole", "h\n1,Arroz,001,,1,kg,2.5,ACT\n1,B,2,,1,kg,x,ACT\n", "registro 2"},
        {"a price with a decimal comma", "h\n1,Arroz,001,,1,kg,2,ACT\n2,Sal,002,,\"12,50\",kg,2,ACT\n",
         "El precio \"12,50\" del registro 3 no es un número"},
        {"a price that is no number", "h\n1,Arroz,001,,abc,kg,2,ACT\n", "El precio \"abc\" del registro 2"},
        {"a NUL inside a code", "h\n1,Arroz,00" + QByteArray(1, '\0') + "1,,1,kg,2,ACT\n",
         "El campo 3 del registro 2 contiene un carácter nulo"},
        {"a field longer than a cell", "h\n1," + QByteArray(32'768, 'x') + ",001,,1,kg,2,ACT\n",
         "El campo 2 del registro 2 tiene más de 32767 caracteres"},
        {"not UTF-8", "h\n1,Caf\xE9,001,,1,kg,2,ACT\n", "UTF-8"},
        {"a quote left open", "h\n1,\"Arroz,001,,1,kg,2,ACT\n", "Comilla"},
        // As LibreOffice writes it in a Spanish locale: the separator is named.
        {"fields separated by semicolons",
         "n;descripcion;codigo;aux;precio;medida;stock;estado\n1;Arroz;001;;1.5;kg;2;ACT\n",
         "El registro 2 tiene 1 campos; se esperaban 8. Sus campos están separados por «;»: guarde el "
         "archivo "
         "como CSV separado por comas («,»)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            producto_csv::leer(c.bytes);
            // Reached only when leer() returned without throwing, which is itself the failure.
            ADD_FAILURE() << "read";
        } catch (const CsvError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.says))) << e.what();
        }
    }
    // Every bad record is named at once, the first few by number.
    QByteArray many = "h\n";
    // Eight bad records, numbers 2 to 9, each with the price 1;5. The message names 2 to 6 and
    // counts the other three, 7, 8 and 9, in its ending.
    for (int i = 0; i < 8; ++i) many += "1,Arroz,00" + QByteArray::number(i) + ",,1;5,kg,2,ACT\n";
    try {
        producto_csv::leer(many);
        ADD_FAILURE() << "read";
    } catch (const CsvError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains("registro 2") && text.contains("registro 6")) << e.what();
        EXPECT_FALSE(text.contains("registro 7")) << e.what();
        EXPECT_TRUE(text.endsWith("y 3 registros más")) << e.what();
    }
}

TEST(ProductoCsvTest, ALargeFileReadInPiecesLetsTheLoopRunAndGivesTheSameProducts) {
    std::vector<ProductoModel> muchos;
    // Quotes, two-byte characters and a CRLF inside each description would show a piece cut in the
    // wrong place. Prices are multiples of 0.25, which a double holds exactly.
    for (int i = 0; i < 10'000; ++i)
        muchos.push_back(productoCsv(i, QString("0%1").arg(i),
                                     QString("Producto \"%1\", «ñ»\r\nlínea").arg(i), i * 0.25, i));
    const QByteArray bytes = producto_csv::exportar(muchos);
    const std::vector<ProductoModel> once = producto_csv::leer(bytes);
    int turns = 0;
    QTimer timer;
    // An interval of 0 fires on each pass of the event loop, so turns grows only if the reader
    // hands control back before it ends.
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++turns; });
    timer.start();
    const std::vector<ProductoModel> pieces = kestrova::test::run(producto_csv::leerEnPartes(bytes));
    timer.stop();
    // How many turns it takes depends on the machine's speed: the loop ran at least once meanwhile.
    EXPECT_GT(turns, 0);
    ASSERT_EQ(pieces.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(pieces[i].codigoPrincipal, once[i].codigoPrincipal);
        EXPECT_EQ(pieces[i].descripcion, once[i].descripcion);
        EXPECT_EQ(pieces[i].precioUnitario, once[i].precioUnitario);
        EXPECT_EQ(pieces[i].cantidadProducto, once[i].cantidadProducto);
    }
    EXPECT_EQ(pieces[9'999].descripcion, "Producto \"9999\", «ñ»\r\nlínea");

    // A bad record far into the file fails the same way; a reader no longer wanted stops.
    QByteArray malo = bytes;
    // The export ends without a line end, so the added record brings its own first. The header is
    // record 1 and the products are 2 to 10001, which makes this one 10002 although the
    // descriptions contain line breaks. Its stock, the fifth field, is not a number.
    malo.append("\r\n1,x,y,z,muchos,kg,1.0,1,ACT");
    try {
        kestrova::test::run(producto_csv::leerEnPartes(malo));
        ADD_FAILURE() << "read";
    } catch (const CsvError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("registro 10002")) << e.what();
    }
    // Answers true on the second question only, so the test passes only if the reader asks more
    // than once and stops at the first true.
    int asked = 0;
    EXPECT_THROW(kestrova::test::run(producto_csv::leerEnPartes(bytes, [&] { return ++asked == 2; })),
                 producto_csv::CsvLecturaDetenida);
}

// The file road the preview takes on the worker thread: the same products and refusals as leer(),
// the bar's figures moving up to their total, a stop asked from outside, and a field too long for a
// product refused where it stands, before the rest of the file is parsed.
TEST(ProductoCsvTest, AFileReadOnTheWorkerGivesWhatLeerGivesAndTellsHowFarItHasGone) {
    QTemporaryDir dir;
    // The QFile is closed when the lambda returns, so the bytes are on file before the reader
    // opens it. WriteOnly empties an existing file, which lets a name be used again.
    const auto escrito = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    std::vector<ProductoModel> muchos;
    for (int i = 0; i < 20'000; ++i)
        muchos.push_back(productoCsv(i, QString("C%1").arg(i), "Arroz, 1 kg", 1.5, i));
    const QByteArray bytes = producto_csv::exportar(muchos);
    AvanceDeLectura avance;
    // Called directly and not through run(): it blocks the calling thread until the products are
    // ready.
    const std::vector<ProductoModel> leidos = producto_csv::leerArchivo(escrito("bien.csv", bytes), avance);
    ASSERT_EQ(leidos.size(), muchos.size());
    EXPECT_EQ(leidos.back().codigoPrincipal, "C19999");
    EXPECT_EQ(leidos.back().descripcion, "Arroz, 1 kg");
    // Without this, a reader that never set either figure would pass the next check with 0 equal
    // to 0.
    EXPECT_GT(avance.total.load(), 0);
    EXPECT_EQ(avance.hecho.load(), avance.total.load());

    // Raised before the read starts, so the stop does not depend on timing or on a second thread.
    AvanceDeLectura detenido;
    detenido.detener = true;
    EXPECT_THROW(producto_csv::leerArchivo(escrito("bien.csv", bytes), detenido),
                 producto_csv::CsvLecturaDetenida);

    // A 10 MB description ahead of a long file: refused in the first piece, by field and record.
    AvanceDeLectura largo;
    // 10 << 20 is 10,485,760 characters, far over the limit of 32767. The good export follows, so
    // there is plenty left that should not be parsed.
    const QByteArray hostil = "h\r\n1," + QByteArray(10 << 20, 'a') + ",001,,1,kg,2,ACT\r\n" + bytes;
    try {
        producto_csv::leerArchivo(escrito("largo.csv", hostil), largo);
        ADD_FAILURE() << "read";
    } catch (const CsvError& e) {
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).contains("El campo 2 del registro 2 tiene más de 32767 caracteres"))
            << e.what();
    }
    // The long field is more than nine tenths of the file, so staying under a hundredth means the
    // refusal came well inside it.
    EXPECT_LT(largo.hecho.load(), largo.total.load() / 100) << "the rest of the file was parsed first";

    const char* malos[] = {"h\n1,Arroz,001\n", "h\n1,Arroz,001,,abc,kg,2,ACT\n",
                           "h\n1,Caf\xE9,001,,1,kg,2,ACT\n", "h\n1,\"Arroz,001,,1,kg,2,ACT\n"};
    for (const char* malo : malos) {
        SCOPED_TRACE(malo);
        // Takes the words from leer() itself, so both roads must give the same message in full,
        // not just a shared part. Were leer() to accept the bytes, this would stay empty and the
        // comparison would fail.
        QString esperado;
        try {
            producto_csv::leer(malo);
        } catch (const CsvError& e) {
            esperado = QString::fromUtf8(e.what());
        }
        AvanceDeLectura a;
        try {
            producto_csv::leerArchivo(escrito("malo.csv", malo), a);
            ADD_FAILURE() << "read";
        } catch (const CsvError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), esperado);
        }
    }
    AvanceDeLectura ausente;
    // A file that cannot be opened is a CsvError like any bad content, not an empty list of
    // products.
    EXPECT_THROW(producto_csv::leerArchivo(dir.filePath("no-existe.csv"), ausente), CsvError);
}

}  // namespace producto_csv_test
