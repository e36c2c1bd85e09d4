#include "invoice/nota_credito_limites.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "service/attempt_journal.h"
#include "service/database.h"
#include "utils/constant.h"
#include "utils/decimal_format.h"

namespace {

// The notes stored against the invoice, and those the service may hold whose answer is not known.
QCoro::Task<std::vector<VentaModel>> notasQueAcreditan(VentaModel factura) {
    std::vector<VentaModel> notas = co_await Database().notasDeCredito(factura);
    for (VentaModel& nota : co_await AttemptJournal::notasSinAsentar(factura))
        notas.push_back(std::move(nota));
    co_return notas;
}

[[noreturn]] void rehusar(const QString& texto) {
    throw std::runtime_error(texto.toStdString());
}

QString nombreDe(const std::optional<QString>& numero) {
    return numero && !numero->isEmpty() ? *numero : QStringLiteral("(sin número)");
}

// A line's product: its id, else its main code (lines of a product without an id).
QString claveDe(const ProductItemModel& linea) {
    if (linea.id) return QStringLiteral("id:") + QString::number(*linea.id);
    return QStringLiteral("codigo:") + linea.codigoPrincipal.value_or(QString());
}

void sumar(std::map<QString, int64_t>& cantidades, const std::vector<ProductItemModel>& items) {
    for (const ProductItemModel& linea : items) cantidades[claveDe(linea)] += linea.cantidad.value_or(0);
}

QString montoDe(int64_t centavosValor) {
    return currency().format(double(centavosValor) / 100.0);
}

}  // namespace

bool acreditable(const VentaModel& factura) {
    if (factura.esNotaCredito()) return false;
    if (factura.estado == VentaModel::kEstadoAutorizada) return true;
    return factura.estado == VentaModel::kEstadoPorVerificar && !factura.cufe.trimmed().isEmpty() &&
           factura.cufe != QLatin1String("NA");
}

QCoro::Task<VentaModel> comprobarNotaCredito(VentaModel nota, VentaModel referenciada) {
    if (!referenciada.id) rehusar(QStringLiteral("La factura de la nota de crédito no está guardada."));
    const std::optional<VentaModel> guardada = co_await Database().obtenerVentaPorId(*referenciada.id);
    if (!guardada) rehusar(QStringLiteral("La factura de la nota de crédito ya no existe."));
    const VentaModel& factura = *guardada;
    const QString numero = nombreDe(factura.numeroFactura);
    if (factura.esNotaCredito())
        rehusar(QStringLiteral("El documento %1 es una nota de crédito; solo se acreditan facturas.")
                    .arg(numero));
    if (factura.estado == VentaModel::kEstadoAnulada)
        rehusar(QStringLiteral("La factura %1 está anulada; no se puede acreditar.").arg(numero));
    if (factura.estado == VentaModel::kEstadoAnulacionPorConfirmar)
        rehusar(QStringLiteral("La anulación de la factura %1 está por confirmar; no se puede acreditar.")
                    .arg(numero));
    if (!acreditable(factura))
        rehusar(QStringLiteral("La factura %1 no está autorizada; no se puede acreditar.").arg(numero));

    const std::vector<VentaModel> anteriores = co_await notasQueAcreditan(factura);
    std::map<QString, int64_t> vendidas;
    sumar(vendidas, factura.items);
    std::map<QString, int64_t> acreditadas;
    int64_t acreditado = 0;
    for (const VentaModel& anterior : anteriores) {
        sumar(acreditadas, anterior.items);
        acreditado += centavos(anterior.precioTotal);
    }
    std::map<QString, int64_t> enLaNota;
    sumar(enLaNota, nota.items);
    for (const ProductItemModel& linea : nota.items) {
        const QString clave = claveDe(linea);
        const QString producto = linea.descripcion.value_or(QString());
        const auto vendida = vendidas.find(clave);
        if (vendida == vendidas.end())
            rehusar(QStringLiteral("«%1» no está en la factura %2; la nota solo acredita sus líneas.")
                        .arg(producto, numero));
        const int64_t queda = vendida->second - acreditadas[clave];
        if (enLaNota[clave] > queda)
            rehusar(
                QStringLiteral("La nota acredita %1 de «%2», pero de la factura %3 quedan %4 por acreditar.")
                    .arg(enLaNota[clave])
                    .arg(producto, numero)
                    .arg(std::max<int64_t>(queda, 0)));
    }
    const int64_t total = centavos(nota.precioTotal);
    const int64_t queda = centavos(factura.precioTotal) - acreditado;
    if (total > queda)
        rehusar(QStringLiteral(
                    "El total de la nota (%1) supera lo que queda por acreditar de la factura %2 (%3).")
                    .arg(montoDe(total), numero, montoDe(std::max<int64_t>(queda, 0))));
    co_return factura;
}

QCoro::Task<std::vector<ProductItemModel>> lineasPorAcreditar(VentaModel factura) {
    const std::vector<VentaModel> anteriores = co_await notasQueAcreditan(factura);
    std::map<QString, int64_t> acreditadas;
    for (const VentaModel& anterior : anteriores) sumar(acreditadas, anterior.items);
    std::vector<ProductItemModel> lineas;
    for (ProductItemModel linea : factura.items) {
        int64_t& yaAcreditada = acreditadas[claveDe(linea)];
        const int64_t vendida = linea.cantidad.value_or(0);
        const int64_t descontada = std::min(vendida, yaAcreditada);
        yaAcreditada -= descontada;
        if (vendida - descontada <= 0) continue;
        linea.cantidad = vendida - descontada;
        lineas.push_back(std::move(linea));
    }
    co_return lineas;
}
