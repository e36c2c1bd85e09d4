#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "enum/enum_values.h"

// Profile (role) of a user, stored as its text in the user's `perfil`.
enum class TipoPerfil { user, admin, superAdmin };

// "User", "Admin" or "Super Admin".
QString texto(TipoPerfil perfil);
// "TipoPerfil.user", "TipoPerfil.admin", "TipoPerfil.superAdmin".
QString toString(TipoPerfil perfil);
// The value whose text equals `stored` exactly (case-sensitive); none for any other text.
std::optional<TipoPerfil> tipoPerfilFromTexto(const QString& stored);

template <>
const std::vector<TipoPerfil>& values<TipoPerfil>();
