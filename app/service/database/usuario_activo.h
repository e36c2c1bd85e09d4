#pragma once

#include <qcoro/qcorotask.h>
#include <optional>

#include "model/usuario_model.h"

// The stored record of `usuario` when it still exists and is active; none otherwise (also for
// none). Checks that run when an action runs go by it, not by the copy taken when a page was drawn.
QCoro::Task<std::optional<UsuarioModel>> usuarioActivo(std::optional<UsuarioModel> usuario);
