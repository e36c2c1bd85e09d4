#pragma once

#include <QWidget>

#include "model/firma_model.h"
#include "pages/logs/history_list.h"

// The stored signing certificates, newest first.
class FirmaList : public QWidget {
    Q_OBJECT

  public:
    explicit FirmaList(QWidget* parent = nullptr);

    // File name, date stored and state.
    static QStringList fila(const FirmaModel& firma);
};

// "/firmas": "Historial de firmas".
class Firma : public HistoryPage {
    Q_OBJECT

  public:
    explicit Firma(QWidget* parent = nullptr);
};
