/*
 * Turns rows of cell text into products and products back into rows, for the import and the export
 * of the products list. Both directions share one column order. Whether a row is a product, is
 * skipped or is refused is decided in fromRow(), used both by parse() for a workbook already in
 * memory and by the import that stores rows while it reads. Layout hands these conversions, the
 * database calls and the user's texts to the templates of workbook_flow, which deal with the
 * threads, the progress and the outcomes.
 */
#include "service/workbook/producto_workbook.h"

#include <QLocale>
#include <cmath>

#include "enum/estado_enum.h"
#include "service/workbook/workbook_flow.h"

namespace {

// Positions of the cells in a row, in the same order as headers() and the row encode() builds: the
// three must change together. columnCount stays last, so that its value is the number of columns,
// 5.
enum Column { codigoPrincipal, codigoAuxiliar, descripcion, precioUnitario, cantidad, columnCount };

// "12.5" -> 12.5, an empty cell 0; a text that is no decimal number with a point ("12,50") has no
// value: the row is refused rather than stored with another price.
std::optional<double> decimalOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "12" -> 12, an empty cell 0; anything but a whole number ("5.5") has no value.
std::optional<int64_t> wholeOf(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok);
    // A whole number too large for 64 bits also clears `ok`: it is refused, not wrapped.
    if (!ok) return std::nullopt;
    return value;
}

// The import uses headers(), fromRow() and storeArriving(). When the rows of a file turn out to be
// out of order it starts again with parse() and store(), so both routes must accept the same rows.
struct Layout {
    using Record = ProductoModel;
    static const QStringList& headers() { return ProductoWorkbook::headers(); }
    static WorkbookRow<ProductoModel> fromRow(const std::vector<QString>& cells, const QDateTime& now) {
        return ProductoWorkbook::fromRow(cells, now);
    }
    static QCoro::Task<void> storeArriving(std::shared_ptr<ListFeed<ProductoModel>> feed) {
        return Database().agregarProductosAlLlegar(std::move(feed));
    }
    static WorkbookRecords<ProductoModel> parse(const std::vector<WorkbookSheet>& s, const QDateTime& now,
                                                const WorkbookParseProgress& progress) {
        return ProductoWorkbook::parse(s, now, progress);
    }
    static QByteArray encode(const std::vector<ProductoModel>& p) { return ProductoWorkbook::encode(p); }
    static QCoro::Task<void> store(std::vector<ProductoModel> p, Database::ListProgress progress) {
        return Database().agregarProductosLista(std::move(p), std::move(progress));
    }
    static QCoro::Task<std::vector<ProductoModel>> readAll() {
        return Database().obtenerProductos(std::nullopt);
    }
    // Takes the place of the database's own message when a row is refused for a unique violation.
    static QString duplicateText() {
        return QStringLiteral("ya existe un producto con ese código principal");
    }
    static QString singularText() { return QStringLiteral("producto"); }
    static QString importedText() { return QStringLiteral("Productos cargados desde Excel."); }
    static QString exportedText() { return QStringLiteral("Productos exportados."); }
};

}  // namespace

const QStringList& ProductoWorkbook::headers() {
    // Built once, on the first call; the language makes that safe when calls come from several
    // threads, as the worker thread also checks headers.
    static const QStringList h{QStringLiteral("Código Principal"), QStringLiteral("Código Auxiliar"),
                               QStringLiteral("Descripción"), QStringLiteral("Precio Unitario"),
                               QStringLiteral("Cantidad")};
    return h;
}

QByteArray ProductoWorkbook::encode(const std::vector<ProductoModel>& productos) {
    WorkbookWriter::Rows rows;
    rows.reserve(productos.size() + 1);
    rows.emplace_back(headers().begin(), headers().end());
    for (const ProductoModel& p : productos) {
        // The price gets the fewest digits that read back as the same double, with a decimal point
        // whatever the locale, so decimalOf() accepts it: 12.5 gives "12.5".
        rows.push_back({p.codigoPrincipal, p.codigoAuxiliar.value_or(QString()), p.descripcion,
                        QString::number(p.precioUnitario, 'g', QLocale::FloatingPointShortest),
                        QString::number(p.cantidadProducto)});
    }
    return WorkbookWriter::encode(QStringLiteral("Sheet1"), rows);
}

WorkbookRecords<ProductoModel> ProductoWorkbook::parse(const std::vector<WorkbookSheet>& sheets,
                                                       const QDateTime& now,
                                                       const WorkbookParseProgress& progress) {
    WorkbookRecords<ProductoModel> out;
    const size_t total = progress ? workbookRowCount(sheets) : 0;
    size_t done = 0;
    for (const WorkbookSheet& sheet : sheets) {
        // Returning a new result also drops the records of the sheets before this one.
        if (sheet.rows.empty() || !workbookHasHeaders(sheet.rows.front(), headers())) return {};
        for (size_t r = 1; r < sheet.rows.size(); ++r) {
            if (progress && ++done % kWorkbookRowsPerProgress == 0) progress(done, total);
            WorkbookRow<ProductoModel> row = fromRow(sheet.rows[r], now);
            if (!row.refusal.isEmpty()) {
                // `r` counts from 0 with the headers at 0, so the first product row, r = 1, is
                // named row 2.
                out.refused.push_back({{sheet.name, int(r) + 1}, std::move(row.refusal)});
            } else if (row.record) {
                // Records and origins grow together: a refusal by the store carries a record's
                // index, which is looked up in origins.
                out.records.push_back(std::move(*row.record));
                out.origins.push_back({sheet.name, int(r) + 1});
            }
        }
    }
    out.headersOk = true;
    return out;
}

WorkbookRow<ProductoModel> ProductoWorkbook::fromRow(const std::vector<QString>& cells,
                                                     const QDateTime& now) {
    if (workbookRowIsEmpty(cells, columnCount)) return {};
    const QString& precio = workbookCell(cells, precioUnitario);
    const QString& stock = workbookCell(cells, cantidad);
    const std::optional<double> precioLeido = decimalOf(precio);
    const std::optional<int64_t> stockLeido = wholeOf(stock);
    // A row with several problems is refused for the first one: code, then price, then quantity.
    // Trimming serves this test only; the code is stored as the cell has it.
    if (workbookCell(cells, codigoPrincipal).trimmed().isEmpty())
        return {std::nullopt, QStringLiteral("falta «%1»").arg(headers()[codigoPrincipal])};
    if (!precioLeido)
        return {std::nullopt,
                QStringLiteral("el precio «%1» no es un número (use punto decimal: 12.50)").arg(precio)};
    if (!stockLeido)
        return {std::nullopt, QStringLiteral("la cantidad «%1» no es un número entero").arg(stock)};
    WorkbookRow<ProductoModel> row;
    ProductoModel& p = row.record.emplace();
    p.codigoPrincipal = workbookCell(cells, codigoPrincipal);
    const QString& auxiliar = workbookCell(cells, codigoAuxiliar);
    // An empty cell leaves the code unset, which encode() writes back as an empty cell.
    if (!auxiliar.isEmpty()) p.codigoAuxiliar = auxiliar;
    p.descripcion = workbookCell(cells, descripcion);
    p.precioUnitario = *precioLeido;
    p.cantidadProducto = *stockLeido;
    // The sheet has no columns for the fields from here on, so every imported product gets these
    // same values. `cantidad` is not the sheet's "Cantidad", which went to cantidadProducto.
    p.medida = QString();
    p.descuentoUnitario = 0;
    p.estado = texto(TipoEstado::act);
    p.cantidad = 1;
    p.itbms = 0.07;
    p.kardex = true;
    p.codigoCPBS = QString();
    p.fechaCreacion = now;
    return row;
}

QCoro::Task<WorkbookOutcome> ProductoWorkbook::importFile(std::optional<QString> path,
                                                          Database::ListProgress progress,
                                                          std::function<bool()> stopped) {
    return workbook_flow::importFileWhileStoring<Layout>(std::move(path), std::move(progress),
                                                         std::move(stopped));
}

// encode() runs on the worker thread here, after the products have been read, so it must work from
// its argument alone.
QCoro::Task<WorkbookOutcome> ProductoWorkbook::exportFile(std::optional<QString> path) {
    return workbook_flow::exportFile<Layout>(std::move(path));
}
