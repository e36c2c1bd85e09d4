#pragma once

#include "enum/perfil_enum.h"

// The profile that drawing goes by: the signed-in user (authController) and the user count
// (usuarioController) as the two controllers hold them now, a count still loading or failed counting
// as pending (perfilEfectivo). An action checks again when it runs (perfilAlEjecutar).
TipoPerfil perfilMostrado();
