#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "model/producto_model.h"
#include "pages/components/app_scaffold.h"

class ColumnFit;
class ListState;
class Paginator;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

// The product table of the products page: a search, a menu with the CSV export and import, and the
// page of the list the products controller holds (seven rows, a paginator under them).
class InventoryList : public QWidget {
    Q_OBJECT

  public:
    explicit InventoryList(QWidget* parent = nullptr);

    ListState* listState() const { return _state; }

    // The menu entries "Descargar" (value "download") and "Cargar" (value "upload").
    void choose(const QString& value);

  signals:
    // The CSV file has been written to the downloads folder, or could not be.
    void csvExported(const QString& path);
    void csvExportFailed(const QString& error);

  private:
    void render();
    void editar(const ProductoModel& producto);
    static QCoro::Task<void> descargar(QPointer<InventoryList> self);
    static QCoro::Task<void> cargar(QPointer<InventoryList> self);

    QLineEdit* _buscar;
    QToolButton* _mas;
    ListState* _state;
    QTableWidget* _table;
    ColumnFit* _columnas = nullptr;
    QVBoxLayout* _pager;
    QPointer<Paginator> _paginator;
    bool _paginatorMore = false;
    // The products of the rows shown, in their order.
    std::vector<ProductoModel> _mostrados;
};

// "/inventory": the products page. Its title bar refreshes the catalogue from the back-end and
// empties it; its buttons add a product and import or export the products workbook.
class Inventory : public AppScaffold {
    Q_OBJECT

  public:
    explicit Inventory(QWidget* parent = nullptr);

    InventoryList* list() const { return _list; }
    QProgressBar* progressBar() const { return _progreso; }

    // The title bar's menu entry "Borrar" (value "clear").
    void choose(const QString& value);

  signals:
    // A refresh from the back-end, a clearing or a workbook import or export has ended.
    void operationFinished();

  private:
    static QCoro::Task<void> refrescar(QPointer<Inventory> self);
    static QCoro::Task<void> limpiar(QPointer<Inventory> self);
    static QCoro::Task<void> cargarExcel(QPointer<Inventory> self);
    static QCoro::Task<void> exportarExcel(QPointer<Inventory> self);

    InventoryList* _list;
    QProgressBar* _progreso;
};

// The text of a price or discount in the product screens: the shortest exact form, a whole number
// with ".0" (10 is "10.0").
QString montoTexto(double value);

// How the product screens name a product without an ITBMS rate: it sells at 0 % until one is set.
QString sinTasaTexto();
