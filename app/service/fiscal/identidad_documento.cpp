#include "service/fiscal/identidad_documento.h"

namespace {

std::optional<QString> cufeConocido(const QString& cufe) {
    const QString t = cufe.trimmed();
    if (t.isEmpty() || t == QLatin1String("NA")) return std::nullopt;
    return t;
}

// Numbers and series parts compare as numbers when they are ("001" and "1" are one branch).
bool mismoNumero(const QString& a, const QString& b) {
    bool okA = false, okB = false;
    const qlonglong na = a.trimmed().toLongLong(&okA);
    const qlonglong nb = b.trimmed().toLongLong(&okB);
    if (okA && okB) return na == nb;
    return a.trimmed() == b.trimmed();
}

Secuencial serieDe(const TiendaModel& tienda) {
    try {
        return Secuencial::parse(tienda.secuencial);
    } catch (const std::exception&) {
        return Secuencial{};
    }
}

}  // namespace

IdentidadDocumento IdentidadDocumento::de(const VentaModel& venta, const TiendaModel& tienda) {
    const Secuencial serie = serieDe(tienda);
    return IdentidadDocumento{tienda.identificacion.trimmed(),
                              serie.sucursal,
                              serie.punto,
                              venta.esNotaCredito() ? VentaModel::kTipoNotaCredito : QStringLiteral("01"),
                              venta.numeroFactura.value_or(QString()),
                              cufeConocido(venta.cufe)};
}

bool IdentidadDocumento::es(const VentaModel& venta, const TiendaModel& tienda) const {
    const IdentidadDocumento otra = de(venta, tienda);
    if (otra.ruc != ruc.trimmed() || !mismoNumero(otra.sucursal, sucursal) ||
        !mismoNumero(otra.punto, punto) || otra.tipoDocumento != tipoDocumento ||
        otra.numero.trimmed().isEmpty() || !mismoNumero(otra.numero, numero))
        return false;
    return !cufe || !otra.cufe || *cufe == *otra.cufe;
}

QString IdentidadDocumento::nombre() const {
    return (tipoDocumento == VentaModel::kTipoNotaCredito ? QStringLiteral("la nota de crédito ")
                                                          : QStringLiteral("la factura ")) +
           numero;
}
