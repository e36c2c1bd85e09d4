#pragma once

// A database as the previous version left it: products and sales with their lines, without the
// products' text index, the sales-line tables and the sales' date index that the opening builds.
#include <QString>

struct PreviousVersionDb {
    int products = 20000;
    int sales = 20000;
    static constexpr int kLinesPerSale = 2;

    // Opens the test's database once (with the application's collections set for it), closes it
    // and turns it into such a file.
    void write() const;
    // Whatever a kill left: a sound file holding every record, whose derived data is absent or whole.
    void expectWhole() const;
    // The opening has built everything.
    void expectUpgraded() const;
};

// The SQL that makes the sales table as versions before credit notes left it: every column but
// tipoDocumento, and no date index.
inline constexpr char kSalesTableBeforeDocumentType[] =
    "CREATE TABLE \"VentaModel\" (id INTEGER PRIMARY KEY AUTOINCREMENT, \"cliente\" INTEGER, "
    "\"consumidorFinal\" TEXT, \"cufe\" TEXT DEFAULT '', \"descuento\" REAL, \"esSincronizado\" INTEGER, "
    "\"estado\" INTEGER, \"fechaActualizacion\" INTEGER, \"fechaCreacion\" INTEGER DEFAULT 0, "
    "\"informacion\" TEXT, \"items\" TEXT DEFAULT '[]', \"numeroFactura\" TEXT, \"precioTotal\" REAL, "
    "\"productoTotal\" INTEGER, \"tipoPago\" TEXT DEFAULT '', \"tipoReceptor\" TEXT, \"usuario\" "
    "INTEGER, \"xmlFirmadoBytes\" TEXT);";

// One integer answered by SQL run straight on the test's database file; -1 when it fails.
int64_t rawNumber(const QString& sql);
QString rawText(const QString& sql);
