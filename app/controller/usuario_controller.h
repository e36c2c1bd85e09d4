#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "model/usuario_model.h"
#include "utils/reactive/computed.h"
#include "utils/reactive/observable.h"

// The users for the users list and forms: the list under the current search, whether any user
// exists (the home page offers the first administrator while none does) and the user being edited.
// The screens refresh `usuarios` and `existenUsuarios` after their changes.
class UsuarioController {
  public:
    UsuarioController();

    Observable<std::optional<QString>> busqueda;
    // The user the form edits; none for a new one.
    Observable<std::optional<UsuarioModel>> usuarioSeleccionado;
    Computed<std::vector<UsuarioModel>> usuarios;
    Computed<bool> existenUsuarios;

  private:
    static QCoro::Task<std::vector<UsuarioModel>> fetchUsuarios(std::optional<QString> busqueda);
    static QCoro::Task<bool> fetchExistenUsuarios();
};

UsuarioController& usuarioController();
