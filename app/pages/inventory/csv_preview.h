#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <vector>

#include "model/producto_model.h"
#include "pages/components/app_scaffold.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTableWidget;

// "/csv-preview": the rows of the CSV file chosen on the products list, to pick the ones to add to
// the catalogue. "Exportar" stores the picked rows in one transaction and tells how many were
// stored and which were refused.
class CsvPreview : public AppScaffold {
    Q_OBJECT

  public:
    explicit CsvPreview(QWidget* parent = nullptr);

    const std::vector<ProductoModel>& rows() const { return _rows; }
    QTableWidget* table() const { return _table; }
    QCheckBox* selectAll() const { return _todos; }
    QLabel* message() const { return _mensaje; }
    QLabel* report() const { return _informe; }
    QProgressBar* progressBar() const { return _progreso; }
    // Taps the select box of a row.
    void toggleRow(int row);

  signals:
    void importFinished();

  private:
    void load();
    void render();
    static QCoro::Task<void> exportar(QPointer<CsvPreview> self);

    std::vector<ProductoModel> _rows;
    QStackedWidget* _stack;
    QLabel* _mensaje;
    QWidget* _content;
    QCheckBox* _todos;
    QTableWidget* _table;
    QLabel* _informe;
    QProgressBar* _progreso;
    bool _busy = false;
};
