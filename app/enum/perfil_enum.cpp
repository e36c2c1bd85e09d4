/*
 * Turns user profiles into their stored text and back. tipoPerfilFromTexto has no table of its
 * own: it compares the input with texto() for the entries of values(), so a profile needs both a
 * case in that switch and a place in that list to be read back.
 */
#include "enum/perfil_enum.h"

QString texto(TipoPerfil perfil) {
    switch (perfil) {
        case TipoPerfil::user:
            return QStringLiteral("User");
        case TipoPerfil::admin:
            return QStringLiteral("Admin");
        case TipoPerfil::superAdmin:
            return QStringLiteral("Super Admin");
    }
    // Reached only by a number cast to TipoPerfil that names no enumerator; the result is a null
    // QString.
    return {};
}

QString toString(TipoPerfil perfil) {
    switch (perfil) {
        case TipoPerfil::user:
            return QStringLiteral("TipoPerfil.user");
        case TipoPerfil::admin:
            return QStringLiteral("TipoPerfil.admin");
        case TipoPerfil::superAdmin:
            return QStringLiteral("TipoPerfil.superAdmin");
    }
    return {};
}

std::optional<TipoPerfil> tipoPerfilFromTexto(const QString& stored) {
    for (TipoPerfil perfil : values<TipoPerfil>()) {
        if (texto(perfil) == stored) return perfil;
    }
    return std::nullopt;
}

template <>
const std::vector<TipoPerfil>& values<TipoPerfil>() {
    static const std::vector<TipoPerfil> all{TipoPerfil::user, TipoPerfil::admin, TipoPerfil::superAdmin};
    return all;
}
