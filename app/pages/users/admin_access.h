#pragma once

#include <qcoro/qcorotask.h>

#include "enum/perfil_enum.h"

// The profile the administration pages go by. Drawing uses what the controllers hold now; an
// action reads the signed-in user and the user count again when it runs, so a profile changed or
// a user deactivated since the page was drawn is what counts.
TipoPerfil perfilMostrado();
QCoro::Task<TipoPerfil> perfilAlEjecutar();

// Whether a profile may see the users pages: every profile but "User".
bool puedeAdministrarUsuarios(TipoPerfil perfil);
// Whether a profile may change the store's identification, invoice sequence and taxpayer kind:
// only "Super Admin" (also nobody signed in while no user exists at all).
bool puedeEditarDatosFiscales(TipoPerfil perfil);
