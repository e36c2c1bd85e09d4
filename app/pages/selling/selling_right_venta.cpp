#include "pages/selling/selling_right.h"

// The issuing road arrives with the invoice submitter; until then "Enviar" does nothing.
QCoro::Task<void> SellingRight::_procesarVenta(QPointer<SellingRight>, Entrada) {
    co_return;
}

void SellingRight::abrirInicio() {}
