#include "service/fiscal/attempt_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include "service/database.h"
#include "service/document_sequence_txn.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/issued_number_record.h"
#include "service/restore_swap.h"
#include "service/storage_run.h"
#include "service/store_sequence.h"
#include "utils/logger.h"

using nlohmann::ordered_json;

namespace {

std::optional<int64_t> numeroDe(const QString& numero) {
    bool ok = false;
    const qlonglong valor = numero.trimmed().toLongLong(&ok);
    if (!ok || valor < 0) return std::nullopt;
    return valor;
}

QString nombreDe(const IntentoModel& i) {
    if (i.tipo == IntentoModel::kNotaCredito) return QStringLiteral("La nota de crédito ") + i.numero;
    if (i.tipo == IntentoModel::kAnulacion) return QStringLiteral("La anulación del documento ") + i.numero;
    if (i.tipo == IntentoModel::kPosterior)
        return QStringLiteral("El envío posterior de la factura ") + i.numero;
    return QStringLiteral("La factura ") + i.numero;
}

// An attempt told apart across databases: what it sent, when, from which run.
QString clave(const IntentoModel& i) {
    return i.tipo + u'|' + i.numero + u'|' + i.proceso + u'|' +
           QString::number(i.abiertoEn.toMSecsSinceEpoch());
}

// The document an attempt sent, when one of the same kind and number is stored already.
std::optional<VentaModel> yaGuardado(DbHandle& h, const IntentoModel& i) {
    for (VentaModel& v : ventaModels(h).where(Filter::equalTo("numeroFactura", i.numero)).findAll())
        if (v.esNotaCredito() == i.esNota()) return std::move(v);
    return std::nullopt;
}

// The document of an attempt whose authorisation came back, stored with its number now, as the
// issuing road stores it: authorised with its CUFE; without one the service holds the number but
// the document awaits a check with the provider ("por verificar"). An invoice of the counter lowers
// its stock with it when `bajarStock`.
void guardarAutorizado(DbHandle& h, IntentoModel& i, QStringList& avisos, bool bajarStock) {
    const bool conCufe = i.cufe && !i.cufe->trimmed().isEmpty();
    if (const std::optional<VentaModel> guardado = yaGuardado(h, i)) {
        AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kCerrado, QStringLiteral("ya estaba guardado"),
                                 guardado->id);
        return;
    }
    const std::optional<int64_t> valor = numeroDe(i.numero);
    VentaModel venta = AttemptJournal::documentoDe(i);
    venta.id = std::nullopt;
    venta.numeroFactura = i.numero;
    venta.cufe = conCufe ? *i.cufe : QStringLiteral("NA");
    venta.estado = conCufe ? VentaModel::kEstadoAutorizada : VentaModel::kEstadoPorVerificar;
    // Past that number, even when the sequence had already moved beyond it.
    if (valor) Database::avanzarSecuencialEnTransaccion(h, *valor);
    Database::putVentaIn(h, venta);
    if (bajarStock && i.tipo == IntentoModel::kFactura)
        for (const ProductItemModel& linea : venta.items)
            if (linea.id) Database::descontarStockEn(h, *linea.id, linea.cantidad.value_or(0));
    AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kCerrado,
                             conCufe ? QStringLiteral("autorizado; guardado al reanudar")
                                     : QStringLiteral("autorizado sin CUFE; guardado por verificar"),
                             venta.id);
    avisos << nombreDe(i) + (conCufe ? QStringLiteral(" fue autorizada y quedó guardada al reanudar.")
                                     : QStringLiteral(" fue autorizada sin CUFE: quedó guardada por "
                                                      "verificar con el proveedor."));
}

void asentarUno(DbHandle& h, IntentoModel& i, QStringList& avisos) {
    if (i.tipo == IntentoModel::kFactura || i.tipo == IntentoModel::kNotaCredito) {
        // The service said it authorised it: stored as the issuing road would have stored it.
        if (i.autorizado.value_or(false)) {
            guardarAutorizado(h, i, avisos, true);
            return;
        }
        // It may have reached the service: its number is never used again.
        if (const std::optional<int64_t> valor = numeroDe(i.numero))
            Database::avanzarSecuencialEnTransaccion(h, *valor);
        AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kIncierto,
                                 QStringLiteral("interrumpido sin respuesta: por verificar"));
        avisos << nombreDe(i) + QStringLiteral(
                                    " se interrumpió sin respuesta: pudo quedar autorizada, su número no se "
                                    "volverá a usar. Verifíquela con el proveedor.");
        return;
    }
    if (i.tipo == IntentoModel::kAnulacion && i.ventaId) {
        auto ventas = ventaModels(h);
        if (std::optional<VentaModel> v = ventas.get(*i.ventaId);
            v &&
            (v->estado == VentaModel::kEstadoAutorizada || v->estado == VentaModel::kEstadoPorVerificar)) {
            v->estado = VentaModel::kEstadoAnulacionPorConfirmar;
            ventas.put(*v);
        }
        AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kCerrado,
                                 QStringLiteral("interrumpida: anulación por confirmar"));
        avisos << nombreDe(i) + QStringLiteral(
                                    " se interrumpió: queda por confirmar; envíela de nuevo para conocer "
                                    "el resultado.");
        return;
    }
    // A later submission sends the signed document again safely; the sale stays pending.
    AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kCerrado,
                             QStringLiteral("interrumpido: la venta sigue pendiente de envío"));
    avisos << nombreDe(i) +
                  QStringLiteral(" se interrumpió: la venta sigue pendiente y se enviará de nuevo.");
}

}  // namespace

std::function<void(AttemptJournal::Paso)>& AttemptJournal::failPointForTesting() {
    static std::function<void(Paso)> hook;
    return hook;
}

void AttemptJournal::paso(Paso p) {
    if (const auto& hook = failPointForTesting()) hook(p);
}

namespace {
QString& procesoActual() {
    static QString id;
    return id;
}
}  // namespace

QString AttemptJournal::proceso() {
    QString& id = procesoActual();
    if (id.isEmpty())
        id = QString::number(QCoreApplication::applicationPid()) + u'-' +
             QString::number(QDateTime::currentMSecsSinceEpoch());
    return id;
}

void AttemptJournal::nuevoProcesoForTesting() {
    static int runs = 0;
    procesoActual() = proceso() + QStringLiteral("-r") + QString::number(++runs);
}

IntentoModel AttemptJournal::de(const QString& tipo, const QString& numero, const VentaModel& documento) {
    IntentoModel i;
    i.tipo = tipo;
    i.numero = numero;
    const CollectionSchema<VentaModel>& s = VentaModel::schema();
    ordered_json o = ordered_json::object();
    for (int p = 0; p < s.propertyCount(); ++p) s.typedAt(p).toStored(documento, o);
    i.documento = QString::fromStdString(o.dump());
    i.total = documento.precioTotal;
    i.ventaId = documento.id;
    i.facturaId = documento.facturaId;
    i.facturaCufe = documento.facturaCufe;
    i.proceso = proceso();
    i.abiertoEn = QDateTime::currentDateTime();
    return i;
}

VentaModel AttemptJournal::documentoDe(const IntentoModel& intento) {
    VentaModel v{};
    const ordered_json o = ordered_json::parse(intento.documento.toStdString(), nullptr, false);
    if (!o.is_object()) return v;
    const CollectionSchema<VentaModel>& s = VentaModel::schema();
    for (int p = 0; p < s.propertyCount(); ++p) s.typedAt(p).fromStored(v, o);
    return v;
}

QCoro::Task<IntentoModel> AttemptJournal::abrir(IntentoModel intento) {
    QCoro::Task<IntentoModel> written = onStorage([intento](DbHandle& h) mutable {
        h.writeTxnSync([&] { intentoModels(h).put(intento); });
        return intento;
    });
    co_return co_await std::move(written);
}

QCoro::Task<void> AttemptJournal::anotarAutorizacion(int64_t id, std::optional<QString> cufe) {
    QCoro::Task<void> written = onStorage([id, cufe](DbHandle& h) {
        h.writeTxnSync([&] {
            auto intentos = intentoModels(h);
            std::optional<IntentoModel> i = intentos.get(id);
            if (!i) return;
            i->autorizado = true;
            i->cufe = cufe;
            intentos.put(*i);
        });
    });
    co_await std::move(written);
}

QCoro::Task<void> AttemptJournal::cerrar(int64_t id, QString resultado) {
    QCoro::Task<void> written = onStorage([id, resultado](DbHandle& h) {
        h.writeTxnSync([&] { cerrarEn(h, id, IntentoModel::kCerrado, resultado); });
    });
    co_await std::move(written);
}

QCoro::Task<VentaModel> AttemptJournal::guardarDocumento(VentaModel venta, int64_t intento,
                                                         QString resultado) {
    QCoro::Task<VentaModel> stored = onStorage([venta, intento, resultado](DbHandle& h) mutable {
        h.writeTxnSync([&] {
            guardarConSecuencialEn(h, venta);
            cerrarEn(h, intento, IntentoModel::kCerrado, resultado, venta.id);
        });
        return venta;
    });
    co_return co_await std::move(stored);
}

QCoro::Task<void> AttemptJournal::consumirNumero(QString numero, RespuestaModel constancia, int64_t intento) {
    QCoro::Task<void> written = onStorage([numero, constancia, intento](DbHandle& h) mutable {
        h.writeTxnSync([&] {
            consumirNumeroEn(h, numero, constancia);
            cerrarEn(h, intento, IntentoModel::kIncierto,
                     constancia.message.value_or(QStringLiteral("por verificar")));
        });
    });
    co_await std::move(written);
}

QCoro::Task<QString> AttemptJournal::saltarNumeroUsado(QString numero, int64_t intento) {
    QCoro::Task<QString> written = onStorage([numero, intento](DbHandle& h) {
        QString siguiente;
        h.writeTxnSync([&] {
            siguiente = saltarNumeroUsadoEn(h, numero);
            cerrarEn(h, intento, IntentoModel::kCerrado,
                     QStringLiteral("rechazado: el número ya estaba autorizado"));
            // The service holds that number: an uncertain attempt of ours under it is what it holds.
            // It is stored with its lines, "por verificar" (a credit note holding its CUFE as
            // authorised, as on the road), so it counts where it should.
            const std::optional<int64_t> valor = numeroDe(numero);
            for (IntentoModel& i :
                 intentoModels(h).where(Filter::equalTo("estado", IntentoModel::kIncierto)).findAll()) {
                if (*i.id == intento || !(i.tipo == IntentoModel::kFactura || i.esNota()) ||
                    numeroDe(i.numero) != valor)
                    continue;
                VentaModel venta = documentoDe(i);
                venta.id = std::nullopt;
                venta.numeroFactura = i.numero;
                const bool conCufe = i.cufe && !i.cufe->trimmed().isEmpty();
                venta.cufe = conCufe ? *i.cufe : QStringLiteral("NA");
                venta.estado =
                    i.esNota() && conCufe ? VentaModel::kEstadoAutorizada : VentaModel::kEstadoPorVerificar;
                Database::putVentaIn(h, venta);
                cerrarEn(h, *i.id, IntentoModel::kCerrado,
                         QStringLiteral("el servicio tiene su número: guardado por verificar"), venta.id);
            }
        });
        return siguiente;
    });
    co_return co_await std::move(written);
}

QCoro::Task<bool> AttemptJournal::registrarEstado(int64_t ventaId, int64_t estado, bool enviada,
                                                  std::optional<int64_t> intento, QString resultado) {
    const QDateTime ahora = QDateTime::currentDateTime();
    QCoro::Task<bool> written = onStorage([=](DbHandle& h) {
        bool escrita = false;
        h.writeTxnSync([&] {
            if (intento) cerrarEn(h, *intento, IntentoModel::kCerrado, resultado);
            auto ventas = ventaModels(h);
            std::optional<VentaModel> guardada = ventas.get(ventaId);
            if (!guardada) return;
            guardada->estado = estado;
            if (enviada) {
                guardada->esSincronizado = true;
                guardada->fechaActualizacion = ahora;
            }
            ventas.put(*guardada);
            escrita = true;
        });
        return escrita;
    });
    co_return co_await std::move(written);
}

void AttemptJournal::cerrarEn(DbHandle& h, int64_t id, int64_t estado, const QString& resultado,
                              std::optional<int64_t> ventaId) {
    auto intentos = intentoModels(h);
    std::optional<IntentoModel> i = intentos.get(id);
    if (!i) return;
    i->estado = estado;
    i->resultado = resultado;
    if (ventaId) i->ventaId = ventaId;
    i->cerradoEn = QDateTime::currentDateTime();
    intentos.put(*i);
}

QCoro::Task<QStringList> AttemptJournal::asentar(bool documentosDeEsteProceso) {
    const QString actual = proceso();
    QCoro::Task<QStringList> settled = onStorage([actual, documentosDeEsteProceso](DbHandle& h) {
        QStringList avisos;
        if (!h.schemaNamed(IntentoModel::schema().name())) return avisos;
        h.writeTxnSync([&] {
            for (IntentoModel& i :
                 intentoModels(h).where(Filter::equalTo("estado", IntentoModel::kAbierto)).findAll()) {
                const bool documento = i.tipo == IntentoModel::kFactura || i.esNota();
                if (i.proceso == actual && !(documento && documentosDeEsteProceso)) continue;
                const qsizetype antes = avisos.size();
                asentarUno(h, i, avisos);
                AvisosFiscales::anotarEn(h, *i.id, avisos.mid(antes));
            }
            // An earlier version left a document the service authorised without its CUFE uncertain,
            // its cart kept; it is stored now. Its stock stays: that cart may have been sold again.
            for (IntentoModel& i :
                 intentoModels(h).where(Filter::equalTo("estado", IntentoModel::kIncierto)).findAll()) {
                if ((i.tipo == IntentoModel::kFactura || i.esNota()) && i.autorizado.value_or(false)) {
                    const qsizetype antes = avisos.size();
                    guardarAutorizado(h, i, avisos, false);
                    AvisosFiscales::anotarEn(h, *i.id, avisos.mid(antes));
                }
            }
        });
        return avisos;
    });
    const QStringList avisos = co_await std::move(settled);
    for (const QString& aviso : avisos) appLog().severe(QStringLiteral("Envío interrumpido"), aviso);
    co_return avisos;
}

QCoro::Task<QStringList> AttemptJournal::asentarAlIniciar() {
    QStringList avisos;
    try {
        avisos = co_await asentar(false);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudieron asentar los envíos interrumpidos"), errorText(e));
    }
    try {
        const std::optional<TiendaModel> tienda = co_await Database().obtenerTienda();
        if (tienda) IssuedNumberRecord::catchUp(tienda->secuencial);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("El registro de números emitidos no se pudo poner al día"),
                        errorText(e));
    }
    co_return avisos;
}

QCoro::Task<std::vector<VentaModel>> AttemptJournal::notasSinAsentar(VentaModel factura) {
    const std::optional<int64_t> id = factura.id;
    const QString cufe = factura.cufe;
    QCoro::Task<std::vector<IntentoModel>> read = onStorage([](DbHandle& h) { return sinCerrarEn(h); });
    std::vector<VentaModel> notas;
    for (const IntentoModel& i : co_await std::move(read)) {
        if (!i.esNota()) continue;
        // Its invoice by CUFE, which no clearing or restore changes; by id when it named none.
        const bool suya =
            (i.facturaCufe && !i.facturaCufe->isEmpty() && *i.facturaCufe != QLatin1String("NA"))
                ? *i.facturaCufe == cufe
                : (id && i.facturaId == id);
        if (!suya) continue;
        VentaModel nota = documentoDe(i);
        nota.numeroFactura = i.numero;
        notas.push_back(std::move(nota));
    }
    co_return notas;
}

QCoro::Task<std::vector<IntentoModel>> AttemptJournal::sinCerrar() {
    QCoro::Task<std::vector<IntentoModel>> read = onStorage([](DbHandle& h) { return sinCerrarEn(h); });
    co_return co_await std::move(read);
}

std::vector<IntentoModel> AttemptJournal::sinCerrarEn(DbHandle& h) {
    if (!h.schemaNamed(IntentoModel::schema().name())) return {};
    return intentoModels(h).where(Filter::notEqualTo("estado", IntentoModel::kCerrado)).findAll();
}

QCoro::Task<void> AttemptJournal::volverAGuardar(std::vector<IntentoModel> intentos) {
    if (intentos.empty()) co_return;
    QCoro::Task<void> written = onStorage([intentos](DbHandle& h) mutable {
        h.writeTxnSync([&] {
            for (IntentoModel& i : intentos) {
                i.id = std::nullopt;
                intentoModels(h).put(i);
            }
        });
    });
    co_await std::move(written);
}

int AttemptJournal::conservarTrasRestaurar(DbHandle& h, const QString& previousFile) {
    if (!h.schemaNamed(IntentoModel::schema().name()) || !QFileInfo::exists(previousFile)) return 0;
    std::vector<StoredRow> previas;
    try {
        previas = restore_swap::readRows(previousFile, IntentoModel::schema(), QStringLiteral("1"));
    } catch (const DatabaseError&) {
        // A database of a version without the journal has no attempts to carry.
        return 0;
    }
    auto intentos = intentoModels(h);
    QHash<QString, IntentoModel> presentes;
    for (IntentoModel& i : intentos.findAll()) presentes.insert(clave(i), std::move(i));
    int llevados = 0;
    for (const StoredRow& row : previas) {
        IntentoModel previo = IntentoModel::schema().decode(row.id, row.columns);
        const auto presente = presentes.find(clave(previo));
        if (presente != presentes.end()) {
            // States only move forward: the replaced database's further one stands.
            if (previo.estado > presente->estado) {
                previo.id = presente->id;
                intentos.put(previo);
            }
            continue;
        }
        if (previo.estado == IntentoModel::kCerrado) continue;
        previo.id = std::nullopt;
        intentos.put(previo);
        ++llevados;
    }
    return llevados;
}
