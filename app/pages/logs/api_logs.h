#pragma once

#include <QWidget>

#include "model/respuesta_model.h"
#include "pages/logs/history_list.h"

// The stored error answers of the authorisation service, newest first.
class ApiLogsList : public QWidget {
    Q_OBJECT

  public:
    explicit ApiLogsList(QWidget* parent = nullptr);

    // The row of one answer: date, status code, message and its detail texts joined without a
    // separator ("-" when it has none).
    static QStringList fila(const RespuestaModel& respuesta);
};

// "/apiLogs": the list of stored error answers under the title "API Logs".
class ApiLogs : public HistoryPage {
    Q_OBJECT

  public:
    explicit ApiLogs(QWidget* parent = nullptr);
};
