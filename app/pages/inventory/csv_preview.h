#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

#include "controller/product_operations.h"
#include "controller/seleccion_de_filas.h"
#include "model/producto_model.h"
#include "pages/components/app_scaffold.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QTimer;
class QVBoxLayout;

// The preview's rows: column 0 is the row's select box (checked when its product is chosen), the
// others its fields. The rows and the choice are the controller's (SeleccionDeFilas), shared, never
// copied here; texts are made when the view asks for them, so a long file costs no widget per row.
class CsvPreviewModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    CsvPreviewModel(const SeleccionDeFilas& seleccion, std::function<void(int)> toggle, QObject* parent);
    ~CsvPreviewModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The rows were read again.
    void reset();
    // The choice changed: the boxes are drawn again.
    void choiceChanged();
    bool isChosen(int row) const;
    // The rows the import would refuse, with why: painted as errors.
    void setRefused(std::shared_ptr<const RechazosDeFilas> refused);

  private:
    const std::vector<ProductoModel>& rows() const;

    const SeleccionDeFilas& _seleccion;
    std::function<void(int)> _toggle;
    std::shared_ptr<const RechazosDeFilas> _refused;
    int _rowCount = 0;
};

// "/csv-preview": the rows of the CSV file chosen on the products list, to pick the ones to add to
// the catalogue. The rows the import would refuse are named as soon as the file is read. "Exportar"
// stores the picked rows in one transaction, all or nothing: one refused row stores none, and the
// refused ones are named.
// "Atrás" and Escape go back to the page below.
class CsvPreview : public AppScaffold {
    Q_OBJECT

  public:
    explicit CsvPreview(QWidget* parent = nullptr);
    ~CsvPreview() override;

    // The rows read from the file (none while it is read).
    const std::vector<ProductoModel>& rows() const;
    QTableView* table() const { return _table; }
    CsvPreviewModel* model() const { return _model; }
    // The row's select box is checked.
    bool isRowChecked(int row) const { return _model->isChosen(row); }
    QCheckBox* selectAll() const { return _todos; }
    QLabel* message() const { return _mensaje; }
    QLabel* report() const { return _informe; }
    QProgressBar* progressBar() const { return _progreso; }
    // Taps the select box of a row.
    void toggleRow(int row);

    // The file is still being read (the bar moves; "Exportar" waits).
    bool isLoading() const { return _loading; }

  signals:
    void loaded();
    void importFinished();

  protected:
    // Escape goes back, as "Atrás" does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The body, above the progress and the report of refused rows, below the table.
    void buildReport(QVBoxLayout* layout);
    void buildTable(QVBoxLayout* layout);
    static QCoro::Task<void> load(QPointer<CsvPreview> self);
    void showRows(const QString& error);
    void showReport(const QString& intro, const QStringList& lineas);
    void render();
    void showProgress();
    static QCoro::Task<void> exportar(QPointer<CsvPreview> self);

    std::shared_ptr<AvanceDeLectura> _avance;
    QTimer* _avanceReloj;
    // The rows this page read, to let them go when it closes.
    const FilasDeImportacion* _leidas = nullptr;
    QStackedWidget* _stack;
    QLabel* _mensaje;
    QWidget* _content;
    QCheckBox* _todos;
    QTableView* _table;
    CsvPreviewModel* _model;
    QLabel* _informe;
    QLabel* _sinTasa;
    QScrollArea* _informeScroll;
    QProgressBar* _progreso;
    bool _busy = false;
    bool _loading = false;
};
