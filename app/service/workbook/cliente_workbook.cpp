/*
 * Turns customers into the rows of a one-sheet workbook and the sheets of a workbook back into
 * customers. Column numbers the cells, and the header list, the writer and the parser all rely on
 * that one order. Parsing checks the headers of each sheet, then sorts its rows into accepted
 * customers and refused rows, both with the sheet and row they came from. The import and export
 * entry points hand Layout to the shared workbook flow, which gets from it what is particular to
 * customers.
 */
#include "service/workbook/cliente_workbook.h"

#include "enum/estado_enum.h"
#include "service/workbook/workbook_flow.h"

namespace {

// The values are cell positions from 0, so their order must match headers() and the row built in
// encode(). columnCount comes last and is therefore the number of columns, 10; a new column goes
// before it.
enum Column {
    nombre,
    identificacion,
    telefono,
    direccion,
    correo,
    tipoReceptor,
    tipoContribuyente,
    ubicacionSecuencial,
    pais,
    dv,
    columnCount
};

// Only a text of length zero becomes absent; a cell holding spaces stays a value. encode() does
// the reverse and writes an absent value as an empty cell.
std::optional<QString> absentWhenEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

struct Layout {
    static WorkbookRecords<ClienteModel> parse(const std::vector<WorkbookSheet>& s, const QDateTime& now) {
        return ClienteWorkbook::parse(s, now);
    }
    static QByteArray encode(const std::vector<ClienteModel>& c) { return ClienteWorkbook::encode(c); }
    static QCoro::Task<void> store(std::vector<ClienteModel> c, Database::ListProgress progress) {
        return Database().agregarClientesLista(std::move(c), std::move(progress));
    }
    static QCoro::Task<std::vector<ClienteModel>> readAll() { return Database().obtenerClientes(); }
    static QString duplicateText() { return QStringLiteral("ya existe un cliente con esa identificación"); }
    static QString singularText() { return QStringLiteral("cliente"); }
    static QString importedText() { return QStringLiteral("Clientes cargados desde Excel."); }
    static QString exportedText() { return QStringLiteral("Clientes exportados."); }
};

}  // namespace

const QStringList& ClienteWorkbook::headers() {
    static const QStringList h{QStringLiteral("Nombre"),
                               QStringLiteral("Identificación"),
                               QStringLiteral("Teléfono"),
                               QStringLiteral("Dirección"),
                               QStringLiteral("Correo"),
                               QStringLiteral("Tipo Receptor"),
                               QStringLiteral("Tipo Contribuyente"),
                               QStringLiteral("Ubicación Secuencial"),
                               QStringLiteral("País"),
                               QStringLiteral("DV")};
    return h;
}

// Names are picked from headers() through Column, so renaming a header there changes the check in
// parse() as well.
const QStringList& ClienteWorkbook::requiredHeaders() {
    static const QStringList h{headers()[nombre], headers()[identificacion], headers()[tipoReceptor]};
    return h;
}

// The row's values must follow the order of Column, since nothing but position ties a value to its
// header. State and creation date are not written, so a customer exported and imported again gets
// the ones parse() sets.
QByteArray ClienteWorkbook::encode(const std::vector<ClienteModel>& clientes) {
    WorkbookWriter::Rows rows;
    rows.reserve(clientes.size() + 1);
    rows.emplace_back(headers().begin(), headers().end());
    for (const ClienteModel& c : clientes) {
        rows.push_back({c.nombre, c.identificacion, c.telefono.value_or(QString()),
                        c.direccion.value_or(QString()), c.correo.value_or(QString()), c.tipoReceptor,
                        c.tipoContribuyente.value_or(QString()), c.ubicacionSecuencial.value_or(QString()),
                        c.pais.value_or(QString()), c.dv.value_or(QString())});
    }
    return WorkbookWriter::encode(QStringLiteral("Sheet1"), rows);
}

WorkbookRecords<ClienteModel> ClienteWorkbook::parse(const std::vector<WorkbookSheet>& sheets,
                                                     const QDateTime& now) {
    WorkbookRecords<ClienteModel> out;
    for (const WorkbookSheet& sheet : sheets) {
        // One sheet without rows or without the required headers voids the whole result, including
        // customers already gathered from earlier sheets. The test for no rows must come first,
        // because front() needs a row.
        if (sheet.rows.empty() || !workbookHasHeaders(sheet.rows.front(), requiredHeaders())) return {};
        for (size_t r = 1; r < sheet.rows.size(); ++r) {
            // Blank rows are passed over before the required cells are checked; otherwise each
            // would be refused for lacking all three.
            if (workbookRowIsEmpty(sheet, r, columnCount)) continue;
            // A customer the invoice cannot name is refused, as any other bad row: no identification
            // or receiver kind would reach the service only at the first sale.
            QStringList faltan;
            // Trimming serves this test alone: a cell of spaces counts as missing, but an accepted
            // text is stored below without being trimmed here.
            for (const Column requerida : {nombre, identificacion, tipoReceptor})
                if (sheet.cell(r, requerida).trimmed().isEmpty()) faltan << headers()[requerida];
            if (!faltan.isEmpty()) {
                // Row numbers count from 1 as a spreadsheet does, so r = 1, the first row under
                // the headers, is reported as 2. With two cells missing the join closes and
                // reopens the quotes: "faltan «Nombre», «Tipo Receptor»".
                out.refused.push_back(
                    {{sheet.name, int(r) + 1},
                     (faltan.size() == 1 ? QStringLiteral("falta «%1»") : QStringLiteral("faltan «%1»"))
                         .arg(faltan.join(QStringLiteral("», «")))});
                continue;
            }
            ClienteModel c;
            c.nombre = sheet.cell(r, nombre);
            c.identificacion = sheet.cell(r, identificacion);
            c.telefono = absentWhenEmpty(sheet.cell(r, telefono));
            c.direccion = absentWhenEmpty(sheet.cell(r, direccion));
            c.correo = absentWhenEmpty(sheet.cell(r, correo));
            c.tipoReceptor = sheet.cell(r, tipoReceptor);
            c.tipoContribuyente = absentWhenEmpty(sheet.cell(r, tipoContribuyente));
            c.ubicacionSecuencial = absentWhenEmpty(sheet.cell(r, ubicacionSecuencial));
            c.pais = absentWhenEmpty(sheet.cell(r, pais));
            c.dv = absentWhenEmpty(sheet.cell(r, dv));
            c.estado = texto(TipoEstado::act);
            c.fechaCreacion = now;
            out.records.push_back(std::move(c));
            // Pushed in step with records, so origins[i] tells where records[i] was read; refused
            // rows enter neither list.
            out.origins.push_back({sheet.name, int(r) + 1});
        }
    }
    // Reached only when no sheet failed the header check.
    out.headersOk = true;
    return out;
}

QCoro::Task<WorkbookOutcome> ClienteWorkbook::importFile(std::optional<QString> path,
                                                         Database::ListProgress progress,
                                                         std::function<bool()> stopped) {
    return workbook_flow::importFile<Layout>(std::move(path), std::move(progress), std::move(stopped));
}

QCoro::Task<WorkbookOutcome> ClienteWorkbook::exportFile(std::optional<QString> path) {
    return workbook_flow::exportFile<Layout>(std::move(path));
}
