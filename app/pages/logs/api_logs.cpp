#include "pages/logs/api_logs.h"

#include <QVBoxLayout>

#include "controller/api_log_controller.h"

ApiLogsList::ApiLogsList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 0);
    _list = new HistoryList({QStringLiteral("Fecha Creación"), QStringLiteral("Codigo"), QStringLiteral("Mensaje"),
                             QStringLiteral("Errores")});
    layout->addWidget(_list);
    connect(&apiLogController().apiLogs, &ObservableBase::changed, this, &ApiLogsList::render);
    // The controller lives for the whole process: what was stored since it last ran shows at once.
    apiLogController().apiLogs.refresh();
    render();
}

HistoryList::Row ApiLogsList::fila(const RespuestaModel& r) {
    const QString errores = r.errors && !r.errors->isEmpty() ? r.errors->join(QString()) : QStringLiteral("-");
    return {textoFechaHistorial(r.fecha), textoONull(r.statusCode), textoONull(r.message), errores};
}

void ApiLogsList::render() {
    const auto& logs = apiLogController().apiLogs;
    std::vector<HistoryList::Row> rows;
    if (logs.value())
        for (const RespuestaModel& r : *logs.value()) rows.push_back(fila(r));
    _list->showState(logs, rows);
}

ApiLogs::ApiLogs(QWidget* parent) : HistoryPage(QStringLiteral("API Logs"), new ApiLogsList, parent) {
    connect(this, &HistoryPage::refrescar, this, [] { apiLogController().apiLogs.refresh(); });
}
