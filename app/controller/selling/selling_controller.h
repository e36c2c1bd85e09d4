#pragma once

#include <optional>

#include <QString>

#include "model/usuario_model.h"
#include "utils/reactive/observable.h"

// The sales counter's process-wide state, reached through serviceLocator(). For now it holds only the
// seller, which the sign-in sessions write; the cart, the customer and the issuing arrive with the
// sales counter itself, which completes this class.
class SellingController {
  public:
    // The signed-in user, the seller whose id each sale keeps; none while nobody is signed in.
    Observable<std::optional<UsuarioModel>> usuarioSeleccionado;
    // The printer every invoice is printed on, by name; the print settings page changes it.
    Observable<QString> impresora{QStringLiteral("Xprinter XP-T371U")};
};
