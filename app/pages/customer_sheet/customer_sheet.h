#pragma once

#include <QWidget>

#include "model/cliente_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The customer picker of the sales counter, shown in a side sheet: the customers of
// clienteController (with the same search as the customers page), a "Seleccionar" button for each
// active one, and "Final" for a final consumer known only by name. The choice is written into
// SellingController; the sheet keeps no state of its own.
class CustomerSheet : public QWidget {
    Q_OBJECT

  public:
    explicit CustomerSheet(QWidget* parent = nullptr);

    // The final-consumer dialog: "Guardar" with a name that is not blank sets it and closes the sheet.
    void openFinalConsumerDialog();

  private:
    void mostrarClientes();
    void seleccionar(const ClienteModel& cliente);
    void cerrar();

    QPushButton* _agregar = nullptr;
    QPushButton* _final = nullptr;
    QLineEdit* _busqueda = nullptr;
    QLabel* _estado = nullptr;
    QTableWidget* _tabla = nullptr;
};
