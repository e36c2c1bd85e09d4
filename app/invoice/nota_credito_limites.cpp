#include "invoice/nota_credito_limites.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "invoice/totales.h"
#include "model/intento_model.h"
#include "model/stored_types.h"
#include "service/database/database.h"
#include "service/database/notas_de_credito.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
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
bool mismoProducto(const ProductItemModel& a, const ProductItemModel& b) {
    if (a.id || b.id) return a.id == b.id;
    return a.codigoPrincipal == b.codigoPrincipal;
}

bool mismaTasa(std::optional<double> a, std::optional<double> b) {
    if (!a || !b) return !a && !b;
    return std::fabs(*a - *b) < 1e-9;
}

bool mismoPrecio(const ProductItemModel& a, const ProductItemModel& b) {
    return std::fabs(a.precioUnitario.value_or(0.0) - b.precioUnitario.value_or(0.0)) < 1e-9 &&
           std::fabs(a.descuentoUnitario.value_or(0.0) - b.descuentoUnitario.value_or(0.0)) < 1e-9;
}

// The invoice line `linea` stands for: the same product at the same rate; of those, the one at the
// same price with units left, else the first at the same price, else the nearest price with units
// left, else the first. None when the invoice holds no such line.
std::optional<size_t> lineaDe(const std::vector<ProductItemModel>& items, const std::vector<int64_t>& quedan,
                              const ProductItemModel& linea) {
    std::optional<size_t> igual, cercana, igualSinQueda, primera;
    double distancia = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < items.size(); ++j) {
        const ProductItemModel& vendida = items[j];
        if (!mismoProducto(vendida, linea) || !mismaTasa(vendida.itbms, linea.itbms)) continue;
        if (!primera) primera = j;
        const bool conQueda = quedan[j] > 0;
        if (mismoPrecio(vendida, linea)) {
            if (conQueda && !igual) igual = j;
            if (!igualSinQueda) igualSinQueda = j;
        }
        const double d = std::fabs(vendida.precioUnitario.value_or(0.0) - linea.precioUnitario.value_or(0.0));
        if (conQueda && d < distancia) {
            distancia = d;
            cercana = j;
        }
    }
    if (igual) return igual;
    if (igualSinQueda) return igualSinQueda;
    if (cercana) return cercana;
    return primera;
}

std::vector<int64_t> unidadesQueQuedan(const Acreditado& a) {
    std::vector<int64_t> quedan;
    quedan.reserve(a.factura.items.size());
    for (size_t j = 0; j < a.factura.items.size(); ++j)
        quedan.push_back(a.factura.items[j].cantidad.value_or(0) - a.porLinea[j].cantidad);
    return quedan;
}

// The invoice line of each note line, in the note's order; a line takes the units it credits from
// what is left, so two lines of one product at one price fill the invoice's lines in turn.
std::vector<std::optional<size_t>> asignar(const Acreditado& a, const std::vector<ProductItemModel>& lineas) {
    std::vector<int64_t> quedan = unidadesQueQuedan(a);
    std::vector<std::optional<size_t>> asignadas;
    asignadas.reserve(lineas.size());
    for (const ProductItemModel& linea : lineas) {
        const std::optional<size_t> j = lineaDe(a.factura.items, quedan, linea);
        if (j) quedan[*j] -= std::max<int64_t>(linea.cantidad.value_or(0), 0);
        asignadas.push_back(j);
    }
    return asignadas;
}

int64_t centavosDeLinea(const ProductItemModel& linea) {
    return centavos(totalesLineaNota(linea).total);
}

// What is left of the invoice line in cents: its total less what earlier notes credited of it.
int64_t quedaCentavos(const Acreditado& a, size_t j) {
    return centavosDeLinea(a.factura.items[j]) - a.porLinea[j].centavos;
}

// A line as the user gives it: its amounts are worked out here, never taken from what it carries.
std::vector<ProductItemModel> sinImportes(std::vector<ProductItemModel> lineas) {
    for (ProductItemModel& linea : lineas) {
        linea.netoLinea.reset();
        linea.itbmsLinea.reset();
    }
    return lineas;
}

// The line at the price that makes its total `total`, the quantity, rate and discount kept.
void conTotal(ProductItemModel& linea, double total) {
    linea.netoLinea.reset();
    linea.itbmsLinea.reset();
    const double cantidad = double(std::max<int64_t>(linea.cantidad.value_or(1), 1));
    const double neto = total / (1.0 + linea.itbms.value_or(0.0));
    linea.precioUnitario = neto / cantidad + linea.descuentoUnitario.value_or(0.0);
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

// What a note credits: its written total or the sum of its lines above zero, whichever is more.
int64_t totalDeLaNota(const VentaModel& nota) {
    std::vector<ProductItemModel> positivas;
    std::copy_if(nota.items.begin(), nota.items.end(), std::back_inserter(positivas),
                 [](const ProductItemModel& linea) { return linea.cantidad.value_or(0) > 0; });
    return std::max(centavos(nota.precioTotal), centavos(totalesNota(positivas).total()));
}

// An earlier note's lines, added to the invoice lines they stand for. Lines of no quantity or less
// are left out: a line that took something back credits nothing.
void sumarNota(Acreditado& a, const VentaModel& nota) {
    std::vector<int64_t> quedan = unidadesQueQuedan(a);
    for (const ProductItemModel& linea : nota.items) {
        const int64_t cantidad = linea.cantidad.value_or(0);
        if (cantidad <= 0) continue;
        const std::optional<size_t> j = lineaDe(a.factura.items, quedan, linea);
        if (!j) continue;
        const TotalesLinea t = totalesLineaNota(linea);
        AcreditadoLinea& l = a.porLinea[*j];
        l.cantidad += cantidad;
        l.neto += t.neto;
        l.itbms += t.itbms;
        l.centavos += centavos(t.total);
        quedan[*j] -= cantidad;
    }
    a.totalCentavos += totalDeLaNota(nota);
    a.notas << nombreDe(nota.numeroFactura);
}

bool esCufe(const std::optional<QString>& cufe) {
    return cufe && !cufe->trimmed().isEmpty() && *cufe != QLatin1String("NA");
}

}  // namespace

bool acreditable(const VentaModel& factura) {
    if (factura.esNotaCredito()) return false;
    const std::optional<EstadoDocumento> estado = estadoDocumento(factura.estado);
    if (!estado || !puedeAcreditarse(*estado)) return false;
    // "Por verificar" is credited only under its own CUFE, which the note names.
    return *estado != EstadoDocumento::porVerificar || esCufe(factura.cufe);
}

namespace {

std::optional<int64_t> enteroDe(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(s, i);
}

// The journal's attempts not yet closed that may be about `factura`, read for the bound only: its
// notes by the CUFE or the row they credit, its cancellations by its number (by row when it has
// none), each through its index, so the open entries of other invoices are never read. Their kind,
// number, document and invoice, and of a note its lines and total taken out of its stored document
// by the database (a document that is not readable JSON gives none), so thousands of open notes are
// not decoded whole.
struct Abierto {
    QString tipo;
    QString numero;
    std::optional<int64_t> ventaId;
    std::optional<int64_t> facturaId;
    std::optional<QString> facturaCufe;
    QString lineas;  // the stored form of the note's lines, a JSON array
    double total = 0;
};

std::vector<Abierto> abiertos(DbHandle& h, const VentaModel& factura, const QString& numero) {
    std::vector<Abierto> out;
    if (!h.schemaNamed(IntentoModel::schema().name())) return out;
    const QString tabla = DbHandle::quoted(IntentoModel::schema().name());
    QStringList claves{QStringLiteral("SELECT id FROM %1 WHERE \"facturaCufe\" = ?1"),
                       QStringLiteral("SELECT id FROM %1 WHERE \"facturaId\" = ?2")};
    claves << (numero.isEmpty() ? QStringLiteral("SELECT id FROM %1 WHERE \"ventaId\" = ?2")
                                : QStringLiteral("SELECT id FROM %1 WHERE \"numero\" = ?3"));
    const QString sql =
        QStringLiteral(
            "SELECT \"tipo\", \"numero\", \"ventaId\", \"facturaId\", \"facturaCufe\", "
            "CASE WHEN json_valid(\"documento\") THEN json_extract(\"documento\", '$.items') END, "
            "CASE WHEN json_valid(\"documento\") THEN json_extract(\"documento\", '$.precioTotal') END "
            "FROM %1 WHERE id IN (%2) AND \"estado\" IS NOT ?4 ORDER BY id")
            .arg(tabla, claves.join(QStringLiteral(" UNION ")).arg(tabla));
    h.forEachRow(sql,
                 {SqlValue(stored::textValue(factura.cufe)), SqlValue(factura.id.value_or(-1)),
                  SqlValue(stored::textValue(numero)), SqlValue(int64_t(IntentoModel::kCerrado))},
                 [&](sqlite3_stmt* s) {
                     Abierto a;
                     a.tipo = DbHandle::textAt(s, 0);
                     a.numero = DbHandle::textAt(s, 1);
                     a.ventaId = enteroDe(s, 2);
                     a.facturaId = enteroDe(s, 3);
                     if (sqlite3_column_type(s, 4) != SQLITE_NULL) a.facturaCufe = DbHandle::textAt(s, 4);
                     if (a.tipo == IntentoModel::kNotaCredito) {
                         a.lineas = DbHandle::textAt(s, 5);
                         a.total = sqlite3_column_double(s, 6);
                     }
                     out.push_back(std::move(a));
                 });
    return out;
}

// A note of the journal as the bound counts it: its lines and its written total.
VentaModel notaDe(const Abierto& a) {
    VentaModel nota{};
    const ordered_json lineas = ordered_json::parse(a.lineas.toStdString(), nullptr, false);
    nota.items = StoredTraits<std::vector<ProductItemModel>>::fromJson(lineas, {});
    nota.precioTotal = a.total;
    nota.numeroFactura = a.numero;
    return nota;
}

}  // namespace

Acreditado acreditadoEn(DbHandle& h, const VentaModel& factura) {
    Acreditado a;
    a.factura = factura;
    a.porLinea.resize(factura.items.size());
    if (!factura.id) return a;
    const QString numero = factura.numeroFactura.value_or(QString()).trimmed();
    for (const VentaModel& nota : notasDeCreditoEn(h, *factura.id, numero)) sumarNota(a, nota);
    for (const Abierto& i : abiertos(h, factura, numero)) {
        if (i.tipo == IntentoModel::kAnulacion) {
            // The cancellation's document by its number, which no clearing or restore changes; by id
            // when it has none.
            if (!numero.isEmpty() ? i.numero.trimmed() == numero : i.ventaId == factura.id)
                a.anulacionAbierta = true;
            continue;
        }
        if (i.tipo != IntentoModel::kNotaCredito) continue;
        // Its invoice by CUFE; by id when it named none.
        const bool suya = esCufe(i.facturaCufe) ? *i.facturaCufe == factura.cufe : i.facturaId == factura.id;
        if (suya) sumarNota(a, notaDe(i));
    }
    return a;
}

QCoro::Task<std::optional<Acreditado>> acreditado(int64_t facturaId) {
    QCoro::Task<std::optional<Acreditado>> read =
        onStorage([facturaId](DbHandle& h) -> std::optional<Acreditado> {
            std::optional<VentaModel> factura = ventaModels(h).get(facturaId);
            if (!factura) return std::nullopt;
            return acreditadoEn(h, *factura);
        });
    co_return co_await std::move(read);
}

namespace {

// Per invoice line: the units the note takes of it, whether all its lines there are at the line's
// price, and the last of them. Per note line: whether it is at its invoice line's price.
struct Reparto {
    std::vector<int64_t> toma;
    std::vector<bool> alPrecio;
    std::vector<std::optional<size_t>> ultima;
    std::vector<bool> exacta;
    bool todasAlPrecio = true;
};

Reparto repartir(const Acreditado& a, const std::vector<ProductItemModel>& lineas,
                 const std::vector<std::optional<size_t>>& asignadas) {
    const size_t n = a.factura.items.size();
    Reparto r;
    r.toma.assign(n, 0);
    r.alPrecio.assign(n, true);
    r.ultima.resize(n);
    r.exacta.assign(lineas.size(), false);
    for (size_t k = 0; k < lineas.size(); ++k) {
        if (!asignadas[k]) {
            r.todasAlPrecio = false;
            continue;
        }
        const size_t j = *asignadas[k];
        r.toma[j] += std::max<int64_t>(lineas[k].cantidad.value_or(0), 0);
        r.exacta[k] = mismoPrecio(lineas[k], a.factura.items[j]);
        if (!r.exacta[k]) r.alPrecio[j] = r.todasAlPrecio = false;
        r.ultima[j] = k;
    }
    return r;
}

// The note takes every unit left of the invoice, each at its line's price.
bool tomaTodo(const Reparto& r, const std::vector<int64_t>& quedan) {
    bool todo = r.todasAlPrecio;
    for (size_t j = 0; j < quedan.size(); ++j)
        if (quedan[j] > 0 && r.toma[j] != quedan[j]) todo = false;
    return todo;
}

// The last units of invoice line `j`, in the note's line `ultima`, take the line's net and ITBMS left,
// less what the note's other lines of it take, each as written: no price need give them, since the
// invoice's own rounding of the line may leave an ITBMS that is not the rate times the net left
// (2 x 4.35 at 7 % is 8.70 + 0.61; after one unit at 4.35 + 0.30, 4.35 + 0.31 is left).
void ajustarUltimas(const Acreditado& a, size_t j, size_t ultima,
                    const std::vector<std::optional<size_t>>& asignadas,
                    std::vector<ProductItemModel>& lineas) {
    int64_t otras = 0, otrasNeto = 0, otrasItbms = 0;
    for (size_t k = 0; k < lineas.size(); ++k) {
        if (asignadas[k] != j || k == ultima) continue;
        const TotalesLinea t = totalesLineaNota(lineas[k]);
        otras += centavos(t.total);
        otrasNeto += centavos(t.neto);
        otrasItbms += centavos(t.itbms);
    }
    ProductItemModel& linea = lineas[ultima];
    const TotalesLinea vendida = totalesLineaNota(a.factura.items[j]);
    const int64_t quedaNeto = centavos(vendida.neto) - centavos(a.porLinea[j].neto) - otrasNeto;
    const int64_t quedaItbms = centavos(vendida.itbms) - centavos(a.porLinea[j].itbms) - otrasItbms;
    const TotalesLinea propia = totalesLineaNota(linea);
    if (quedaNeto >= 0 && quedaItbms >= 0 && quedaNeto + quedaItbms > 0) {
        if (centavos(propia.neto) != quedaNeto || centavos(propia.itbms) != quedaItbms) {
            linea.netoLinea = double(quedaNeto) / 100.0;
            linea.itbmsLinea = double(quedaItbms) / 100.0;
        }
        return;
    }
    // Earlier notes that credited more of one part than the line had (kept from before their
    // amounts were written): the total left, at a worked-back price.
    const int64_t objetivo = quedaCentavos(a, j) - otras;
    if (objetivo > 0 && centavosDeLinea(linea) != objetivo) conTotal(linea, double(objetivo) / 100.0);
}

// All that is left of the invoice: the total left exactly, the difference of the lines' own
// rounding taken by the note's last line at its invoice line's price.
void ajustarAlTotal(const Acreditado& a, const std::vector<bool>& exacta,
                    std::vector<ProductItemModel>& lineas) {
    const int64_t queda = centavos(a.factura.precioTotal) - a.totalCentavos;
    const int64_t diferencia = queda - centavos(totalesNota(lineas).total());
    // Only the lines' own rounding, never an amount: at most a cent per line of the invoice.
    if (queda <= 0 || diferencia == 0 || std::abs(diferencia) > int64_t(a.factura.items.size())) return;
    for (size_t k = lineas.size(); k-- > 0;) {
        if (!exacta[k]) continue;
        double otras = 0;
        for (size_t m = 0; m < lineas.size(); ++m)
            if (m != k) otras += totalesLineaNota(lineas[m]).total;
        const double total = double(queda) / 100.0 - otras;
        ProductItemModel& linea = lineas[k];
        // A line written with its own amounts takes the difference in its ITBMS, its net kept.
        if (linea.netoLinea && linea.itbmsLinea) {
            const int64_t itbms = centavos(*linea.itbmsLinea) + diferencia;
            if (itbms >= 0) linea.itbmsLinea = double(itbms) / 100.0;
        } else if (total > 0) {
            conTotal(linea, total);
        }
        break;
    }
}

}  // namespace

std::vector<ProductItemModel> lineasAjustadas(const Acreditado& a, std::vector<ProductItemModel> lineas) {
    lineas = sinImportes(std::move(lineas));
    const std::vector<std::optional<size_t>> asignadas = asignar(a, lineas);
    const std::vector<int64_t> quedan = unidadesQueQuedan(a);
    const Reparto r = repartir(a, lineas, asignadas);
    const bool todo = tomaTodo(r, quedan);
    for (size_t j = 0; j < quedan.size(); ++j) {
        if (r.ultima[j] && r.alPrecio[j] && r.toma[j] == quedan[j])
            ajustarUltimas(a, j, *r.ultima[j], asignadas, lineas);
    }
    if (todo && !lineas.empty()) ajustarAlTotal(a, r.exacta, lineas);
    return lineas;
}

namespace {

// The unit price less the unit discount.
double unitarioDe(const ProductItemModel& linea) {
    return linea.precioUnitario.value_or(0.0) - linea.descuentoUnitario.value_or(0.0);
}

// A line by itself: at least one unit, of a product of the invoice, at the invoice's rate for it.
void comprobarLinea(const VentaModel& factura, const ProductItemModel& linea, const QString& numero) {
    const QString producto = linea.descripcion.value_or(QString());
    const int64_t cantidad = linea.cantidad.value_or(0);
    if (cantidad <= 0)
        rehusar(QStringLiteral("La línea de «%1» acredita %2 unidades; cada línea de la nota acredita "
                               "al menos una.")
                    .arg(producto)
                    .arg(cantidad));
    const auto delProducto = [&](const ProductItemModel& vendida) { return mismoProducto(vendida, linea); };
    const auto enLaFactura = std::find_if(factura.items.begin(), factura.items.end(), delProducto);
    if (enLaFactura == factura.items.end())
        rehusar(QStringLiteral("«%1» no está en la factura %2; la nota solo acredita sus líneas.")
                    .arg(producto, numero));
    // The tax credited is the tax charged: the rate is the invoice line's, never another one.
    const bool tasaDeLaFactura =
        std::any_of(factura.items.begin(), factura.items.end(), [&](const ProductItemModel& vendida) {
            return mismoProducto(vendida, linea) && mismaTasa(vendida.itbms, linea.itbms);
        });
    if (!tasaDeLaFactura)
        rehusar(QStringLiteral("«%1» lleva ITBMS %2 en la nota, pero %3 en la factura %4; la nota "
                               "acredita a la tasa de la factura.")
                    .arg(producto, tasa(linea.itbms), tasa(enLaFactura->itbms), numero));
}

// What the note's lines of one invoice line take of it together.
struct Toma {
    bool alguna = false;
    int64_t cantidad = 0;
    double neto = 0;
    double itbms = 0;
    bool alPrecio = true;  // every one at the invoice line's price
    bool masCaro = false;  // one at a higher unit price than sold
};

Toma tomaDe(const std::vector<ProductItemModel>& lineas, const std::vector<std::optional<size_t>>& asignadas,
            size_t j, const ProductItemModel& vendida) {
    Toma toma;
    const double unitario = unitarioDe(vendida);
    for (size_t k = 0; k < lineas.size(); ++k) {
        if (asignadas[k] != j) continue;
        toma.alguna = true;
        const TotalesLinea t = totalesLineaNota(lineas[k]);
        toma.cantidad += lineas[k].cantidad.value_or(0);
        toma.neto += t.neto;
        toma.itbms += t.itbms;
        if (!mismoPrecio(lineas[k], vendida)) toma.alPrecio = false;
        if (unitarioDe(lineas[k]) > unitario + kRuido) toma.masCaro = true;
    }
    return toma;
}

// One invoice line, over all the note's lines of it together and everything credited before.
void comprobarLineaDeFactura(const Acreditado& a, size_t j, const Toma& toma, int64_t queda,
                             const QString& numero) {
    const ProductItemModel& vendida = a.factura.items[j];
    const QString producto = vendida.descripcion.value_or(QString());
    if (toma.cantidad > queda)
        rehusar(QStringLiteral("La nota acredita %1 de «%2», pero de la factura %3 quedan %4 por acreditar.")
                    .arg(toma.cantidad)
                    .arg(producto, numero)
                    .arg(std::max<int64_t>(queda, 0)));
    // The last units at the line's price take what the line has left (lineasAjustadas): their
    // amounts are the line's own. Any other part stays within its net amount and its tax, at no
    // higher price than sold.
    if (toma.alPrecio && toma.cantidad == queda) return;
    const double quedaNeto = totalesLineaNota(vendida).neto - a.porLinea[j].neto;
    const double quedaItbms = totalesLineaNota(vendida).itbms - a.porLinea[j].itbms;
    if (toma.neto > quedaNeto + kRuido || toma.itbms > quedaItbms + kRuido)
        rehusar(QStringLiteral("La nota acredita %1 más ITBMS %2 de «%3», pero de la factura %4 quedan "
                               "%5 más ITBMS %6 por acreditar.")
                    .arg(monto(toma.neto), monto(toma.itbms), producto, numero,
                         monto(std::max(quedaNeto, 0.0)), monto(std::max(quedaItbms, 0.0))));
    if (toma.masCaro)
        rehusar(QStringLiteral("«%1» se vendió a %2 la unidad en la factura %3; la nota no lo acredita a un "
                               "precio mayor.")
                    .arg(producto, monto(unitarioDe(vendida)), numero));
}

// The note's total, its lines as issued: above zero and within what is left of the invoice.
void comprobarTotal(const Acreditado& a, const std::vector<ProductItemModel>& lineas, const QString& numero) {
    const int64_t total = centavos(totalesNota(lineasAjustadas(a, lineas)).total());
    if (total <= 0)
        rehusar(
            QStringLiteral("El total de la nota (%1) debe ser mayor que cero.").arg(montoCentavos(total)));
    const int64_t queda = centavos(a.factura.precioTotal) - a.totalCentavos;
    if (total > queda)
        rehusar(QStringLiteral(
                    "El total de la nota (%1) supera lo que queda por acreditar de la factura %2 (%3).")
                    .arg(montoCentavos(total), numero, montoCentavos(std::max<int64_t>(queda, 0))));
}

}  // namespace

void comprobarLimitesNota(const Acreditado& a, const std::vector<ProductItemModel>& dadas) {
    const std::vector<ProductItemModel> lineas = sinImportes(dadas);
    const VentaModel& factura = a.factura;
    const QString numero = nombreDe(factura.numeroFactura);
    if (lineas.empty()) rehusar(QStringLiteral("La nota de crédito no tiene líneas."));
    for (const ProductItemModel& linea : lineas) comprobarLinea(factura, linea, numero);

    const std::vector<std::optional<size_t>> asignadas = asignar(a, lineas);
    const std::vector<int64_t> quedan = unidadesQueQuedan(a);
    for (size_t j = 0; j < factura.items.size(); ++j) {
        const Toma toma = tomaDe(lineas, asignadas, j, factura.items[j]);
        if (toma.alguna) comprobarLineaDeFactura(a, j, toma, quedan[j], numero);
    }

    comprobarTotal(a, lineas, numero);
}

std::vector<ProductItemModel> lineasRestantes(const Acreditado& a) {
    const std::vector<int64_t> quedan = unidadesQueQuedan(a);
    std::vector<ProductItemModel> lineas;
    for (size_t j = 0; j < a.factura.items.size(); ++j) {
        if (quedan[j] <= 0) continue;
        ProductItemModel linea = a.factura.items[j];
        linea.cantidad = quedan[j];
        lineas.push_back(std::move(linea));
    }
    return lineas;
}

QCoro::Task<NotaComprobada> comprobarNotaCredito(VentaModel nota, VentaModel referenciada) {
    if (!referenciada.id) rehusar(QStringLiteral("La factura de la nota de crédito no está guardada."));
    QCoro::Task<std::optional<Acreditado>> leyendo = acreditado(*referenciada.id);
    const std::optional<Acreditado> a = co_await std::move(leyendo);
    if (!a) rehusar(QStringLiteral("La factura de la nota de crédito ya no existe."));
    const VentaModel& factura = a->factura;
    const QString numero = nombreDe(factura.numeroFactura);
    if (factura.esNotaCredito())
        rehusar(QStringLiteral("El documento %1 es una nota de crédito; solo se acreditan facturas.")
                    .arg(numero));
    const std::optional<EstadoDocumento> estado = estadoDocumento(factura.estado);
    if (estado == EstadoDocumento::anulada)
        rehusar(QStringLiteral("La factura %1 está anulada; no se puede acreditar.").arg(numero));
    // The service may cancel it: a note now would credit a document that no longer exists.
    if (estado == EstadoDocumento::anulacionPorConfirmar || a->anulacionAbierta)
        rehusar(QStringLiteral("La anulación de la factura %1 está por confirmar; no se puede acreditar.")
                    .arg(numero));
    if (!acreditable(factura))
        rehusar(QStringLiteral("La factura %1 no está autorizada; no se puede acreditar.").arg(numero));

    nota.items = sinImportes(std::move(nota.items));
    comprobarLimitesNota(*a, nota.items);
    nota.items = lineasAjustadas(*a, std::move(nota.items));
    const TotalesDocumento totales = totalesNota(nota.items);
    nota.productoTotal = totales.unidades;
    nota.precioTotal = totales.total();
    co_return NotaComprobada{factura, std::move(nota)};
}

QCoro::Task<std::vector<ProductItemModel>> lineasPorAcreditar(VentaModel factura) {
    if (!factura.id) co_return std::vector<ProductItemModel>{};
    QCoro::Task<std::optional<Acreditado>> leyendo = acreditado(*factura.id);
    const std::optional<Acreditado> a = co_await std::move(leyendo);
    if (!a) co_return std::vector<ProductItemModel>{};
    co_return lineasRestantes(*a);
}
