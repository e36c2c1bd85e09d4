/*
 * Writes products as CSV and reads them back, either from the program's own export or from an
 * import layout with other column positions. Reading decodes UTF-8, splits the text into records,
 * picks the layout by the header and converts the remaining records one by one. Bad records are
 * collected and thrown together at the end, so a reading gives all its products or none. The same
 * steps run in one go, in slices between turns of the event loop, on a worker, or from a path with
 * progress and a stop flag.
 */
#include "service/workbook/producto_csv.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <chrono>
#include <cmath>

#include "utils/csv.h"
#include "utils/json_text.h"
#include "utils/loop_pause.h"
#include "utils/worker_thread.h"

namespace producto_csv {

namespace {

// Where each field sits in a record of the file, from 0.
struct Columnas {
    // Both constants below are filled by position in this order, which is not the order of the
    // file's columns: kExportacion has 6, 5, 4 for price, measure and stock because the export
    // writes stock first.
    int descripcion, codigoPrincipal, codigoAuxiliar, precioUnitario, medida, cantidadProducto, estado;
    // Must exceed every index above, as the fields are read by index once this count is met.
    // Longer records are accepted.
    int minimo;  // fields a record must have
    // True for the program's own export, whose text fields went through csvTextCell and have to be
    // converted back.
    bool propio;
};

constexpr Columnas kImportacion{1, 2, 3, 4, 5, 6, 7, 8, false};
constexpr Columnas kExportacion{1, 2, 3, 6, 5, 4, 8, 9, true};

// The index must lie within the record; convertir() makes sure of it by checking minimo first.
// Text from other files is taken as it stands.
QString texto(const CsvRecord& r, int i, bool propio) {
    const QString& t = r[std::size_t(i)].text;
    return propio ? csvTextFromCell(t) : t;
}

std::optional<QString> opcional(const QString& t) {
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// A field longer than a spreadsheet cell takes is no product's text.
constexpr qsizetype kMaxCaracteresCampo = 32'767;

// A quoted empty field is not blank: a record of just "" goes on and is refused for having too few
// fields.
bool esBlanco(const CsvRecord& r) {
    return r.size() == 1 && r.front().text.trimmed().isEmpty() && !r.front().quoted;
}

}  // namespace

// Serves both as the first line written and as the mark by which columnasDe() knows an export, so
// a change here must be matched in kExportacion and in exportar().
const QStringList& exportHeader() {
    static const QStringList header{
        "id",     "descripcion",    "codigoPrincipal", "codigoAuxiliar", "cantidadProducto",
        "medida", "precioUnitario", "cantidad",        "estado"};
    return header;
}

// The number goes through a JSON value because QString::number with its default six significant
// digits would turn 1234567.5 into 1.23457e+06.
QString precioTexto(double precio) {
    return textFormQ(ordered_json(precio));
}

QByteArray exportar(const std::vector<ProductoModel>& productos) {
    QStringList records;
    records.reserve(qsizetype(productos.size()) + 1);
    records << exportHeader().join(u',');
    for (const ProductoModel& p : productos) {
        // The order must be that of exportHeader(). The id and cantidad fields are written but not
        // read back: convertir() leaves the id unset and puts 1 in cantidad.
        const QStringList fields{
            p.id ? QString::number(*p.id) : QString(),
            csvTextCell(p.descripcion),
            csvTextCell(p.codigoPrincipal),
            csvTextCell(p.codigoAuxiliar.value_or(QString())),
            QString::number(p.cantidadProducto),
            csvTextCell(p.medida.value_or(QString())),
            precioTexto(p.precioUnitario),
            QString::number(p.cantidad),
            csvTextCell(p.estado),
        };
        records << fields.join(u',');
    }
    return joinCsvRecords(records).toUtf8();
}

namespace {

QString decodificar(const QByteArray& bytes) {
    // Stateless makes a multi-byte character cut off at the end of the data count as an error,
    // instead of being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to QString, so this conversion has to
    // precede hasError().
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) throw CsvError(QStringLiteral("El archivo no está en UTF-8"));
    // A byte order mark left in place would become part of the first header name, and an export
    // would then be taken for the import layout.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

// Needs at least one record; the callers return earlier when there is none. The header must equal
// the export's nine names in the same order, and any other first record selects the import layout
// without an error.
const Columnas& columnasDe(const std::vector<CsvRecord>& records) {
    QStringList header;
    for (const CsvField& f : records.front()) header << f.text;
    return header == exportHeader() ? kExportacion : kImportacion;
}

// The product of record n (from 0), added to `productos`; a blank record adds none.
void convertir(const std::vector<CsvRecord>& records, std::size_t n, const Columnas& col,
               std::vector<ProductoModel>& productos) {
    // Messages number records from 1 with the header included, so n = 1, the first product, is
    // "registro 2".
    const CsvRecord& r = records[n];
    if (esBlanco(r)) return;
    // Made only for a record that is refused: every record of a large file passes here.
    const auto registro = [n] { return QStringLiteral("registro %1").arg(n + 1); };
    if (int(r.size()) < col.minimo) {
        // A spreadsheet in a Spanish locale writes ";" between fields: the file is named as such.
        const bool puntoYComa =
            std::any_of(r.begin(), r.end(), [](const CsvField& f) { return f.text.contains(u';'); });
        throw CsvError(QStringLiteral("El %1 tiene %2 campos; se esperaban %3")
                           .arg(registro())
                           .arg(r.size())
                           .arg(col.minimo) +
                       (puntoYComa
                            ? QStringLiteral(". Sus campos están separados por «;»: guarde el archivo como "
                                             "CSV separado por comas («,»)")
                            : QString()));
    }
    // Every field is checked, including those that no column of the layout uses.
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (r[i].text.contains(QChar(0)))
            throw CsvError(
                QStringLiteral("El campo %1 del %2 contiene un carácter nulo").arg(i + 1).arg(registro()));
        if (r[i].text.size() > kMaxCaracteresCampo)
            throw CsvError(QStringLiteral("El campo %1 del %2 tiene más de %3 caracteres")
                               .arg(i + 1)
                               .arg(registro())
                               .arg(kMaxCaracteresCampo));
    }
    ProductoModel p;
    p.descripcion = texto(r, col.descripcion, col.propio);
    p.codigoPrincipal = texto(r, col.codigoPrincipal, col.propio);
    p.codigoAuxiliar = opcional(texto(r, col.codigoAuxiliar, col.propio));
    p.medida = opcional(texto(r, col.medida, col.propio));
    p.estado = texto(r, col.estado, col.propio);
    // A price we cannot read refuses its record: "12,50" is neither stored as 0 nor as 1250.
    const QString precio = r[std::size_t(col.precioUnitario)].text.trimmed();
    bool ok = true;
    // An empty price is 0, whereas an empty stock is refused below, since toLongLong fails on it.
    const double valor = precio.isEmpty() ? 0.0 : precio.toDouble(&ok);
    if (!ok || !std::isfinite(valor))
        throw CsvError(QStringLiteral("El precio \"%1\" del %2 no es un número (use punto decimal: 12.50)")
                           .arg(precio, registro()));
    p.precioUnitario = valor;
    const QString stock = r[std::size_t(col.cantidadProducto)].text.trimmed();
    p.cantidadProducto = stock.toLongLong(&ok);
    if (!ok)
        throw CsvError(
            QStringLiteral("La cantidad \"%1\" del %2 no es un número entero").arg(stock, registro()));
    p.descuentoUnitario = 0;
    p.cantidad = 1;
    p.kardex = true;
    // The product is added as the last step, so a record that throws leaves the list untouched.
    productos.push_back(std::move(p));
}

// Records whose problems one failed reading names, before "y N más".
constexpr std::size_t kRegistrosNombrados = 5;

// Every record that cannot become a product is named at once, so one corrected file can succeed.
class Problemas {
  public:
    void convertir(const std::vector<CsvRecord>& records, std::size_t n, const Columnas& col,
                   std::vector<ProductoModel>& productos) {
        // The call is qualified because this method's own name hides the free function. Only
        // CsvError is held back; any other exception ends the reading at once.
        try {
            ::producto_csv::convertir(records, n, col, productos);
        } catch (const CsvError& e) {
            if (std::size_t(_textos.size()) < kRegistrosNombrados)
                _textos << QString::fromStdString(e.what());
            ++_cuantos;
        }
    }
    // To be called after the last record; does nothing if none failed. With 7 bad records it
    // throws five messages followed by "; y 2 registros más".
    void lanzar() const {
        if (_cuantos == 0) return;
        QString text = _textos.join(QStringLiteral("; "));
        if (_cuantos > kRegistrosNombrados)
            text += QStringLiteral("; y %1 registros más").arg(_cuantos - kRegistrosNombrados);
        throw CsvError(text);
    }

  private:
    QStringList _textos;
    std::size_t _cuantos = 0;
};

// The time the window's thread spends on the file between two turns of the event loop, looked at
// after every piece of characters parsed or records turned into products.
constexpr std::chrono::milliseconds kTiempoPorTurno{4};
// Smaller pieces keep a turn closer to its 4 ms, since the clock is not looked at within a piece;
// larger ones look at it less often.
constexpr qsizetype kCaracteresPorPieza = 8 * 1024;
constexpr std::size_t kRegistrosPorPieza = 32;

}  // namespace

// Reads everything in one call, without pause or stop. The first record is always taken as the
// header and gives no product.
std::vector<ProductoModel> leer(const QByteArray& bytes) {
    const std::vector<CsvRecord> records = readCsv(decodificar(bytes));
    if (records.empty()) return {};
    const Columnas& col = columnasDe(records);
    std::vector<ProductoModel> productos;
    productos.reserve(records.size() - 1);
    Problemas problemas;
    for (std::size_t n = 1; n < records.size(); ++n) problemas.convertir(records, n, col, productos);
    problemas.lanzar();
    return productos;
}

// The arguments are taken by value so that the coroutine's frame owns them across its suspensions.
// The stop question is asked only after a turn has been used up, so a file read within 4 ms is
// never interrupted.
QCoro::Task<std::vector<ProductoModel>> leerEnPartes(QByteArray bytes, std::function<bool()> detenido) {
    QElapsedTimer turno;
    turno.start();
    // Takes the timer and the stop question by pointer: both belong to this frame, which awaits it.
    const auto otroTurno = [](QElapsedTimer* turno,
                              const std::function<bool()>* detenido) -> QCoro::Task<void> {
        co_await yieldToLoop();
        // Asked after the yield, when the event loop has had the chance to handle whatever asks
        // for the stop. The timer restarts last, so time spent in the loop is not charged to the
        // next turn.
        if (*detenido && (*detenido)()) throw CsvLecturaDetenida();
        turno->start();
    };
    CsvReader reader(decodificar(bytes));
    // The decoded text now belongs to the reader, so the raw bytes need not stay in memory during
    // the parsing.
    bytes.clear();
    while (!reader.readSome(kCaracteresPorPieza))
        if (turno.elapsed() >= kTiempoPorTurno.count()) co_await otroTurno(&turno, &detenido);
    const std::vector<CsvRecord> records = reader.take();
    if (records.empty()) co_return std::vector<ProductoModel>{};
    const Columnas& col = columnasDe(records);
    std::vector<ProductoModel> productos;
    productos.reserve(records.size() - 1);
    Problemas problemas;
    for (std::size_t n = 1; n < records.size(); ++n) {
        problemas.convertir(records, n, col, productos);
        if (n % kRegistrosPorPieza == 0 && turno.elapsed() >= kTiempoPorTurno.count())
            co_await otroTurno(&turno, &detenido);
    }
    problemas.lanzar();
    co_return productos;
}

std::vector<ProductoModel> leerArchivo(const QString& path, AvanceDeLectura& avance) {
    QString text;
    {
        // The inner scope closes the file before the parsing starts.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw CsvError(file.errorString());
        if (file.size() > kMaxBytesArchivo) throw CsvError(QStringLiteral("El archivo es demasiado grande"));
        text = decodificar(file.readAll());
    }
    // Half of the bar for the characters parsed, half for the records turned into products.
    const int64_t caracteres = std::max<int64_t>(1, text.size());
    // At least 2, even for an empty text, so the total can serve as a divisor. It must be measured
    // before the text is moved into the reader.
    avance.total = 2 * caracteres;
    const auto detenido = [&] {
        if (avance.detener) throw CsvLecturaDetenida();
    };
    CsvReader reader(std::move(text));
    reader.setMaxFieldChars(kMaxCaracteresCampo);
    constexpr qsizetype kPieza = 64 * 1024;
    while (!reader.readSome(kPieza)) {
        avance.hecho = reader.position();
        detenido();
    }
    const std::vector<CsvRecord> records = reader.take();
    avance.hecho = caracteres;
    if (records.empty()) return {};
    const Columnas& col = columnasDe(records);
    std::vector<ProductoModel> productos;
    productos.reserve(records.size() - 1);
    Problemas problemas;
    for (std::size_t n = 1; n < records.size(); ++n) {
        problemas.convertir(records, n, col, productos);
        if (n % 1024 == 0) {
            // With 1000 characters and 2049 records, record 1024 gives 1000 + 499 = 1499 of 2000.
            // As n stays below the record count, the full total is reached only after lanzar() has
            // passed.
            avance.hecho = caracteres + int64_t(double(caracteres) * double(n) / double(records.size()));
            detenido();
        }
    }
    problemas.lanzar();
    avance.hecho = 2 * caracteres;
    return productos;
}

QCoro::Task<std::vector<ProductoModel>> leerAparte(QByteArray bytes) {
    // The closure takes the bytes over, so the work on the other thread does not depend on this
    // coroutine's parameter.
    QCoro::Task<std::vector<ProductoModel>> lectura =
        onWorker([bytes = std::move(bytes)] { return leer(bytes); });
    co_return co_await std::move(lectura);
}

}  // namespace producto_csv
