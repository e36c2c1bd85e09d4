#include "invoice/nota_credito_limites.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <stdexcept>

#include "invoice/totales.h"
#include "service/database.h"
#include "service/fiscal/attempt_journal.h"
#include "utils/constant.h"
#include "utils/decimal_format.h"

namespace {

// Amounts are compared unrounded: a difference this small is the arithmetic's, never a credit.
constexpr double kRuido = 1e-6;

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

// What a set of lines holds of one product.
struct Importes {
    int64_t cantidad = 0;
    double neto = 0;
    double itbms = 0;
};

using PorProducto = std::map<QString, Importes>;

// Lines of no quantity or less are left out: a line that took something back credits nothing.
void sumar(PorProducto& porProducto, const std::vector<ProductItemModel>& items) {
    for (const ProductItemModel& linea : items) {
        if (linea.cantidad.value_or(0) <= 0) continue;
        const TotalesLinea t = totalesLineaNota(linea);
        Importes& i = porProducto[claveDe(linea)];
        i.cantidad += linea.cantidad.value_or(0);
        i.neto += t.neto;
        i.itbms += t.itbms;
    }
}

QString monto(double valor) {
    return currency().format(valor);
}

QString montoCentavos(int64_t centavosValor) {
    return currency().format(double(centavosValor) / 100.0);
}

QString tasa(std::optional<double> valor) {
    if (!valor) return QStringLiteral("sin tasa");
    return QString::number(std::lround(*valor * 100)) + QStringLiteral(" %");
}

bool mismaTasa(std::optional<double> a, std::optional<double> b) {
    if (!a || !b) return !a && !b;
    return std::fabs(*a - *b) < 1e-9;
}

// What a note credits: its written total or the sum of its lines above zero, whichever is more.
int64_t totalDeLaNota(const VentaModel& nota) {
    std::vector<ProductItemModel> positivas;
    std::copy_if(nota.items.begin(), nota.items.end(), std::back_inserter(positivas),
                 [](const ProductItemModel& linea) { return linea.cantidad.value_or(0) > 0; });
    return std::max(centavos(nota.precioTotal), centavos(totalesNota(positivas).total()));
}

}  // namespace

void comprobarLimitesNota(const VentaModel& factura, const std::vector<VentaModel>& acreditadas,
                          const VentaModel& nota) {
    const QString numero = nombreDe(factura.numeroFactura);
    if (nota.items.empty()) rehusar(QStringLiteral("La nota de crédito no tiene líneas."));
    PorProducto vendido;
    sumar(vendido, factura.items);
    PorProducto acreditado;
    int64_t totalAcreditado = 0;
    for (const VentaModel& anterior : acreditadas) {
        sumar(acreditado, anterior.items);
        totalAcreditado += totalDeLaNota(anterior);
    }
    for (const ProductItemModel& linea : nota.items) {
        const QString producto = linea.descripcion.value_or(QString());
        const int64_t cantidad = linea.cantidad.value_or(0);
        if (cantidad <= 0)
            rehusar(QStringLiteral("La línea de «%1» acredita %2 unidades; cada línea de la nota acredita "
                                   "al menos una.")
                        .arg(producto)
                        .arg(cantidad));
        const QString clave = claveDe(linea);
        if (vendido.find(clave) == vendido.end())
            rehusar(QStringLiteral("«%1» no está en la factura %2; la nota solo acredita sus líneas.")
                        .arg(producto, numero));
        // The tax credited is the tax charged: the rate is the invoice line's, never another one.
        const bool tasaDeLaFactura =
            std::any_of(factura.items.begin(), factura.items.end(), [&](const ProductItemModel& vendida) {
                return claveDe(vendida) == clave && mismaTasa(vendida.itbms, linea.itbms);
            });
        if (!tasaDeLaFactura) {
            const auto enLaFactura =
                std::find_if(factura.items.begin(), factura.items.end(),
                             [&](const ProductItemModel& vendida) { return claveDe(vendida) == clave; });
            rehusar(QStringLiteral("«%1» lleva ITBMS %2 en la nota, pero %3 en la factura %4; la nota "
                                   "acredita a la tasa de la factura.")
                        .arg(producto, tasa(linea.itbms), tasa(enLaFactura->itbms), numero));
        }
    }

    // Per product, over all the note's lines together and everything credited before.
    PorProducto enLaNota;
    sumar(enLaNota, nota.items);
    for (const ProductItemModel& linea : nota.items) {
        const QString clave = claveDe(linea);
        const QString producto = linea.descripcion.value_or(QString());
        const Importes& pide = enLaNota[clave];
        const Importes& vendida = vendido[clave];
        const Importes& yaAcreditada = acreditado[clave];
        const int64_t queda = vendida.cantidad - yaAcreditada.cantidad;
        if (pide.cantidad > queda)
            rehusar(
                QStringLiteral("La nota acredita %1 de «%2», pero de la factura %3 quedan %4 por acreditar.")
                    .arg(pide.cantidad)
                    .arg(producto, numero)
                    .arg(std::max<int64_t>(queda, 0)));
        const double quedaNeto = vendida.neto - yaAcreditada.neto;
        const double quedaItbms = vendida.itbms - yaAcreditada.itbms;
        if (pide.neto > quedaNeto + kRuido || pide.itbms > quedaItbms + kRuido)
            rehusar(QStringLiteral("La nota acredita %1 más ITBMS %2 de «%3», pero de la factura %4 quedan "
                                   "%5 más ITBMS %6 por acreditar.")
                        .arg(monto(pide.neto), monto(pide.itbms), producto, numero,
                             monto(std::max(quedaNeto, 0.0)), monto(std::max(quedaItbms, 0.0))));
    }

    const int64_t total = totalDeLaNota(nota);
    if (total <= 0)
        rehusar(
            QStringLiteral("El total de la nota (%1) debe ser mayor que cero.").arg(montoCentavos(total)));
    const int64_t queda = centavos(factura.precioTotal) - totalAcreditado;
    if (total > queda)
        rehusar(QStringLiteral(
                    "El total de la nota (%1) supera lo que queda por acreditar de la factura %2 (%3).")
                    .arg(montoCentavos(total), numero, montoCentavos(std::max<int64_t>(queda, 0))));
}

std::vector<ProductItemModel> lineasRestantes(const VentaModel& factura,
                                              const std::vector<VentaModel>& acreditadas) {
    std::map<QString, int64_t> porDescontar;
    for (const VentaModel& anterior : acreditadas)
        for (const ProductItemModel& linea : anterior.items)
            porDescontar[claveDe(linea)] += std::max<int64_t>(linea.cantidad.value_or(0), 0);
    std::vector<ProductItemModel> lineas;
    for (ProductItemModel linea : factura.items) {
        int64_t& yaAcreditada = porDescontar[claveDe(linea)];
        const int64_t vendida = linea.cantidad.value_or(0);
        const int64_t descontada = std::clamp<int64_t>(yaAcreditada, 0, std::max<int64_t>(vendida, 0));
        yaAcreditada -= descontada;
        if (vendida - descontada <= 0) continue;
        linea.cantidad = vendida - descontada;
        lineas.push_back(std::move(linea));
    }
    return lineas;
}

// The notes stored against the invoice, and those the service may hold whose answer is not known.
QCoro::Task<std::vector<VentaModel>> acreditadoAntes(VentaModel factura) {
    std::vector<VentaModel> notas = co_await Database().notasDeCredito(factura);
    for (VentaModel& nota : co_await AttemptJournal::notasSinAsentar(factura))
        notas.push_back(std::move(nota));
    co_return notas;
}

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

    QCoro::Task<std::vector<VentaModel>> leyendo = acreditadoAntes(factura);
    const std::vector<VentaModel> acreditadas = co_await std::move(leyendo);
    comprobarLimitesNota(factura, acreditadas, nota);
    co_return factura;
}

QCoro::Task<std::vector<ProductItemModel>> lineasPorAcreditar(VentaModel factura) {
    QCoro::Task<std::vector<VentaModel>> leyendo = acreditadoAntes(factura);
    const std::vector<VentaModel> acreditadas = co_await std::move(leyendo);
    co_return lineasRestantes(factura, acreditadas);
}
