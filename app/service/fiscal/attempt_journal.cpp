#include "service/fiscal/attempt_journal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "helper/master_key.h"
#include "service/database.h"
#include "service/document_sequence_txn.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/ledger_file.h"
#include "service/fiscal/ledger_numbers.h"
#include "service/restore_swap.h"
#include "service/storage_run.h"
#include "service/store_sequence.h"
#include "utils/logger.h"

using nlohmann::ordered_json;

namespace {

// A point of issue numbers its documents with ten digits at most: anything else read back from the
// journal is not a number of ours, and moving the sequence by it would stop or skip the counter.
std::optional<int64_t> numeroDe(const QString& numero) {
    const QString t = numero.trimmed();
    if (t.isEmpty() || t.size() > 10) return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    const qlonglong valor = t.toLongLong();
    if (valor <= 0) return std::nullopt;
    return valor;
}

bool tipoConocido(const QString& tipo) {
    return tipo == IntentoModel::kFactura || tipo == IntentoModel::kNotaCredito ||
           tipo == IntentoModel::kAnulacion || tipo == IntentoModel::kPosterior;
}

// The journal's number column of a row, read alone: a row whose other values cannot be read still
// tells which number it holds.
QString numeroCrudo(const StoredRow& row) {
    const SchemaInfo& s = IntentoModel::schema();
    for (int p = 0; p < s.propertyCount(); ++p)
        if (s.propertyAt(p).name == QLatin1String("numero") && size_t(p) < row.columns.size())
            if (const SqlText* t = std::get_if<SqlText>(&row.columns[size_t(p)]))
                return QString::fromUtf8(t->utf8);
    return {};
}

// Why an entry read back cannot be acted on; none when it can.
std::optional<QString> invalidez(const IntentoModel& i) {
    if (!tipoConocido(i.tipo)) return QStringLiteral("su tipo no es de un envío");
    if (i.estado != IntentoModel::kAbierto && i.estado != IntentoModel::kIncierto &&
        i.estado != IntentoModel::kCerrado)
        return QStringLiteral("su estado %1 no existe").arg(i.estado);
    if (!numeroDe(i.numero)) return QStringLiteral("su número no es de diez cifras o menos");
    if (i.tipo == IntentoModel::kFactura || i.esNota()) {
        // Checked without building it: this runs for every entry read.
        const QString d = i.documento.trimmed();
        if (!d.startsWith(u'{') || !ordered_json::accept(d.toStdString()))
            return QStringLiteral("su documento no se puede leer");
        // One the service authorised is stored from it: each of its values must read.
        if (i.autorizado.value_or(false)) {
            try {
                (void)AttemptJournal::documentoDe(i);
            } catch (const std::exception&) {
                return QStringLiteral("su documento no se puede leer");
            }
        }
    }
    return std::nullopt;
}

QString avisoIlegible(int64_t id, const QString& numero, const QString& por) {
    const QString cual = numero.trimmed().isEmpty() ? QStringLiteral("sin número legible")
                                                    : QStringLiteral("del documento ") + numero.trimmed();
    return QStringLiteral(
               "La entrada %1 del diario de envíos (%2) no se puede leer: %3. Se dejó aparte, sin "
               "cambios, y su número cuenta como usado; los demás envíos siguen. Para "
               "repararla, verifique ese documento en el portal del proveedor o restaure una "
               "copia de seguridad en la que la entrada esté sana.")
        .arg(id)
        .arg(cual, por);
}

// The journal's entries matching `filtro`, each read alone: one that cannot be read, or holds a
// value out of range, is left where it is and told in `ilegibles`, and stops no other.
std::vector<IntentoModel> leer(DbHandle& h, const Filter& filtro, QStringList* ilegibles) {
    std::vector<IntentoModel> out;
    if (!h.schemaNamed(IntentoModel::schema().name())) return out;
    QuerySpec spec;
    spec.filter = filtro;
    for (const StoredRow& row : h.select(IntentoModel::schema(), spec)) {
        std::optional<QString> por;
        try {
            IntentoModel i = IntentoModel::schema().decode(row.id, row.columns);
            por = invalidez(i);
            if (!por) {
                out.push_back(std::move(i));
                continue;
            }
        } catch (const std::exception& e) {
            por = QString::fromUtf8(e.what());
        }
        const QString aviso = avisoIlegible(row.id, numeroCrudo(row), *por);
        appLog().severe(QStringLiteral("Entrada ilegible del diario de envíos"), aviso);
        if (ilegibles) *ilegibles << aviso;
    }
    return out;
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
            for (IntentoModel& i : leer(h, Filter::equalTo("estado", IntentoModel::kIncierto), nullptr)) {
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
            // An entry is opened under the number the sequence stands at: one ahead of it was not
            // written by this store, and moving the sequence by it would leave a gap.
            std::optional<int64_t> secuencia;
            try {
                if (const std::optional<QString> vigente = secuencialVigente(h))
                    secuencia = Secuencial::parse(*vigente).numero;
            } catch (const std::exception&) {
                // Not a sequence: no entry is measured against it.
            }
            for (IntentoModel& i : leer(h, Filter::equalTo("estado", IntentoModel::kAbierto), &avisos)) {
                const bool documento = i.tipo == IntentoModel::kFactura || i.esNota();
                if (i.proceso == actual && !(documento && documentosDeEsteProceso)) continue;
                if (documento && secuencia && numeroDe(i.numero) > *secuencia) {
                    const QString aviso = avisoIlegible(
                        *i.id, i.numero,
                        QStringLiteral("su número va por delante del secuencial de la tienda (%1)")
                            .arg(*secuencia));
                    appLog().severe(QStringLiteral("Entrada ilegible del diario de envíos"), aviso);
                    avisos << aviso;
                    continue;
                }
                asentarUno(h, i, avisos);
            }
            // An earlier version left a document the service authorised without its CUFE uncertain,
            // its cart kept; it is stored now. Its stock stays: that cart may have been sold again.
            for (IntentoModel& i : leer(h, Filter::equalTo("estado", IntentoModel::kIncierto), &avisos)) {
                if ((i.tipo == IntentoModel::kFactura || i.esNota()) && i.autorizado.value_or(false))
                    guardarAutorizado(h, i, avisos, false);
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
        // Deleted or edited lower meanwhile, the record is rebuilt from every store, and said so.
        QCoro::Task<std::optional<QString>> alDia = onStorage([](DbHandle& h) {
            DocumentArchive::limpiarRestos();
            return ponerAlDiaRegistroDeNumeros(h, std::nullopt);
        });
        if (const std::optional<QString> linea = co_await std::move(alDia)) avisos << *linea;
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("El registro de números emitidos no se pudo poner al día"),
                        errorText(e));
    }
    for (const QString& aviso : DocumentArchive::tomarAvisos()) avisos << aviso;
    co_return avisos;
}

QCoro::Task<std::vector<VentaModel>> AttemptJournal::notasSinAsentar(VentaModel factura) {
    const std::optional<int64_t> id = factura.id;
    const QString cufe = factura.cufe;
    // Read and matched on the storage thread: only the notes of this invoice reach the window.
    QCoro::Task<std::vector<VentaModel>> read = onStorage([id, cufe](DbHandle& h) {
        std::vector<VentaModel> notas;
        for (const IntentoModel& i : leer(h, Filter::notEqualTo("estado", IntentoModel::kCerrado), nullptr)) {
            if (!i.esNota()) continue;
            // Its invoice by CUFE, which no clearing or restore changes; by id when it named none.
            const bool suya =
                (i.facturaCufe && !i.facturaCufe->isEmpty() && *i.facturaCufe != QLatin1String("NA"))
                    ? *i.facturaCufe == cufe
                    : (id && i.facturaId == id);
            if (!suya) continue;
            VentaModel nota;
            try {
                nota = documentoDe(i);
            } catch (const std::exception&) {
                // Its lines cannot be read: its total still counts as credited.
                nota.precioTotal = i.total;
            }
            nota.numeroFactura = i.numero;
            notas.push_back(std::move(nota));
        }
        return notas;
    });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<IntentoModel>> AttemptJournal::sinCerrar() {
    QCoro::Task<std::vector<IntentoModel>> read = onStorage([](DbHandle& h) { return sinCerrarEn(h); });
    co_return co_await std::move(read);
}

std::vector<IntentoModel> AttemptJournal::sinCerrarEn(DbHandle& h) {
    return leer(h, Filter::notEqualTo("estado", IntentoModel::kCerrado), nullptr);
}

namespace {

ordered_json columnasAJson(const std::vector<SqlValue>& columns) {
    ordered_json fila = ordered_json::array();
    for (const SqlValue& v : columns) {
        if (const int64_t* n = std::get_if<int64_t>(&v))
            fila.push_back(*n);
        else if (const double* d = std::get_if<double>(&v))
            fila.push_back(ordered_json{{"r", *d}});
        else if (const SqlText* t = std::get_if<SqlText>(&v))
            fila.push_back(ordered_json{{"t", t->utf8.toBase64().toStdString()}});
        else if (const SqlBlob* b = std::get_if<SqlBlob>(&v))
            fila.push_back(ordered_json{{"b", b->bytes.toBase64().toStdString()}});
        else
            fila.push_back(nullptr);
    }
    return fila;
}

std::optional<std::vector<SqlValue>> columnasDeJson(const ordered_json& fila) {
    if (!fila.is_array()) return std::nullopt;
    std::vector<SqlValue> out;
    for (const ordered_json& v : fila) {
        const auto bytes = [](const ordered_json& s) {
            return QByteArray::fromBase64(QByteArray::fromStdString(s.get<std::string>()));
        };
        if (v.is_null())
            out.emplace_back(SqlNull{});
        else if (v.is_number_integer())
            out.emplace_back(v.get<int64_t>());
        else if (v.is_object() && v.contains("r") && v["r"].is_number())
            out.emplace_back(v["r"].get<double>());
        else if (v.is_object() && v.contains("t") && v["t"].is_string())
            out.emplace_back(SqlText{bytes(v["t"])});
        else if (v.is_object() && v.contains("b") && v["b"].is_string())
            out.emplace_back(SqlBlob{bytes(v["b"])});
        else
            return std::nullopt;
    }
    if (out.size() != size_t(IntentoModel::schema().propertyCount()) + IntentoModel::schema().links().size())
        return std::nullopt;
    return out;
}

}  // namespace

std::function<void(int)>& AttemptJournal::pasoDeBorradoForTesting() {
    static std::function<void(int)> hook;
    return hook;
}

QString AttemptJournal::archivoDeBorrado() {
    return QFileInfo(MasterKey::keyFilePath()).absolutePath() + QStringLiteral("/diario_pendiente.json");
}

void AttemptJournal::guardarParaBorrado(DbHandle& h) {
    ordered_json filas = ordered_json::array();
    if (h.schemaNamed(IntentoModel::schema().name())) {
        QuerySpec spec;
        spec.filter = Filter::notEqualTo("estado", IntentoModel::kCerrado);
        for (const StoredRow& row : h.select(IntentoModel::schema(), spec))
            filas.push_back(columnasAJson(row.columns));
    }
    // An earlier clearing's file not yet taken back keeps its entries: they are added, not lost.
    if (const std::optional<QByteArray> previo = ledger_file::leerEntero(
            archivoDeBorrado(), QStringLiteral("El diario pendiente de un borrado"))) {
        const ordered_json o =
            ordered_json::parse(previo->constData(), previo->constData() + previo->size(), nullptr, false);
        if (o.is_array())
            for (const ordered_json& f : o)
                if (std::find(filas.begin(), filas.end(), f) == filas.end()) filas.push_back(f);
    }
    if (filas.empty()) {
        restore_swap::removeIfExists(archivoDeBorrado());
        return;
    }
    ledger_file::escribirEntero(archivoDeBorrado(), QByteArray::fromStdString(filas.dump()));
}

void AttemptJournal::recuperarTrasBorrado(DbHandle& h) {
    const QString path = archivoDeBorrado();
    try {
        const std::optional<QByteArray> bytes =
            ledger_file::leerEntero(path, QStringLiteral("El diario pendiente de un borrado"));
        if (!bytes || !h.schemaNamed(IntentoModel::schema().name())) return;
        const ordered_json filas =
            ordered_json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
        if (!filas.is_array())
            throw DatabaseError(QStringLiteral("no es una lista de entradas; se dejó sin cambios"));
        std::vector<std::vector<SqlValue>> presentes;
        QuerySpec spec;
        spec.filter = Filter::notEqualTo("estado", IntentoModel::kCerrado);
        for (StoredRow& row : h.select(IntentoModel::schema(), spec))
            presentes.push_back(std::move(row.columns));
        int devueltas = 0;
        h.writeTxnSync([&] {
            for (const ordered_json& f : filas) {
                const std::optional<std::vector<SqlValue>> columnas = columnasDeJson(f);
                if (!columnas)
                    throw DatabaseError(QStringLiteral("una entrada no se puede leer; se dejó sin cambios"));
                if (std::find(presentes.begin(), presentes.end(), *columnas) != presentes.end()) continue;
                h.upsert(IntentoModel::schema(), kAutoIncrement, *columnas);
                presentes.push_back(*columnas);
                ++devueltas;
            }
        });
        restore_swap::removeIfExists(path);
        if (devueltas > 0)
            appLog().info(QStringLiteral("El diario de envíos recuperó %1 entradas abiertas tras un borrado")
                              .arg(devueltas));
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("El diario pendiente de un borrado ") + path +
                            QStringLiteral(" no se pudo devolver a la base de datos; se conserva para el "
                                           "próximo inicio"),
                        errorText(e));
    }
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
    for (IntentoModel& i : leer(h, Filter::all(), nullptr)) presentes.insert(clave(i), std::move(i));
    std::vector<std::vector<SqlValue>> crudas;
    int llevados = 0;
    for (const StoredRow& row : previas) {
        IntentoModel previo;
        try {
            previo = IntentoModel::schema().decode(row.id, row.columns);
        } catch (const std::exception&) {
            // Carried as it is: its number stays known as used, and it is told at the next start.
            if (crudas.empty())
                for (StoredRow& r : h.select(IntentoModel::schema(), QuerySpec{}))
                    crudas.push_back(std::move(r.columns));
            if (std::find(crudas.begin(), crudas.end(), row.columns) == crudas.end()) {
                h.upsert(IntentoModel::schema(), kAutoIncrement, row.columns);
                crudas.push_back(row.columns);
                ++llevados;
            }
            continue;
        }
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
