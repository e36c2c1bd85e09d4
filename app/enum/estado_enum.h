#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "enum/enum_values.h"

// State of a product, a customer or a user; records store its text.
enum class TipoEstado { act, des };

// "ACT" or "DES".
QString texto(TipoEstado estado);
// The word shown for the state: "Activo", "Desactivado".
QString etiqueta(TipoEstado estado);
// The word a list shows for a stored state: "Activo" for exactly "ACT", "Desactivado" for exactly
// "DES", any other text as it is stored. Products sell and customers are picked by the same exact
// texts, so a product stored as "act" (never sold) does not read "Activo".
QString etiquetaEstado(const QString& stored);
// The word the users list shows: "Desactivado" for whatever `esDesactivado` takes as deactivated
// (that user cannot sign in), else as etiquetaEstado.
QString etiquetaEstadoDeUsuario(const QString& stored);
// "TipoEstado.act", "TipoEstado.des".
QString toString(TipoEstado estado);
// The value whose text equals `stored` exactly (case-sensitive); none for any other text.
std::optional<TipoEstado> tipoEstadoFromTexto(const QString& stored);
// Whether a stored state means deactivated: "DES" whatever its letter case or surrounding blanks, so
// a state typed or imported as "des " never lets a deactivated account in.
bool esDesactivado(const QString& estado);

template <>
const std::vector<TipoEstado>& values<TipoEstado>();
