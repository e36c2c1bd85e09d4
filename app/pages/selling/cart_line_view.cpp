/*
 * Draws one cart line and turns the user's edits into cart events. An edit doesn't change the
 * view's own copy of the line: it goes through enviar to SellingController::dispatch, and the
 * result comes back when the panel calls setLinea with the line the cart then publishes. The
 * handlers listen to textEdited and activated, which Qt emits for user input but not for changes
 * made from code, so a refresh by setLinea never sends an event back.
 */
#include "pages/selling/cart_line_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "controller/selling/selling_controller.h"
#include "invoice/totales.h"
#include "pages/components/button.h"
#include "pages/components/dialog.h"
#include "pages/components/icons.h"
#include "pages/components/tone.h"
#include "service/backend/service_locator.h"
#include "utils/constant.h"

namespace {

void enviar(CartEvent event) {
    // Item events are applied without suspending; the task needs no keeping.
    [[maybe_unused]] QCoro::Task<void> applied =
        serviceLocator().get<SellingController>().dispatch(std::move(event));
}

// The stock matters only for a product with kardex set; a missing kardex counts as not set. Asking
// for exactly what is left is still fine: with 3 available, a quantity of 3 passes and 4 is sold
// out.
bool agotado(const ProductoModel& linea) {
    return linea.kardex.value_or(false) && linea.cantidadProducto < linea.cantidad;
}

// Finds the combo row of a rate, with a tolerance because the fractions are doubles: 0.07 gives
// row 1. A missing rate, or one that isn't offered, gives row 0, so the combo then shows 0%.
int indiceDeTasa(std::optional<double> itbms) {
    const std::vector<double>& tasas = CartLineView::tasas();
    for (std::size_t i = 0; i < tasas.size(); ++i) {
        if (std::abs(tasas[i] - itbms.value_or(0.0)) < 1e-9) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace

// The position in this list is also the row in the combo box, both when a row is chosen and in
// indiceDeTasa. Keep 0.0 first, since row 0 is the fallback there.
const std::vector<double>& CartLineView::tasas() {
    static const std::vector<double> values{0.0, 0.07, 0.1, 0.15};
    return values;
}

CartLineView::CartLineView(const ProductoModel& linea, QWidget* parent) : QFrame(parent), _linea(linea) {
    setObjectName(QStringLiteral("cartLine:") + linea.codigoPrincipal);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("CartLineView[agotado=\"true\"] { border: 1px solid %1; border-radius: 8px; }")
            .arg(toneColor(Tone::error).name()));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);

    auto* left = new QVBoxLayout();
    _agotado = new QLabel(this);
    _agotado->setObjectName(QStringLiteral("agotado"));
    _agotado->setStyleSheet(toneTextStyle(Tone::error) + QStringLiteral("font-weight: 600;"));
    left->addWidget(_agotado);

    auto* descripcionRow = new QHBoxLayout();
    _eliminar = makeButton(QString(), ButtonVariant::destructive, this, QStringLiteral("eliminar"));
    setIcon(_eliminar, QStringLiteral("delete"));
    _eliminar->setToolTip(QStringLiteral("Eliminar"));
    // The button only asks; the line goes away once the dialog is confirmed and the cart publishes
    // itself without it.
    connect(_eliminar, &QPushButton::clicked, this, &CartLineView::confirmarEliminacion);
    descripcionRow->addWidget(_eliminar);
    _descripcion = new QLineEdit(linea.descripcion, this);
    _descripcion->setObjectName(QStringLiteral("descripcion"));
    connect(_descripcion, &QLineEdit::textEdited, this, [this](const QString& texto) {
        enviar(CartItemDescripcionActualizada{_linea, texto});
    });
    descripcionRow->addWidget(_descripcion, 1);
    left->addLayout(descripcionRow);
    _precio = new QLabel(this);
    _precio->setObjectName(QStringLiteral("precio"));
    left->addWidget(_precio);
    row->addLayout(left, 1);

    // A fixed width keeps the rate and quantity fields of all lines in the same columns, however
    // long the description is.
    auto* right = new QWidget(this);
    right->setFixedWidth(150);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    _itbms = new QComboBox(right);
    _itbms->setObjectName(QStringLiteral("itbms"));
    for (double tasa : tasas())
        _itbms->addItem(QString::number(std::lround(tasa * 100)) + QStringLiteral("%"), tasa);
    connect(_itbms, &QComboBox::activated, this, [this](int index) {
        enviar(CartItemItbmsActualizado{_linea, tasas().at(static_cast<std::size_t>(index))});
    });
    rightRow->addWidget(_itbms);
    _cantidad = new QLineEdit(right);
    _cantidad->setObjectName(QStringLiteral("cantidad"));
    _cantidad->setAlignment(Qt::AlignCenter);
    _cantidad->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(_cantidad, &QLineEdit::textEdited, this, &CartLineView::cantidadEditada);
    rightRow->addWidget(_cantidad);
    row->addWidget(right);

    // The quantity has to be written here: _linea already equals linea, so setLinea sees no change
    // of quantity and would leave the field empty.
    _cantidad->setText(QString::number(linea.cantidad));
    setLinea(linea);
}

void CartLineView::setLinea(const ProductoModel& linea) {
    // Compared before _linea is overwritten. The field is rewritten only when the published
    // quantity has changed, so a half-typed or emptied field survives a refresh caused by another
    // edit.
    const bool otraCantidad = linea.cantidad != _linea.cantidad;
    _linea = linea;
    const bool sinStock = agotado(linea);
    _agotado->setVisible(sinStock);
    _agotado->setText(QStringLiteral("¡Agotado! Disponible ") + QString::number(linea.cantidadProducto));
    setProperty("agotado", sinStock);
    // Qt doesn't re-evaluate a property selector when the property changes; polishing again makes
    // the red border appear or go.
    style()->unpolish(this);
    style()->polish(this);
    // The price the line charges: after its unit discount, as the total and the invoice take it.
    const double cobrado = totalesLinea(linea.precioUnitario, linea.descuentoUnitario, 1, 0.0).neto;
    _precio->setText(currency().format(cobrado));
    _precio->setToolTip(
        cobrado == linea.precioUnitario
            ? QString()
            : QStringLiteral("Precio %1, descuento %2 por unidad")
                  .arg(currency().format(linea.precioUnitario), currency().format(linea.descuentoUnitario)));
    _itbms->setCurrentIndex(indiceDeTasa(linea.itbms));
    if (otraCantidad && _cantidad->text() != QString::number(linea.cantidad))
        _cantidad->setText(QString::number(linea.cantidad));
}

// Runs on each keystroke. Replacing 2 by 15 passes through an empty text, which is ignored, then
// sends 1 and then 15. Text that isn't a whole number, zero and negative numbers send nothing.
void CartLineView::cantidadEditada(const QString& texto) {
    bool entero = false;
    const qlonglong cantidad = texto.trimmed().toLongLong(&entero);
    if (!entero || cantidad <= 0) return;  // the line keeps its quantity
    enviar(CartItemCantidadActualizada{_linea, cantidad});
}

void CartLineView::confirmarEliminacion() {
    // A free coroutine: the view may be gone when the dialog answers.
    [](QPointer<CartLineView> view) -> QCoro::Task<void> {
        const bool confirmado = co_await Dialog::confirm(
            view, QStringLiteral("¿Estás seguro que deseas eliminarlo?"),
            QStringLiteral("Esta acción no se puede deshacer, los datos se eliminarán de la lista."),
            QStringLiteral("Cancelar"), QStringLiteral("Continuar"));
        // The line is read when the answer arrives, so the event carries the latest published
        // state, not the one from when the dialog opened. Nothing touches the view after the send,
        // because the removal can delete it.
        if (confirmado && view) enviar(CartItemRemoved{view->linea()});
    }(QPointer<CartLineView>(this));
}
