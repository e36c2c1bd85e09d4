/*
 * Names the search modes and lists them, document number first and then customer name, in one
 * shared constant vector.
 */
#include "enum/venta_search_mode.h"

QString toString(VentaSearchMode mode) {
    switch (mode) {
        case VentaSearchMode::numeroFactura:
            return QStringLiteral("VentaSearchMode.numeroFactura");
        case VentaSearchMode::clienteNombre:
            return QStringLiteral("VentaSearchMode.clienteNombre");
    }
    // A value outside the enumerators gives a null QString.
    return {};
}

template <>
const std::vector<VentaSearchMode>& values<VentaSearchMode>() {
    static const std::vector<VentaSearchMode> all{VentaSearchMode::numeroFactura,
                                                  VentaSearchMode::clienteNombre};
    return all;
}
