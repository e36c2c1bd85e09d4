// The record first: its JSON conversions must come before the schema mechanism.
#include "model/venta_model.h"

#include <qcoro/qcorofuture.h>
#include <sqlite3.h>
#include <QHash>
#include <algorithm>
#include <set>

#include "service/database/database_sales.h"
#include "service/database/notas_de_credito.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/estado_documento.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/date_window.h"

namespace {

// The sales of whole local days. The upper bound is the instant after the day's last millisecond,
// left out, so a time kept with microseconds in the last second still counts for its day.
Filter diasDeVenta(const QDateTime& end, const QDateTime& start) {
    const auto [lower, upper] = dayWindow(end, start);
    return Filter::between("fechaCreacion", lower, upper.addMSecs(1), /*includeLower*/ true,
                           /*includeUpper*/ false);
}

// The states a document search lists, as the ledger says. One query per state keeps each on its index.
std::vector<VentaModel> listadas(Collection<VentaModel>& ventas, const Filter& filtro) {
    std::vector<VentaModel> found;
    for (const EstadoDocumento estado : estadosDocumento()) {
        if (!seListaEnBusqueda(estado)) continue;
        auto suyas = ventas.where(Filter::equalTo("estado", almacenado(estado)) && filtro).findAll();
        std::move(suyas.begin(), suyas.end(), std::back_inserter(found));
    }
    return found;
}

// The search needs only each customer's id and nombre, read through the customers' own schema.
const SchemaInfo& clienteSchema(DbHandle& h) {
    const SchemaInfo* s = h.schemaNamed(QStringLiteral("ClienteModel"));
    if (!s) throw DatabaseError(QStringLiteral("Colección desconocida: ClienteModel"));
    return *s;
}

QString nombreDe(const SchemaInfo& clientes, const StoredRow& row) {
    const SqlValue& v = row.columns.at(size_t(clientes.requireProperty(QStringLiteral("nombre")).index));
    if (auto* text = std::get_if<SqlText>(&v)) return stored::decodeText(text->utf8);
    return QStringLiteral("");
}

// What the ledger does not count as revenue is left out; a stored state it does not know still counts,
// so that no document drops out of the takings unseen.
Filter cuentaComoVenta() {
    Filter filtro = Filter::all();
    for (const EstadoDocumento estado : estadosDocumento())
        if (!cuentaComoIngreso(estado)) filtro = filtro && Filter::notEqualTo("estado", almacenado(estado));
    return filtro;
}

void newestFirst(std::vector<VentaModel>& ventas) {
    std::sort(ventas.begin(), ventas.end(), [](const VentaModel& a, const VentaModel& b) {
        if (a.fechaCreacion != b.fechaCreacion) return a.fechaCreacion > b.fechaCreacion;
        return a.id < b.id;
    });
}

// read: the sales that `filtro` selects, by id.
QCoro::Task<std::vector<VentaModel>> ventasDonde(Filter filtro) {
    QCoro::Task<std::vector<VentaModel>> read =
        onStorage([filtro](DbHandle& h) { return ventaModels(h).where(filtro).findAll(); });
    co_return co_await std::move(read);
}

}  // namespace

void DatabaseSales::putVentaIn(DbHandle& h, VentaModel& venta) {
    ventaModels(h).put(venta);
}

QCoro::Task<VentaModel> DatabaseSales::agregarVenta(VentaModel venta) {
    QCoro::Task<VentaModel> stored = onStorage([venta](DbHandle& h) mutable {
        h.writeTxnSync([&] { putVentaIn(h, venta); });
        return venta;
    });
    co_return co_await std::move(stored);
}

QCoro::Task<void> DatabaseSales::actualizarVenta(VentaModel venta) {
    QCoro::Task<QFuture<void>> queued = onStorage([venta](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), venta]() mutable { ventaModels(*h).put(venta); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

QCoro::Task<bool> DatabaseSales::registrarEstadoVenta(int64_t id, int64_t estado, bool enviada) {
    const QDateTime ahora = QDateTime::currentDateTime();
    auto escrita = std::make_shared<bool>(false);
    QCoro::Task<QFuture<void>> queued = onStorage([id, estado, enviada, ahora, escrita](DbHandle& h) {
        return h.writeTxnAsync([h = h.shared_from_this(), id, estado, enviada, ahora, escrita] {
            auto ventas = ventaModels(*h);
            std::optional<VentaModel> guardada = ventas.get(id);
            if (!guardada) return;
            guardada->estado = estado;
            if (enviada) {
                guardada->esSincronizado = true;
                guardada->fechaActualizacion = ahora;
            }
            ventas.put(*guardada);
            *escrita = true;
        });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
    // Read once the write has committed: the end of its future hands the answer over here.
    co_return *escrita;
}

QCoro::Task<void> DatabaseSales::eliminarVenta(int64_t id) {
    QCoro::Task<QFuture<void>> queued = onStorage([id](DbHandle& h) {
        // A numbered document is deleted in the archive too, and remembered as deleted there, so that
        // neither the archive nor a restore of an older backup brings it back.
        if (const std::optional<VentaModel> v = ventaModels(h).get(id)) DocumentArchive::anotarBorrado(*v);
        return h.writeTxnAsync([h = h.shared_from_this(), id] { ventaModels(*h).remove(id); });
    });
    QFuture<void> committed = co_await std::move(queued);
    co_await committed;
}

QCoro::Task<std::optional<VentaModel>> DatabaseSales::obtenerVentaPorId(int64_t id) {
    QCoro::Task<std::optional<VentaModel>> read =
        onStorage([id](DbHandle& h) { return ventaModels(h).get(id); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<VentaModel>> DatabaseSales::obtenerVentasNoSincronizadas() {
    QCoro::Task<std::vector<VentaModel>> read = onStorage(
        [](DbHandle& h) { return ventaModels(h).where(Filter::equalTo("esSincronizado", false)).findAll(); });
    co_return co_await std::move(read);
}

QCoro::Task<BusquedaVentas> DatabaseSales::buscarVentas(std::optional<QString> numeroFactura,
                                                        std::optional<QString> clienteNombre) {
    const QString factura = numeroFactura.value_or(QString()).trimmed();
    const QString nombre = clienteNombre.value_or(QString()).trimmed();
    if (factura.isEmpty() && nombre.isEmpty()) co_return BusquedaVentas{};
    QCoro::Task<BusquedaVentas> read = onStorage([factura, nombre](DbHandle& h) {
        BusquedaVentas found;
        auto ventas = ventaModels(h);
        if (!factura.isEmpty()) {
            found.ventas = listadas(ventas, Filter::contains("numeroFactura", factura));
            newestFirst(found.ventas);
            std::set<int64_t> ids;
            for (const auto& v : found.ventas)
                if (v.cliente) ids.insert(*v.cliente);
            if (ids.empty()) return found;
            const SchemaInfo& clientes = clienteSchema(h);
            for (int64_t id : ids)
                if (auto row = h.selectById(clientes, id)) found.clientes[id] = nombreDe(clientes, *row);
            return found;
        }
        const SchemaInfo& clientes = clienteSchema(h);
        QuerySpec porNombre;
        porNombre.filter = Filter::contains("nombre", nombre);
        for (const StoredRow& row : h.select(clientes, porNombre))
            found.clientes[row.id] = nombreDe(clientes, row);
        // One query per customer, each through the cliente index, whatever the number of customers
        // found.
        for (const auto& entry : found.clientes) {
            auto suyas = listadas(ventas, Filter::equalTo("cliente", entry.first));
            std::move(suyas.begin(), suyas.end(), std::back_inserter(found.ventas));
        }
        newestFirst(found.ventas);
        return found;
    });
    co_return co_await std::move(read);
}

std::vector<VentaModel> notasDeCreditoEn(DbHandle& h, int64_t facturaId, const QString& numero) {
    auto ventas = ventaModels(h);
    const Filter nota = Filter::equalTo("tipoDocumento", VentaModel::kTipoNotaCredito) && cuentaComoVenta();
    std::vector<VentaModel> notas = ventas.where(nota && Filter::equalTo("facturaId", facturaId)).findAll();
    if (numero.trimmed().isEmpty()) return notas;
    // Notes stored before they named their invoice keep only this sentence, and the oldest of
    // them no document type either.
    const QString texto = QStringLiteral("Nota de anulación basada en la factura ") + numero.trimmed();
    const Filter antiguas =
        (Filter::equalTo("tipoDocumento", VentaModel::kTipoNotaCredito) || Filter::isNull("tipoDocumento")) &&
        cuentaComoVenta() && Filter::isNull("facturaId") && Filter::equalTo("informacion", texto) &&
        !Filter::idEqualTo(facturaId);
    for (VentaModel& antigua : ventas.where(antiguas).findAll()) notas.push_back(std::move(antigua));
    std::sort(notas.begin(), notas.end(),
              [](const VentaModel& a, const VentaModel& b) { return a.id < b.id; });
    return notas;
}

QCoro::Task<std::vector<VentaModel>> DatabaseSales::notasDeCredito(VentaModel factura) {
    if (!factura.id) co_return std::vector<VentaModel>{};
    const int64_t facturaId = *factura.id;
    const QString numero = factura.numeroFactura.value_or(QString());
    QCoro::Task<std::vector<VentaModel>> read =
        onStorage([facturaId, numero](DbHandle& h) { return notasDeCreditoEn(h, facturaId, numero); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<VentaModel>> DatabaseSales::obtenerReportes(QDateTime end, QDateTime start) {
    QCoro::Task<std::vector<VentaModel>> read = ventasDonde(diasDeVenta(end, start));
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<VentasDelDia>> DatabaseSales::obtenerVentasPorFecha(QDateTime end, QDateTime start) {
    std::vector<VentasDelDia> dias;
    QHash<QDate, size_t> posicion;
    QCoro::Task<std::vector<VentaModel>> read = ventasDonde(diasDeVenta(end, start));
    std::vector<VentaModel> ventas = co_await std::move(read);
    for (VentaModel& venta : ventas) {
        const QDate dia = venta.fechaCreacion.toLocalTime().date();
        auto it = posicion.find(dia);
        if (it == posicion.end()) {
            it = posicion.insert(dia, dias.size());
            dias.push_back(VentasDelDia{QDateTime(dia, QTime(0, 0), Qt::LocalTime), {}});
        }
        dias[*it].ventas.push_back(std::move(venta));
    }
    co_return dias;
}

QCoro::Task<std::vector<VentaModel>> DatabaseSales::obtenerReporteHoy(QDateTime now) {
    QCoro::Task<std::vector<VentaModel>> read = ventasDonde(diasDeVenta(now, now));
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<VentaModel>> DatabaseSales::obtenerReporteAyer(QDateTime now) {
    const auto [lower, upper] = previousDayWindow(now);
    QCoro::Task<std::vector<VentaModel>> read = ventasDonde(diasDeVenta(upper, lower));
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<VentaModel>> DatabaseSales::obtenerReportePorId(QDateTime end, QDateTime start,
                                                                        std::optional<int64_t> usuario) {
    QCoro::Task<std::vector<VentaModel>> read =
        ventasDonde(diasDeVenta(end, start) && Filter::equalTo("usuario", usuario.value_or(0)));
    co_return co_await std::move(read);
}
