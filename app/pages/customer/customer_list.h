#pragma once

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <vector>

#include "model/api/paged_result.h"
#include "model/cliente_model.h"

class ColumnFit;
class ListState;
class Paginator;
class QLineEdit;
class QTableWidget;
class QTimer;
class QVBoxLayout;

// The customers under the shared search (clienteController), seven rows a page, each page read on
// its own with the count of matches. The search field shows the filter the list holds, also one
// typed in the sales counter's customer picker.
class CustomerList : public QWidget {
    Q_OBJECT

  public:
    struct Timing {
        // A burst of typing reads one page, for its last text.
        std::chrono::milliseconds searchDebounce{250};
    };
    // What lists made from now on use; tests shorten the time.
    static Timing& timing();

    explicit CustomerList(QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _buscar; }
    QTableWidget* table() const { return _table; }
    ListState* state() const { return _state; }
    // The paginator under the table, kept from one drawing to the next; null until a table is shown.
    Paginator* paginator() const { return _paginator; }
    // The page shown, from 0.
    int64_t pageIndex() const;

  private:
    void buscar(const QString& texto);
    void render();
    void fill(const PagedResult<ClienteModel>& pagina);
    void editar(const ClienteModel& cliente);

    QLineEdit* _buscar;
    QTimer* _debounce;
    ListState* _state;
    QWidget* _content;
    QVBoxLayout* _contentLayout;
    QTableWidget* _table;
    ColumnFit* _columnas = nullptr;
    Paginator* _paginator = nullptr;
    // The customers of the rows shown, in their order.
    std::vector<ClienteModel> _mostrados;
};
