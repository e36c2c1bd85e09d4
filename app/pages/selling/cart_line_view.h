#pragma once

#include <QFrame>
#include <QString>

#include "model/producto_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// One line of the cart in the product panel: its stock warning, the delete button, the editable
// description, the unit price, the ITBMS rate and the quantity. Each edit is sent to the sales
// counter's controller as a cart event carrying the line as last published.
class CartLineView : public QFrame {
    Q_OBJECT

  public:
    explicit CartLineView(const ProductoModel& linea, QWidget* parent = nullptr);

    // The line as the cart publishes it now. The quantity field follows the quantity; the
    // description field keeps what the user typed.
    void setLinea(const ProductoModel& linea);
    const ProductoModel& linea() const { return _linea; }

    // The rates offered, as fractions.
    static const std::vector<double>& tasas();

  private:
    void confirmarEliminacion();
    void cantidadEditada(const QString& texto);

    ProductoModel _linea;
    QLabel* _agotado = nullptr;
    QLineEdit* _descripcion = nullptr;
    QLabel* _precio = nullptr;
    QComboBox* _itbms = nullptr;
    QLineEdit* _cantidad = nullptr;
    QPushButton* _eliminar = nullptr;
};
