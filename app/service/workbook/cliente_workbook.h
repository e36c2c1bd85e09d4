#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/cliente_model.h"
#include "service/database/database.h"
#include "service/workbook/workbook_import.h"

// The customers workbook "clientes.xlsx": columns A to J are "Nombre", "Identificación",
// "Teléfono", "Dirección", "Correo", "Tipo Receptor", "Tipo Contribuyente", "Ubicación Secuencial",
// "País" and "DV". An import needs the first, second and sixth headers; an export writes all ten.
class ClienteWorkbook {
  public:
    ClienteWorkbook() = delete;

    static const QStringList& headers();
    static const QStringList& requiredHeaders();
    static QString proposedFileName() { return QStringLiteral("clientes.xlsx"); }
    static QString saveDialogTitle() { return QStringLiteral("Guardar clientes"); }

    static QByteArray encode(const std::vector<ClienteModel>& clientes);
    // As ProductoWorkbook::parse; rows whose ten cells are empty are skipped.
    static WorkbookRecords<ClienteModel> parse(const std::vector<WorkbookSheet>& sheets, const QDateTime& now,
                                               const WorkbookParseProgress& progress = {});

    // `stopped` is asked while the file is read: true (the page was closed) ends the import there,
    // with nothing stored.
    static QCoro::Task<WorkbookOutcome> importFile(std::optional<QString> path,
                                                   Database::ListProgress progress = {},
                                                   std::function<bool()> stopped = {});
    static QCoro::Task<WorkbookOutcome> exportFile(std::optional<QString> path);
};
