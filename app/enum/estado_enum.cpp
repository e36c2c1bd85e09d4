/*
 * Converts a user or record state between its stored code, its label and the enumeration; codes
 * that match no state are kept visible as they are.
 */
#include "enum/estado_enum.h"

QString texto(TipoEstado estado) {
    return estado == TipoEstado::act ? QStringLiteral("ACT") : QStringLiteral("DES");
}

QString etiqueta(TipoEstado estado) {
    return estado == TipoEstado::act ? QStringLiteral("Activo") : QStringLiteral("Desactivado");
}

QString etiquetaEstado(const QString& stored) {
    const std::optional<TipoEstado> estado = tipoEstadoFromTexto(stored);
    return estado ? etiqueta(*estado) : stored;
}

QString etiquetaEstadoDeUsuario(const QString& stored) {
    // The lenient test runs first: " des " gives "Desactivado", while `etiquetaEstado` alone would
    // return it unchanged. Only the deactivated state is read this way, so " act " is still shown
    // as stored.
    return esDesactivado(stored) ? etiqueta(TipoEstado::des) : etiquetaEstado(stored);
}

QString toString(TipoEstado estado) {
    switch (estado) {
        case TipoEstado::act:
            return QStringLiteral("TipoEstado.act");
        case TipoEstado::des:
            return QStringLiteral("TipoEstado.des");
    }
    // Reached only by a value outside the two enumerators.
    return {};
}

std::optional<TipoEstado> tipoEstadoFromTexto(const QString& stored) {
    for (TipoEstado estado : values<TipoEstado>()) {
        if (texto(estado) == stored) return estado;
    }
    return std::nullopt;
}

bool esDesactivado(const QString& estado) {
    return estado.trimmed().compare(texto(TipoEstado::des), Qt::CaseInsensitive) == 0;
}

template <>
const std::vector<TipoEstado>& values<TipoEstado>() {
    static const std::vector<TipoEstado> all{TipoEstado::act, TipoEstado::des};
    return all;
}
