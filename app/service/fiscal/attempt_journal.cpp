#include "service/fiscal/attempt_journal.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "helper/master_key.h"
#include "service/fiscal/avisos_fiscales.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/document_sequence_txn.h"
#include "service/fiscal/intento_identidad.h"
#include "service/fiscal/issued_number_record.h"
#include "service/fiscal/ledger_file.h"
#include "service/fiscal/ledger_numbers.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/restore_swap.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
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

// The lines the user reads of what the settling did from `desde` on.
QStringList textosDesde(const std::vector<AttemptJournal::Asentado>& hechos, size_t desde) {
    QStringList textos;
    for (size_t k = desde; k < hechos.size(); ++k) textos << hechos[k].texto;
    return textos;
}

AttemptJournal::Asentado avisoAlIniciar(const QString& texto) {
    AttemptJournal::Asentado a;
    a.desenlace = AttemptJournal::Asentado::Desenlace::aviso;
    a.texto = texto;
    return a;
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
std::optional<VentaModel> documentoPorIdentidad(DbHandle& h, const IdentidadDocumento& identidad) {
    return documentoGuardadoPorIdentidad(h, identidad);
}

std::optional<VentaModel> documentoPorIdentidad(DbHandle& h, const IntentoModel& i) {
    return documentoPorIdentidad(h, AttemptJournal::identidadDe(i));
}

// The stored document an entry's authorisation is, by its identity: a document of another store
// under the same number is not it.
std::optional<VentaModel> yaGuardado(DbHandle& h, const IntentoModel& i) {
    if (tiendaModels(h).where().findFirst()) return documentoPorIdentidad(h, i);
    for (VentaModel& v : ventaModels(h).where(Filter::equalTo("numeroFactura", i.numero)).findAll())
        if (v.esNotaCredito() == i.esNota()) return std::move(v);
    return std::nullopt;
}

// An entry of another store's document: a restore of another store's backup carried it here. Its
// document is not this database's to store, nor to close against one of this store's that has the
// same number: it stays as it is until a database of its own store is in use.
std::optional<QString> deOtraTienda(DbHandle& h, const IntentoModel& i) {
    const IdentidadDocumento identidad = AttemptJournal::identidadDe(i);
    if (!identidad.emisor) return std::nullopt;
    const std::optional<EmisorDocumento> aqui = emisorDeBase(h);
    if (!aqui || aqui->mismo(*identidad.emisor)) return std::nullopt;
    return identidad.nombre() + QStringLiteral(" es de otra tienda (") + identidad.emisor->texto() +
           QStringLiteral("): se guardará cuando se use una base de datos de esa tienda. No se perdió nada.");
}

using Asentado = AttemptJournal::Asentado;
using Desenlace = AttemptJournal::Asentado::Desenlace;

Asentado asentado(const IntentoModel& i, Desenlace desenlace, QString texto, QString queHacer = {},
                  std::optional<int64_t> ventaId = std::nullopt) {
    return Asentado{i.tipo, i.numero, desenlace, i.id, ventaId, std::move(texto), std::move(queHacer)};
}

// Lowers the stock of a stored sale's lines inside the transaction that stores it. A failed stock
// write is undone alone and said (the result), so an authorised document is never left unstored by it.
QString bajarStockEn(DbHandle& h, const VentaModel& venta) {
    h.execInWriteTxn(QStringLiteral("SAVEPOINT stock_de_la_venta"));
    try {
        for (const ProductItemModel& linea : venta.items)
            if (linea.id) descontarStockDeProductoEn(h, *linea.id, linea.cantidad.value_or(0));
        h.execInWriteTxn(QStringLiteral("RELEASE stock_de_la_venta"));
        return {};
    } catch (const std::exception& e) {
        h.execInWriteTxn(QStringLiteral("ROLLBACK TO stock_de_la_venta"));
        h.execInWriteTxn(QStringLiteral("RELEASE stock_de_la_venta"));
        const QString fallo = errorText(e);
        appLog().severe(QStringLiteral("Fallo al actualizar el inventario tras la venta ") +
                            venta.numeroFactura.value_or(QString()),
                        fallo);
        return fallo;
    }
}

// The document of an attempt whose authorisation came back, stored with its number now, as the
// issuing road stores it: authorised with its CUFE; without one the service holds the number but
// the document awaits a check with the provider ("por verificar"). An invoice of the counter lowers
// its stock with it when `bajarStock`.
void guardarAutorizado(DbHandle& h, IntentoModel& i, std::vector<Asentado>& hechos, bool bajarStock) {
    const bool conCufe = i.cufe && !i.cufe->trimmed().isEmpty();
    if (const std::optional<QString> otra = deOtraTienda(h, i)) {
        appLog().warning(QStringLiteral("Envío de otra tienda sin asentar"), *otra);
        return;
    }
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
    venta.estado = almacenado(conCufe ? EstadoDocumento::autorizada : EstadoDocumento::porVerificar);
    // Past that number, even when the sequence had already moved beyond it.
    if (valor) avanzarSecuencialEn(h, *valor);
    ventaModels(h).put(venta);
    if (bajarStock && i.tipo == IntentoModel::kFactura) bajarStockEn(h, venta);
    AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kCerrado,
                             conCufe ? QStringLiteral("autorizado; guardado al reanudar")
                                     : QStringLiteral("autorizado sin CUFE; guardado por verificar"),
                             venta.id);
    if (conCufe)
        hechos.push_back(
            asentado(i, Desenlace::guardadoAutorizado,
                     nombreDe(i) + QStringLiteral(" fue autorizada y quedó guardada al reanudar."),
                     i.tipo == IntentoModel::kFactura
                         ? QStringLiteral("No vuelva a cobrar esa venta: ya está facturada.")
                         : QString(),
                     venta.id));
    else
        hechos.push_back(asentado(i, Desenlace::guardadoPorVerificar,
                                  nombreDe(i) + QStringLiteral(" fue autorizada sin CUFE: quedó guardada por "
                                                               "verificar con el proveedor."),
                                  QStringLiteral("Consulte su CUFE con el proveedor por su número e "
                                                 "ingréselo en el documento."),
                                  venta.id));
}

void asentarUno(DbHandle& h, IntentoModel& i, std::vector<Asentado>& hechos) {
    if (i.tipo == IntentoModel::kFactura || i.tipo == IntentoModel::kNotaCredito) {
        // The service said it authorised it: stored as the issuing road would have stored it.
        if (i.autorizado.value_or(false)) {
            guardarAutorizado(h, i, hechos, true);
            return;
        }
        // It may have reached the service: its number is never used again.
        if (const std::optional<int64_t> valor = numeroDe(i.numero)) avanzarSecuencialEn(h, *valor);
        AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kIncierto,
                                 QStringLiteral("interrumpido sin respuesta: por confirmar"));
        hechos.push_back(asentado(
            i, Desenlace::porConfirmar,
            nombreDe(i) +
                QStringLiteral(" se interrumpió sin respuesta: pudo quedar autorizada, su número no "
                               "se volverá a usar."),
            QStringLiteral("Envíela de nuevo para confirmarla (el mismo documento, con el mismo número).")));
        return;
    }
    if (i.tipo == IntentoModel::kAnulacion) {
        std::optional<int64_t> movida;
        if (std::optional<VentaModel> v = documentoPorIdentidad(h, i)) {
            const std::optional<EstadoDocumento> estado = estadoDocumento(v->estado);
            if (const std::optional<EstadoDocumento> hacia =
                    estado ? transicion(*estado, EventoDocumento::anulacionIncierta) : std::nullopt) {
                v->estado = almacenado(*hacia);
                ventaModels(h).put(*v);
                movida = v->id;
            } else {
                appLog().warning(QStringLiteral("La anulación interrumpida de %1 no la cambió: estaba %2")
                                     .arg(AttemptJournal::identidadDe(i).nombre(),
                                          etiquetaEstadoDocumento(v->estado).toLower()));
            }
        }
        AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kCerrado,
                                 QStringLiteral("interrumpida: anulación por confirmar"), movida);
        hechos.push_back(asentado(i, Desenlace::anulacionPorConfirmar,
                                  nombreDe(i) + QStringLiteral(" se interrumpió: queda por confirmar."),
                                  QStringLiteral("Envíe la anulación de nuevo para conocer el resultado."),
                                  movida));
        return;
    }
    // A later submission sends the signed document again safely; the sale stays pending.
    AttemptJournal::cerrarEn(h, *i.id, IntentoModel::kCerrado,
                             QStringLiteral("interrumpido: la venta sigue pendiente de envío"));
    hechos.push_back(asentado(i, Desenlace::envioPendiente,
                              nombreDe(i) + QStringLiteral(" se interrumpió: la venta sigue pendiente."),
                              QStringLiteral("Se enviará de nuevo con la próxima conexión.")));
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
    i.huella = huellaDeVenta(documento);
    i.proceso = proceso();
    i.abiertoEn = QDateTime::currentDateTime();
    return i;
}

IntentoModel AttemptJournal::de(const QString& tipo, const QString& numero, const VentaModel& documento,
                                const TiendaModel& tienda) {
    IntentoModel i = de(tipo, numero, documento);
    VentaModel numerado = documento;
    numerado.numeroFactura = numero;
    identificar(i, IdentidadDocumento::de(numerado, tienda));
    return i;
}

VentaModel AttemptJournal::documentoDe(const IntentoModel& intento) {
    return documentoDeIntento(intento);
}

IdentidadDocumento AttemptJournal::identidadDe(const IntentoModel& i) {
    return identidadDeIntento(i);
}

void AttemptJournal::identificar(IntentoModel& i, const IdentidadDocumento& identidad) {
    // An entry without an issuer is told by its number, type and CUFE alone.
    i.ruc = identidad.emisor ? std::optional(identidad.emisor->ruc) : std::nullopt;
    i.sucursal = identidad.emisor ? std::optional(identidad.emisor->sucursalTexto()) : std::nullopt;
    i.punto = identidad.emisor ? std::optional(identidad.emisor->puntoTexto()) : std::nullopt;
    i.tipoDocumento = identidad.tipoDocumento;
    i.numero = identidad.numero;
    i.cufeDocumento = identidad.cufe;
}

QCoro::Task<IntentoModel> AttemptJournal::abrir(IntentoModel intento, std::optional<QString> secuencial) {
    QCoro::Task<IntentoModel> written = onStorage([intento, secuencial](DbHandle& h) mutable {
        // Checked here, in the trip the entry makes anyway, so that the record's file is never touched
        // on the caller's thread; refused, nothing is written and nothing is sent.
        if (secuencial)
            if (const std::optional<QString> emitido = IssuedNumberRecord::checkBeforeSending(*secuencial))
                throw DatabaseError(*emitido + QStringLiteral(". No se envió el documento."));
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

QCoro::Task<AttemptJournal::Guardado> AttemptJournal::guardarDocumento(VentaModel venta, int64_t intento,
                                                                       QString resultado, bool bajarStock) {
    QCoro::Task<Guardado> stored = onStorage([venta, intento, resultado, bajarStock](DbHandle& h) mutable {
        QString falloStock;
        h.writeTxnSync([&] {
            guardarConSecuencialEn(h, venta, AnotacionDelNumero::conLaConfirmacion);
            // One commit: a kill can leave neither a stored sale with its stock unlowered nor the reverse.
            if (bajarStock && !venta.esNotaCredito()) falloStock = bajarStockEn(h, venta);
            cerrarEn(h, intento, IntentoModel::kCerrado, resultado, venta.id);
        });
        return Guardado{venta, falloStock};
    });
    co_return co_await std::move(stored);
}

QCoro::Task<AttemptJournal::Guardado> AttemptJournal::guardarReenviado(VentaModel venta, int64_t intento,
                                                                       QString resultado) {
    QCoro::Task<Guardado> stored = onStorage([venta, intento, resultado](DbHandle& h) mutable {
        QString falloStock;
        h.writeTxnSync([&] {
            std::optional<IntentoModel> i = intentoModels(h).get(intento);
            if (!i) throw DatabaseError(QStringLiteral("El envío por confirmar ya no está en el registro"));
            if (const std::optional<QString> otra = deOtraTienda(h, *i)) throw DatabaseError(*otra);
            if (const std::optional<VentaModel> guardado = yaGuardado(h, *i)) {
                // Settled meanwhile (by the start, or a restore that brought it): stored once.
                cerrarEn(h, intento, IntentoModel::kCerrado, QStringLiteral("ya estaba guardado"),
                         guardado->id);
                venta = *guardado;
                return;
            }
            if (const std::optional<int64_t> valor = numeroDe(i->numero)) avanzarSecuencialEn(h, *valor);
            ventaModels(h).put(venta);
            if (!venta.esNotaCredito()) falloStock = bajarStockEn(h, venta);
            cerrarEn(h, intento, IntentoModel::kCerrado, resultado, venta.id);
        });
        return Guardado{venta, falloStock};
    });
    co_return co_await std::move(stored);
}

QCoro::Task<AttemptJournal::Guardado> AttemptJournal::guardarNumeroUsado(int64_t intento) {
    QCoro::Task<Guardado> stored = onStorage([intento](DbHandle& h) {
        VentaModel venta;
        QString falloStock;
        h.writeTxnSync([&] {
            std::optional<IntentoModel> i = intentoModels(h).get(intento);
            if (!i) throw DatabaseError(QStringLiteral("El envío por confirmar ya no está en el registro"));
            if (const std::optional<QString> otra = deOtraTienda(h, *i)) throw DatabaseError(*otra);
            if (const std::optional<VentaModel> guardado = yaGuardado(h, *i)) {
                cerrarEn(h, intento, IntentoModel::kCerrado, QStringLiteral("ya estaba guardado"),
                         guardado->id);
                venta = *guardado;
                return;
            }
            venta = documentoDe(*i);
            venta.id = std::nullopt;
            venta.numeroFactura = i->numero;
            venta.cufe = QStringLiteral("NA");
            venta.estado = almacenado(EstadoDocumento::porVerificar);
            if (const std::optional<int64_t> valor = numeroDe(i->numero)) avanzarSecuencialEn(h, *valor);
            ventaModels(h).put(venta);
            if (i->tipo == IntentoModel::kFactura) falloStock = bajarStockEn(h, venta);
            cerrarEn(h, intento, IntentoModel::kCerrado,
                     QStringLiteral("enviado de nuevo: el servicio tiene su número; guardado por verificar"),
                     venta.id);
        });
        return Guardado{venta, falloStock};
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
                venta.estado = almacenado(i.esNota() && conCufe ? EstadoDocumento::autorizada
                                                                : EstadoDocumento::porVerificar);
                ventaModels(h).put(venta);
                // Set aside without its stock lowered: it is a sale now.
                if (i.tipo == IntentoModel::kFactura) bajarStockEn(h, venta);
                cerrarEn(h, *i.id, IntentoModel::kCerrado,
                         QStringLiteral("el servicio tiene su número: guardado por verificar"), venta.id);
            }
        });
        return siguiente;
    });
    co_return co_await std::move(written);
}

QCoro::Task<AttemptJournal::Registro> AttemptJournal::registrarEstado(IdentidadDocumento identidad,
                                                                      EventoDocumento evento, bool enviada,
                                                                      std::optional<int64_t> intento,
                                                                      QString resultado) {
    const QDateTime ahora = QDateTime::currentDateTime();
    QCoro::Task<Registro> written = onStorage([=](DbHandle& h) {
        Registro registro = Registro::ausente;
        h.writeTxnSync([&] {
            std::optional<VentaModel> guardada = documentoPorIdentidad(h, identidad);
            QString cierre = resultado;
            std::optional<int64_t> ventaId;
            if (!guardada) {
                registro = Registro::ausente;
                cierre = resultado + QStringLiteral(" (el documento ya no está guardado)");
            } else {
                ventaId = guardada->id;
                const std::optional<EstadoDocumento> desde = estadoDocumento(guardada->estado);
                const std::optional<EstadoDocumento> hacia =
                    desde ? transicion(*desde, evento) : std::nullopt;
                if (!hacia) {
                    registro = Registro::rehusado;
                    cierre = resultado + QStringLiteral(" (el documento estaba ") +
                             etiquetaEstadoDocumento(guardada->estado).toLower() +
                             QStringLiteral(": no cambió)");
                    appLog().warning(QStringLiteral("El estado de %1 no admite ese resultado; no cambió")
                                         .arg(identidad.nombre()),
                                     cierre);
                } else {
                    guardada->estado = almacenado(*hacia);
                    if (enviada) {
                        guardada->esSincronizado = true;
                        guardada->fechaActualizacion = ahora;
                    }
                    ventaModels(h).put(*guardada);
                    registro = Registro::escrito;
                }
            }
            if (intento) cerrarEn(h, *intento, IntentoModel::kCerrado, cierre, ventaId);
        });
        return registro;
    });
    co_return co_await std::move(written);
}

void AttemptJournal::cerrarEn(DbHandle& h, int64_t id, int64_t estado, const QString& resultado,
                              std::optional<int64_t> ventaId) {
    // Only the columns a close changes are written, in the form a whole write of the entry gives them:
    // its document, its request and the indexes that do not hold its state stay untouched. Without a
    // stored sale the one the entry has is kept (an absent id has a stored form of its own, not NULL).
    // An entry that is not there is left alone.
    const CollectionSchema<IntentoModel>& s = IntentoModel::schema();
    static const QString cerrar = "UPDATE " + DbHandle::quoted(s.name()) +
                                  " SET \"estado\" = ?, \"resultado\" = ?, \"cerradoEn\" = ? WHERE id = ?";
    static const QString cerrarConVenta =
        "UPDATE " + DbHandle::quoted(s.name()) +
        " SET \"estado\" = ?, \"resultado\" = ?, \"cerradoEn\" = ?, \"ventaId\" = ? WHERE id = ?";
    IntentoModel cierre;
    cierre.estado = estado;
    cierre.resultado = resultado;
    cierre.ventaId = ventaId;
    cierre.cerradoEn = QDateTime::currentDateTime();
    const auto columna = [&](const char* nombre) {
        return s.typedAt(s.requireProperty(QString::fromLatin1(nombre)).index).encode(cierre);
    };
    std::vector<SqlValue> valores{columna("estado"), columna("resultado"), columna("cerradoEn")};
    if (ventaId) valores.push_back(columna("ventaId"));
    valores.push_back(SqlValue(id));
    h.execInWriteTxn(ventaId ? cerrarConVenta : cerrar, valores);
}

QCoro::Task<std::vector<AttemptJournal::Asentado>> AttemptJournal::asentarDocumentos(
    bool documentosDeEsteProceso) {
    const QString actual = proceso();
    QCoro::Task<std::vector<Asentado>> settled = onStorage([actual, documentosDeEsteProceso](DbHandle& h) {
        std::vector<Asentado> hechos;
        if (!h.schemaNamed(IntentoModel::schema().name())) return hechos;
        // Entries that cannot be read or trusted: set aside by number, shown with how to repair them.
        QStringList avisos;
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
                const size_t antes = hechos.size();
                asentarUno(h, i, hechos);
                AvisosFiscales::anotarEn(h, *i.id, textosDesde(hechos, antes));
            }
            // An uncertain attempt sent again whose authorisation came back before a kill is stored
            // now, lowering its stock (it was set aside unsold). An earlier version left one
            // authorised without its CUFE with its cart kept, which recorded no request: its stock
            // stays, as that cart may have been sold again.
            for (IntentoModel& i : leer(h, Filter::equalTo("estado", IntentoModel::kIncierto), &avisos)) {
                if ((i.tipo == IntentoModel::kFactura || i.esNota()) && i.autorizado.value_or(false)) {
                    const size_t antes = hechos.size();
                    guardarAutorizado(h, i, hechos, i.solicitud.has_value());
                    AvisosFiscales::anotarEn(h, *i.id, textosDesde(hechos, antes));
                }
            }
        });
        for (const QString& aviso : avisos) hechos.push_back(avisoAlIniciar(aviso));
        return hechos;
    });
    std::vector<Asentado> hechos = co_await std::move(settled);
    for (const Asentado& a : hechos)
        appLog().severe(QStringLiteral("Envío interrumpido"),
                        a.queHacer.isEmpty() ? a.texto : a.texto + u' ' + a.queHacer);
    co_return hechos;
}

QCoro::Task<QStringList> AttemptJournal::asentar(bool documentosDeEsteProceso) {
    QCoro::Task<std::vector<Asentado>> asentando = asentarDocumentos(documentosDeEsteProceso);
    QStringList avisos;
    for (const Asentado& a : co_await std::move(asentando)) avisos << a.texto;
    co_return avisos;
}

QCoro::Task<std::vector<AttemptJournal::Asentado>> AttemptJournal::asentarAlIniciar() {
    std::vector<Asentado> hechos;
    try {
        QCoro::Task<std::vector<Asentado>> asentando = asentarDocumentos(false);
        hechos = co_await std::move(asentando);
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("No se pudieron asentar los envíos interrumpidos"), errorText(e));
    }
    try {
        // The record's file is read and written on the storage thread only. Deleted or edited lower
        // meanwhile, the record is rebuilt from every store, and said so.
        QCoro::Task<std::optional<QString>> alDia = onStorage([](DbHandle& h) {
            if (const std::optional<TiendaModel> tienda = firstTienda(h))
                IssuedNumberRecord::catchUp(tienda->secuencial);
            DocumentArchive::limpiarRestos();
            return ponerAlDiaRegistroDeNumeros(h, std::nullopt);
        });
        if (const std::optional<QString> linea = co_await std::move(alDia))
            hechos.push_back(avisoAlIniciar(*linea));
    } catch (const std::exception& e) {
        appLog().severe(QStringLiteral("El registro de números emitidos no se pudo poner al día"),
                        errorText(e));
    }
    for (const QString& aviso : DocumentArchive::tomarAvisos()) hechos.push_back(avisoAlIniciar(aviso));
    co_return hechos;
}

QCoro::Task<std::vector<VentaModel>> AttemptJournal::notasSinAsentar(VentaModel factura) {
    // Read by the invoice's keys on the storage thread: only the notes of this invoice are read.
    QCoro::Task<std::vector<VentaModel>> read = onStorage([factura](DbHandle& h) {
        std::vector<VentaModel> notas;
        for (const IntentoModel& i : notasYAnulacionesDeEn(h, factura)) {
            if (!i.esNota()) continue;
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

bool AttemptJournal::mismaVenta(const VentaModel& a, const VentaModel& b) {
    if (a.items.size() != b.items.size() || a.cliente != b.cliente || a.tipoPago != b.tipoPago ||
        a.consumidorFinal.value_or(QString()) != b.consumidorFinal.value_or(QString()) ||
        qRound64(a.precioTotal * 100) != qRound64(b.precioTotal * 100))
        return false;
    for (size_t n = 0; n < a.items.size(); ++n) {
        const ProductItemModel& x = a.items[n];
        const ProductItemModel& y = b.items[n];
        if (x.id != y.id || x.descripcion != y.descripcion || x.cantidad != y.cantidad ||
            qRound64(x.precioUnitario.value_or(0) * 100) != qRound64(y.precioUnitario.value_or(0) * 100) ||
            qRound64(x.descuentoUnitario.value_or(0) * 100) !=
                qRound64(y.descuentoUnitario.value_or(0) * 100) ||
            qRound64(x.itbms.value_or(0) * 1000) != qRound64(y.itbms.value_or(0) * 1000))
            return false;
    }
    return true;
}

QString AttemptJournal::huellaDeVenta(const VentaModel& v) {
    // Exactly what mismaVenta compares, each value in the form it is compared in.
    const auto opcional = [](const auto& o) { return o ? ordered_json(*o) : ordered_json(nullptr); };
    ordered_json lineas = ordered_json::array();
    for (const ProductItemModel& x : v.items)
        lineas.push_back(ordered_json::array(
            {opcional(x.id),
             x.descripcion ? ordered_json(x.descripcion->toStdString()) : ordered_json(nullptr),
             opcional(x.cantidad), qRound64(x.precioUnitario.value_or(0) * 100),
             qRound64(x.descuentoUnitario.value_or(0) * 100), qRound64(x.itbms.value_or(0) * 1000)}));
    const ordered_json o = ordered_json::array({opcional(v.cliente), v.tipoPago.toStdString(),
                                                v.consumidorFinal.value_or(QString()).toStdString(),
                                                qRound64(v.precioTotal * 100), std::move(lineas)});
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(o.dump()), QCryptographicHash::Sha256).toHex());
}

namespace {

// A document number as the journal may hold it: as given, and with or without its leading zeros.
Filter numeroEnSusFormas(const QString& numero) {
    QSet<QString> formas{numero, numero.trimmed()};
    if (const std::optional<int64_t> valor = numeroDe(numero)) {
        formas.insert(QString::number(*valor));
        formas.insert(QString::number(*valor).rightJustified(10, u'0'));
    }
    std::optional<Filter> f;
    for (const QString& forma : formas) {
        const Filter uno = Filter::equalTo("numero", forma);
        f = f ? (*f || uno) : uno;
    }
    return *f;
}

// Open or uncertain, as a range: beside a document's key, an equality on the state would draw the
// planner to the state's index, which holds every uncertain entry.
const Filter& noCerrado() {
    static const Filter f = Filter::lessThan("estado", IntentoModel::kCerrado);
    return f;
}

void porAntiguedad(std::vector<IntentoModel>& v) {
    std::sort(v.begin(), v.end(), [](const IntentoModel& a, const IntentoModel& b) { return a.id < b.id; });
    v.erase(std::unique(v.begin(), v.end(),
                        [](const IntentoModel& a, const IntentoModel& b) { return a.id == b.id; }),
            v.end());
}

// Whether the entry `i` is about the document `identidad`: the identity's own comparison, whatever
// CUFE the entry carried when it was sent.
bool esDe(const IntentoModel& i, IdentidadDocumento identidad) {
    IdentidadDocumento suya;
    try {
        suya = AttemptJournal::identidadDe(i);
    } catch (const std::exception&) {
        return false;
    }
    suya.cufe = std::nullopt;
    identidad.cufe = std::nullopt;
    return suya.mismo(identidad);
}

}  // namespace

std::optional<IntentoModel> AttemptJournal::abiertoEn(DbHandle& h, int64_t id) {
    std::vector<IntentoModel> uno = leer(h, Filter::idEqualTo(id) && noCerrado(), nullptr);
    if (uno.empty()) return std::nullopt;
    return std::move(uno.front());
}

std::vector<IntentoModel> AttemptJournal::inciertosEn(DbHandle& h) {
    return leer(h,
                Filter::equalTo("estado", IntentoModel::kIncierto) &&
                    (Filter::equalTo("tipo", IntentoModel::kFactura) ||
                     Filter::equalTo("tipo", IntentoModel::kNotaCredito)),
                nullptr);
}

std::vector<IntentoModel> AttemptJournal::abiertosDeEn(DbHandle& h, const IdentidadDocumento& identidad) {
    std::vector<IntentoModel> out;
    for (IntentoModel& i : leer(h, numeroEnSusFormas(identidad.numero) && noCerrado(), nullptr))
        if (esDe(i, identidad)) out.push_back(std::move(i));
    porAntiguedad(out);
    return out;
}

std::vector<IntentoModel> AttemptJournal::notasYAnulacionesDeEn(DbHandle& h, const VentaModel& factura) {
    std::vector<IntentoModel> out;
    const Filter nota = Filter::equalTo("tipo", IntentoModel::kNotaCredito) && noCerrado();
    const bool conCufe = !factura.cufe.trimmed().isEmpty() && factura.cufe != QLatin1String("NA");
    // Its invoice by CUFE, which no clearing or restore changes; by row when the note named none.
    const auto suya = [&](const IntentoModel& i) {
        return (i.facturaCufe && !i.facturaCufe->isEmpty() && *i.facturaCufe != QLatin1String("NA"))
                   ? *i.facturaCufe == factura.cufe
                   : (factura.id && i.facturaId == factura.id);
    };
    if (conCufe)
        for (IntentoModel& i : leer(h, Filter::equalTo("facturaCufe", factura.cufe) && nota, nullptr))
            if (suya(i)) out.push_back(std::move(i));
    if (factura.id)
        for (IntentoModel& i : leer(h, Filter::equalTo("facturaId", *factura.id) && nota, nullptr))
            if (suya(i)) out.push_back(std::move(i));
    if (const std::optional<QString> numero = factura.numeroFactura) {
        IdentidadDocumento identidad;
        if (const std::optional<TiendaModel> tienda = tiendaModels(h).where().findFirst())
            identidad = IdentidadDocumento::de(factura, *tienda);
        identidad.numero = *numero;
        identidad.tipoDocumento =
            factura.esNotaCredito() ? VentaModel::kTipoNotaCredito : QStringLiteral("01");
        for (IntentoModel& i : leer(h,
                                    numeroEnSusFormas(*numero) && noCerrado() &&
                                        Filter::equalTo("tipo", IntentoModel::kAnulacion),
                                    nullptr))
            if (esDe(i, identidad)) out.push_back(std::move(i));
    }
    porAntiguedad(out);
    return out;
}

std::optional<IntentoModel> AttemptJournal::porConfirmarDeEn(DbHandle& h, const VentaModel& venta) {
    const Filter incierta =
        Filter::equalTo("estado", IntentoModel::kIncierto) && Filter::equalTo("tipo", IntentoModel::kFactura);
    const auto laVenta = [&](const IntentoModel& i) {
        if (!i.solicitud) return false;
        try {
            return mismaVenta(documentoDe(i), venta);
        } catch (const std::exception&) {
            return false;
        }
    };
    // The brief finds the candidates; the documents themselves decide.
    for (IntentoModel& i : leer(h, Filter::equalTo("huella", huellaDeVenta(venta)) && incierta, nullptr))
        if (laVenta(i)) return std::move(i);
    for (IntentoModel& i : leer(h, Filter::isNull("huella") && incierta, nullptr))
        if (laVenta(i)) return std::move(i);
    return std::nullopt;
}

QCoro::Task<std::optional<IntentoModel>> AttemptJournal::abierto(int64_t id) {
    QCoro::Task<std::optional<IntentoModel>> read = onStorage([id](DbHandle& h) { return abiertoEn(h, id); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<IntentoModel>> AttemptJournal::inciertos() {
    QCoro::Task<std::vector<IntentoModel>> read = onStorage([](DbHandle& h) { return inciertosEn(h); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<IntentoModel>> AttemptJournal::abiertosDe(IdentidadDocumento identidad) {
    QCoro::Task<std::vector<IntentoModel>> read =
        onStorage([identidad](DbHandle& h) { return abiertosDeEn(h, identidad); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<IntentoModel>> AttemptJournal::notasYAnulacionesDe(VentaModel factura) {
    QCoro::Task<std::vector<IntentoModel>> read =
        onStorage([factura](DbHandle& h) { return notasYAnulacionesDeEn(h, factura); });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<IntentoModel>> AttemptJournal::porConfirmarDe(VentaModel venta) {
    QCoro::Task<std::optional<IntentoModel>> read =
        onStorage([venta](DbHandle& h) { return porConfirmarDeEn(h, venta); });
    co_return co_await std::move(read);
}

QCoro::Task<std::vector<IntentoModel>> AttemptJournal::sinCerrar() {
    QCoro::Task<std::vector<IntentoModel>> read = onStorage([](DbHandle& h) { return sinCerrarEn(h); });
    co_return co_await std::move(read);
}

QCoro::Task<std::optional<IntentoModel>> AttemptJournal::ultimaAnulacion(IdentidadDocumento identidad) {
    QCoro::Task<std::optional<IntentoModel>> read = onStorage([identidad](DbHandle& h) {
        std::optional<IntentoModel> ultima;
        const std::optional<VentaModel> documento = documentoPorIdentidad(h, identidad);
        if (!documento) return ultima;
        const Filter filtro =
            Filter::equalTo("tipo", IntentoModel::kAnulacion) && Filter::equalTo("numero", identidad.numero);
        for (IntentoModel& i : leer(h, filtro, nullptr)) {
            // The same number may be another document's (a credit note's, another store's).
            const std::optional<VentaModel> suyo = documentoPorIdentidad(h, i);
            if (!suyo || suyo->id != documento->id) continue;
            if (!ultima || std::pair(i.abiertoEn, *i.id) > std::pair(ultima->abiertoEn, *ultima->id))
                ultima = std::move(i);
        }
        return ultima;
    });
    co_return co_await std::move(read);
}

std::optional<VentaModel> AttemptJournal::documentoPorIdentidadEn(DbHandle& h,
                                                                  const IdentidadDocumento& identidad) {
    return documentoPorIdentidad(h, identidad);
}

std::vector<IntentoModel> AttemptJournal::sinCerrarEn(DbHandle& h) {
    return leer(h, Filter::notEqualTo("estado", IntentoModel::kCerrado), nullptr);
}

QStringList AttemptJournal::ilegiblesSinCerrarEn(DbHandle& h) {
    QStringList ilegibles;
    (void)leer(h, Filter::notEqualTo("estado", IntentoModel::kCerrado), &ilegibles);
    return ilegibles;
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
    const SchemaInfo& s = IntentoModel::schema();
    const size_t columnas = size_t(s.propertyCount()) + s.links().size();
    // Written by the version before the cart's brief: the entry lacks it alone, and reads without it.
    if (out.size() + 1 == columnas)
        for (int p = 0; p < s.propertyCount(); ++p)
            if (s.propertyAt(p).name == QLatin1String("huella")) out.insert(out.begin() + p, SqlNull{});
    if (out.size() != columnas) return std::nullopt;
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
        // A cancellation whose outcome is still to be confirmed keeps its request: the archive brings
        // its document back with a restore, and sending it again must send that very request.
        for (const IntentoModel& i :
             leer(h,
                  Filter::equalTo("estado", IntentoModel::kCerrado) &&
                      Filter::equalTo("tipo", IntentoModel::kAnulacion) && Filter::isNotNull("solicitud"),
                  nullptr)) {
            const std::optional<VentaModel> documento = documentoPorIdentidad(h, i);
            if (!documento || estadoDocumento(documento->estado) != EstadoDocumento::anulacionPorConfirmar)
                continue;
            QuerySpec una;
            una.filter = Filter::idEqualTo(*i.id);
            for (const StoredRow& row : h.select(IntentoModel::schema(), una))
                filas.push_back(columnasAJson(row.columns));
        }
    }
    // An earlier clearing's file not yet taken back keeps its rows: they are added, not lost.
    ledger_file::guardarPendientes(archivoDeBorrado(), QStringLiteral("El diario pendiente de un borrado"),
                                   std::move(filas));
}

void AttemptJournal::recuperarTrasBorrado(DbHandle& h) {
    const QString path = archivoDeBorrado();
    try {
        if (!h.schemaNamed(IntentoModel::schema().name())) return;
        const std::optional<ordered_json> pendientes = ledger_file::leerPendientes(
            path, QStringLiteral("El diario pendiente de un borrado"), QStringLiteral("entradas"));
        if (!pendientes) return;
        const ordered_json& filas = *pendientes;
        std::vector<std::vector<SqlValue>> presentes;
        QuerySpec spec;
        // What the file may hold: the open entries, and the closed cancellations it kept the request of.
        spec.filter = Filter::notEqualTo("estado", IntentoModel::kCerrado) ||
                      Filter::equalTo("tipo", IntentoModel::kAnulacion);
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
    if (previas.empty()) return 0;
    auto intentos = intentoModels(h);
    QHash<QString, IntentoModel> presentes;
    for (IntentoModel& i : leer(h, Filter::all(), nullptr)) presentes.insert(clave(i), std::move(i));
    // The documents the restored database holds once the carry-over ran, by kind and number: a
    // settled attempt of one of them is its history (a sale, its cancellation) and stays with it.
    // Read once, and only when a settled attempt asks: a restored file may hold millions.
    QSet<QString> guardados;
    bool leidos = false;
    const auto leerGuardados = [&] {
        if (leidos) return;
        leidos = true;
        if (!h.schemaNamed(VentaModel::schema().name())) return;
        h.forEachRow("SELECT \"numeroFactura\", \"tipoDocumento\" FROM " +
                         DbHandle::quoted(VentaModel::schema().name()) +
                         " WHERE \"numeroFactura\" IS NOT NULL",
                     {}, [&](sqlite3_stmt* st) {
                         const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                         const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                         const bool nota = t && QString::fromUtf8(t) == VentaModel::kTipoNotaCredito;
                         if (const std::optional<int64_t> numero = numeroDe(QString::fromUtf8(n)))
                             guardados.insert((nota ? u'n' : u'f') + QString::number(*numero));
                     });
    };
    const auto deUnDocumentoGuardado = [&](const IntentoModel& i) {
        const std::optional<int64_t> numero = numeroDe(i.numero);
        if (!numero) return false;
        leerGuardados();
        const QString n = QString::number(*numero);
        if (i.tipo == IntentoModel::kAnulacion)
            return guardados.contains(u'f' + n) || guardados.contains(u'n' + n);
        return guardados.contains((i.esNota() ? u'n' : u'f') + n);
    };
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
        if (previo.estado == IntentoModel::kCerrado && !deUnDocumentoGuardado(previo)) continue;
        previo.id = std::nullopt;
        intentos.put(previo);
        ++llevados;
    }
    return llevados;
}
