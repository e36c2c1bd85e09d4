#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QString>

#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "utils/avance_de_lectura.h"
#include "utils/csv.h"

#include "model/producto_model.h"

// The product CSV file: the export of the products list ("Descargar") and the rows the import
// preview reads ("Cargar").
namespace producto_csv {

// The export's header, which also tells the application's own files apart when they are read back.
const QStringList& exportHeader();

// UTF-8 without a byte-order mark; header, then one record per product in the given order.
QByteArray exportar(const std::vector<ProductoModel>& productos);

// The products of a file chosen for the import preview. A file that starts with the export's header
// is read by the export's columns; any other is read by the import columns (position 1 ignored,
// then description, main code, auxiliary code, price, unit, stock and state), its first record
// skipped as a header. Fields are kept as text (a barcode's leading zeros stay); blank records are
// passed over. Bytes that are not UTF-8, a quote left open, a record with too few fields or a stock
// that is not a whole number fail the whole file with a CsvError naming the record.
std::vector<ProductoModel> leer(const QByteArray& bytes);

// The same read, giving the event loop a turn between pieces of the file. When `detenido` answers
// true at one of those turns the read ends with CsvLecturaDetenida.
QCoro::Task<std::vector<ProductoModel>> leerEnPartes(QByteArray bytes, std::function<bool()> detenido = {});

// The same read on the worker thread: the window's thread waits for the products without doing any
// of the work.
QCoro::Task<std::vector<ProductoModel>> leerAparte(QByteArray bytes);

// The largest file the preview reads.
constexpr qint64 kMaxBytesArchivo = 64 * 1024 * 1024;

// The file at `path` opened, read and turned into products as leer() does, for the worker thread:
// `avance` moves after every piece, and a stop asked there ends the read with CsvLecturaDetenida.
// A field longer than a product's text fails the read as soon as it is seen.
std::vector<ProductoModel> leerArchivo(const QString& path, AvanceDeLectura& avance);

class CsvLecturaDetenida : public CsvError {
  public:
    CsvLecturaDetenida() : CsvError(QStringLiteral("La lectura del archivo se detuvo")) {}
};

// A price as the file and the preview show it: the shortest form that reads back as the same
// number, always with a decimal point (3 is "3.0").
QString precioTexto(double precio);

}  // namespace producto_csv
