#pragma once

#include <QWidget>
#include <cstdint>

#include "model/cliente_model.h"

class ListState;
class Paginator;
class QLineEdit;
class QTableWidget;
class QVBoxLayout;

// The customers under the shared search (clienteController), seven rows a page. The search field
// shows the filter the list holds, also one typed in the sales counter's customer picker.
class CustomerList : public QWidget {
    Q_OBJECT

  public:
    explicit CustomerList(QWidget* parent = nullptr);

    QLineEdit* searchField() const { return _buscar; }
    QTableWidget* table() const { return _table; }
    ListState* state() const { return _state; }
    // The paginator under the table, rebuilt at each drawing; null while no table is shown.
    Paginator* paginator() const { return _paginator; }
    int64_t pageIndex() const { return _page; }

  private:
    void buscar(const QString& texto);
    void render();
    void fill(const std::vector<ClienteModel>& clientes);
    void editar(const ClienteModel& cliente);

    int64_t _page = 0;
    QLineEdit* _buscar;
    ListState* _state;
    QWidget* _content;
    QVBoxLayout* _contentLayout;
    QTableWidget* _table;
    Paginator* _paginator = nullptr;
};
