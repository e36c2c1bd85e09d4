#include "service/database/restore_review.h"

#include <sqlite3.h>

#include <qcoro/qcorofuture.h>

#include <QStringList>
#include <unordered_set>

#include "model/cliente_model.h"
#include "model/gasto_model.h"
#include "model/metodo_pago_model.h"
#include "model/presence_model.h"
#include "model/producto_model.h"
#include "model/salary_model.h"
#include "model/tienda_model.h"
#include "model/usuario_model.h"
#include "model/venta_model.h"
#include "service/database/database.h"
#include "service/database/upgrade_progress_reporter.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/restore_carry.h"
#include "service/storage/db_handle.h"
#include "service/storage/restore_swap.h"
#include "service/storage/storage_thread.h"
#include "utils/logger.h"

namespace {

QString todas(const SchemaInfo& s) {
    return "SELECT count(*) FROM " + DbHandle::quoted(s.name());
}

QString numerados() {
    return "SELECT count(*) FROM " + DbHandle::quoted(VentaModel::schema().name()) +
           " WHERE \"numeroFactura\" IS NOT NULL AND trim(\"numeroFactura\") <> ''";
}

int64_t contarVivo(DbHandle& h, const SchemaInfo& s, const QString& sql) {
    if (!h.schemaNamed(s.name())) return 0;
    int64_t n = 0;
    h.forEachRow(sql, {}, [&](sqlite3_stmt* st) { n = sqlite3_column_int64(st, 0); });
    return n;
}

int64_t contarEnCopia(const restore_swap::Query& q, const SchemaInfo& s, const QString& sql) {
    int64_t n = 0;
    q(s.name(), sql, [&](sqlite3_stmt* st) { n = sqlite3_column_int64(st, 0); });
    return n;
}

// The live records of `s` whose id the backup does not hold.
int64_t faltanEnCopia(DbHandle& h, const restore_swap::Query& q, const SchemaInfo& s) {
    if (!h.schemaNamed(s.name())) return 0;
    std::unordered_set<int64_t> enCopia;
    q(s.name(), "SELECT id FROM " + DbHandle::quoted(s.name()),
      [&](sqlite3_stmt* st) { enCopia.insert(sqlite3_column_int64(st, 0)); });
    int64_t faltan = 0;
    h.forEachRow("SELECT id FROM " + DbHandle::quoted(s.name()), {}, [&](sqlite3_stmt* st) {
        if (!enCopia.count(sqlite3_column_int64(st, 0))) ++faltan;
    });
    return faltan;
}

QString cuantos(int64_t n, const char* uno, const char* varios) {
    return QString::number(n) + u' ' + QString::fromUtf8(n == 1 ? uno : varios);
}

bool mismos(const std::optional<EmisorDocumento>& a, const std::optional<EmisorDocumento>& b) {
    if (!a || !b) return !a && !b;
    return a->mismo(*b);
}

}  // namespace

bool RevisionDeRestauracion::otraTienda() const {
    return tiendaActual && !(tiendaDeLaCopia && tiendaActual->mismo(*tiendaDeLaCopia));
}

QString RevisionDeRestauracion::titulo() const {
    return otraTienda() ? QStringLiteral("La copia es de otra tienda")
                        : QStringLiteral("La restauración quita registros recientes");
}

QString RevisionDeRestauracion::texto() const {
    QStringList partes;
    if (otraTienda()) {
        partes << QStringLiteral("La copia de seguridad es de %1; esta instalación es de %2.")
                      .arg(tiendaDeLaCopia ? tiendaDeLaCopia->texto() : QStringLiteral("ninguna tienda"),
                           tiendaActual->texto());
        partes << QStringLiteral(
                      "Si continúa, los datos de esta tienda se reemplazan por los de la copia: productos %1 "
                      "→ %2, "
                      "clientes %3 → %4, usuarios %5 → %6, documentos emitidos %7 → %8.")
                      .arg(actuales.productos)
                      .arg(deLaCopia.productos)
                      .arg(actuales.clientes)
                      .arg(deLaCopia.clientes)
                      .arg(actuales.usuarios)
                      .arg(deLaCopia.usuarios)
                      .arg(actuales.documentos)
                      .arg(deLaCopia.documentos);
        if (documentosAlArchivo > 0)
            partes << QStringLiteral(
                          "%1 de esta tienda no pasan a la copia: quedan en el archivo de documentos de esta "
                          "instalación y vuelven al restaurar una copia de esta tienda.")
                          .arg(cuantos(documentosAlArchivo, "documento emitido", "documentos emitidos"));
    }
    if (pierdeRegistros()) {
        QStringList que;
        if (gastos > 0) que << cuantos(gastos, "gasto", "gastos");
        if (pagos > 0) que << cuantos(pagos, "pago pendiente", "pagos pendientes");
        if (pagosDeSalario > 0) que << cuantos(pagosDeSalario, "pago de salario", "pagos de salario");
        if (asistencias > 0) que << cuantos(asistencias, "asistencia", "asistencias");
        partes << QStringLiteral(
                      "Se perderán registros ingresados después de la copia, que ella no tiene: %1.")
                      .arg(que.join(QStringLiteral(", ")));
        partes << QStringLiteral(
            "Para conservarlos, cancele y cree antes un backup de los datos actuales, o anótelos para volver "
            "a "
            "ingresarlos después de restaurar.");
    }
    return partes.join(u' ');
}

namespace {

// While a review reads both files, its progress moves as SQLite works on either (the listener of
// Database::setUpgradeProgress is told, when one is set), toward the end without reaching it.
struct ReviewProgress {
    explicit ReviewProgress(DbHandle& h)
        : _h(h),
          _paso(restore_swap::creeping(0, 1000,
                                       [tell = upgradeProgressReporter()](int64_t at) { tell(at, 1000); })),
          _beating(_paso) {
        _h.setProgressTick(_paso);
    }
    ~ReviewProgress() { _h.setProgressTick({}); }
    ReviewProgress(const ReviewProgress&) = delete;
    ReviewProgress& operator=(const ReviewProgress&) = delete;

  private:
    DbHandle& _h;
    std::function<void()> _paso;
    restore_swap::Heartbeat _beating;
};

}  // namespace

QCoro::Task<RevisionDeRestauracion> revisarRestauracion(QString picked) {
    QFuture<Database::Handle> abierta = Database().db();
    const Database::Handle h = co_await abierta;
    QFuture<RevisionDeRestauracion> revisada = StorageThread::instance().run([h, picked] {
        const ReviewProgress moving(*h);
        return revisarRestauracionEn(*h, picked, h->schemas());
    });
    co_return co_await revisada;
}

QCoro::Task<RevisionDeRestauracion> revisarTiendas(QString picked) {
    QFuture<Database::Handle> abierta = Database().db();
    const Database::Handle h = co_await abierta;
    QFuture<RevisionDeRestauracion> revisada = StorageThread::instance().run([h, picked] {
        const ReviewProgress moving(*h);
        RevisionDeRestauracion r;
        r.tiendaActual = emisorDeBase(*h);
        // What runs code when read refuses the file before its store is read.
        restore_swap::readPicked(picked, h->schemas(), [](const restore_swap::Query&) {});
        r.tiendaDeLaCopia = emisorDeArchivo(picked);
        return r;
    });
    co_return co_await revisada;
}

RevisionDeRestauracion revisarRestauracionEn(DbHandle& vivo, const QString& picked,
                                             const std::vector<const SchemaInfo*>& schemas) {
    vivo.flushPendingWrites();
    RevisionDeRestauracion r;
    r.tiendaActual = emisorDeBase(vivo);
    r.actuales = {contarVivo(vivo, ProductoModel::schema(), todas(ProductoModel::schema())),
                  contarVivo(vivo, ClienteModel::schema(), todas(ClienteModel::schema())),
                  contarVivo(vivo, UsuarioModel::schema(), todas(UsuarioModel::schema())),
                  contarVivo(vivo, VentaModel::schema(), numerados())};
    restore_swap::readPicked(picked, schemas, [&](const restore_swap::Query& q) {
        r.deLaCopia = {contarEnCopia(q, ProductoModel::schema(), todas(ProductoModel::schema())),
                       contarEnCopia(q, ClienteModel::schema(), todas(ClienteModel::schema())),
                       contarEnCopia(q, UsuarioModel::schema(), todas(UsuarioModel::schema())),
                       contarEnCopia(q, VentaModel::schema(), numerados())};
        r.gastos = faltanEnCopia(vivo, q, GastoModel::schema());
        r.pagos = faltanEnCopia(vivo, q, MetodoPagoModel::schema());
        r.pagosDeSalario = faltanEnCopia(vivo, q, SalaryModel::schema());
        r.asistencias = faltanEnCopia(vivo, q, PresenceModel::schema());
    });
    // Read once the file has passed the check above.
    r.tiendaDeLaCopia = emisorDeArchivo(picked);
    // As the carry-over will tell them apart: a document without a CUFE is taken for this store's.
    const std::vector<std::string> vivos = documentosQueNoLleva(vivo, r.tiendaDeLaCopia, r.tiendaActual);
    r.documentosAlArchivo = int64_t(vivos.size());
    std::unordered_set<std::string> quedan(vivos.begin(), vivos.end());
    // An archive that cannot be read is the restore's to report; here it only leaves its count out.
    try {
        if (const std::shared_ptr<DbHandle> archivo = DocumentArchive::abrirParaLeer()) {
            const struct Cierre {
                const std::shared_ptr<DbHandle>& h;
                ~Cierre() { h->close(false); }
            } cierre{archivo};
            for (std::string& d : documentosQueNoLleva(*archivo, r.tiendaDeLaCopia, r.tiendaActual))
                quedan.insert(std::move(d));
        }
    } catch (const std::exception& e) {
        appLog().warning(QStringLiteral("No se pudo leer el archivo de documentos al revisar la copia"),
                         errorText(e));
    }
    r.documentosEnArchivo = int64_t(quedan.size());
    return r;
}

bool revisionVigente(const RevisionDeRestauracion& confirmada, const std::optional<EmisorDocumento>& actual,
                     const std::optional<EmisorDocumento>& deLaCopia) {
    return mismos(confirmada.tiendaActual, actual) && mismos(confirmada.tiendaDeLaCopia, deLaCopia);
}
