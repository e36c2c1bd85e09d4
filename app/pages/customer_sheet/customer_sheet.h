#pragma once

#include <QWidget>

#include "model/cliente_model.h"

class ColumnFit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class SideSheet;

// The customer picker of the sales counter, shown in a side sheet: the customers of
// clienteController (with the same search as the customers page, at most its picker's limit, with a
// line saying when more match), a "Seleccionar" button for each active one (a double click or Enter
// on its row does the same), and "Final" for a final consumer known only by name. The choice is
// written into SellingController; the sheet keeps no state of its own.
class CustomerSheet : public QWidget {
    Q_OBJECT

  public:
    explicit CustomerSheet(QWidget* parent = nullptr);

    // The width the sheet asks of the window: room for every column's title and a choose button;
    // a smaller window gives it all its width.
    static constexpr int kPreferredWidth = 720;

    // Opens a picker in a side sheet from the right edge of `anchor`'s window.
    static SideSheet* open(QWidget* anchor);

    // The final-consumer dialog: "Guardar" with a name that is not blank sets it and closes the sheet.
    void openFinalConsumerDialog();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static bool elegible(const ClienteModel& cliente);
    void mostrarClientes();
    void elegirFila(int fila);
    void seleccionar(const ClienteModel& cliente);
    void cerrar();

    QPushButton* _agregar = nullptr;
    QPushButton* _final = nullptr;
    QLineEdit* _busqueda = nullptr;
    QLabel* _estado = nullptr;
    QTableWidget* _tabla = nullptr;
    ColumnFit* _columnas = nullptr;
    QLabel* _masClientes = nullptr;
};
