/*
 * Lists the controller's stored error answers in a history table. The list widget follows the
 * controller's data, turning each change into text rows that fillNewestFirst() puts into the
 * table. The page around it only adds the frame and a refresh button, which asks the controller to
 * read again; the new data then arrives through the same followed list.
 */
#include "pages/logs/api_logs.h"

#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controller/api_log_controller.h"
#include "pages/components/list_state.h"

ApiLogsList::ApiLogsList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    QTableWidget* table = historyTable({QStringLiteral("Fecha Creación"), QStringLiteral("Codigo"),
                                        QStringLiteral("Mensaje"), QStringLiteral("Errores")});
    auto* state = new ListState(table, QStringLiteral("No hay registros"));
    layout->addWidget(state);
    // The controller lives for the whole process: what was stored since it last ran shows at once.
    QTimer::singleShot(0, this, [] { apiLogController().apiLogs.refresh(); });
    state->followList<std::vector<RespuestaModel>>(apiLogController().apiLogs, [table](const auto& logs) {
        std::vector<QStringList> rows;
        for (const RespuestaModel& r : logs) rows.push_back(fila(r));
        fillNewestFirst(table, rows);
    });
}

QStringList ApiLogsList::fila(const RespuestaModel& r) {
    // A missing or empty list gives "-", but a list holding just one empty text gives a blank
    // cell.
    const QString errores =
        r.errors && !r.errors->isEmpty() ? r.errors->join(QString()) : QStringLiteral("-");
    return {textoFechaHistorial(r.fecha), textoONull(r.statusCode), textoONull(r.message), errores};
}

// The list is created without a parent; it gets one when HistoryPage adds it to its layout.
ApiLogs::ApiLogs(QWidget* parent) : HistoryPage(QStringLiteral("API Logs"), new ApiLogsList, parent) {
    connect(this, &HistoryPage::refrescar, this, [] { apiLogController().apiLogs.refresh(); });
}
