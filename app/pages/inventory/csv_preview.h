#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/producto_model.h"
#include "pages/components/app_scaffold.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTableView;

// The preview's rows: column 0 is the row's select box (checked when its product is chosen), the
// others its fields. Texts are made when the view asks for them, so a long file costs no widget
// per row.
class CsvPreviewModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    CsvPreviewModel(const std::vector<ProductoModel>& rows, std::function<void(int)> toggle, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The rows were read again.
    void reset();
    // The codes of the chosen products changed.
    void setChosen(QSet<QString> codes);
    bool isChosen(int row) const;
    // The rows the import would refuse, with why: painted as errors.
    void setRefused(QHash<int, QString> refused);

  private:
    const std::vector<ProductoModel>& _rows;
    std::function<void(int)> _toggle;
    QSet<QString> _chosen;
    QHash<int, QString> _refused;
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

    const std::vector<ProductoModel>& rows() const { return _rows; }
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
    static QCoro::Task<void> load(QPointer<CsvPreview> self);
    void showRows(const QString& error);
    void showReport(const QString& intro, const QStringList& lineas);
    void render();
    static QCoro::Task<void> exportar(QPointer<CsvPreview> self);

    std::vector<ProductoModel> _rows;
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
