/*
 * Writes, lists and carries over the notices that tell a user what became of interrupted fiscal
 * sends. anotarEn turns the lines of one settled attempt into rows, and sinVer and
 * facturasGuardadasSinVer read the unseen ones back, looking up each stored document by identity
 * at read time. A restore copies notices straight from the replaced database, while a clearing
 * parks them in a JSON file that recuperarTrasBorrado later reads. Both ways compare notices by
 * the key clave builds, because row ids mean nothing outside their own database. anotarEn and
 * conservarTrasRestaurar open no transaction themselves and rely on the caller's.
 */
#include "service/fiscal/avisos_fiscales.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "helper/master_key.h"
#include "model/database_error.h"
#include "model/intento_model.h"
#include "service/fiscal/document_archive.h"
#include "service/fiscal/estado_documento.h"
#include "service/fiscal/intento_identidad.h"
#include "service/fiscal/ledger_file.h"
#include "service/storage/restore_swap.h"
#include "service/storage/storage_run.h"
#include "service/storage/stored_collections.h"
#include "utils/logger.h"

using nlohmann::ordered_json;

namespace {

// None when this database has no store table or the table is empty; callers must then do without
// an issuer.
std::optional<TiendaModel> tiendaDe(DbHandle& h) {
    if (!h.schemaNamed(TiendaModel::schema().name())) return std::nullopt;
    return tiendaModels(h).where().findFirst();
}

// A notice told apart across databases: what it says of which document, and when it was written.
QString clave(const AvisoFiscalModel& a) {
    // Every part is a stored field that must stay unchanged once written: altering texto or
    // creadoEn would make the same notice look new and be inserted twice. The row id, vistoEn and
    // ubicacion are left out, so a notice still matches after being renumbered, seen or relocated.
    return a.tipo + u'|' + a.numero + u'|' + QString::number(a.creadoEn.toMSecsSinceEpoch()) + u'|' + a.texto;
}

// Whether the notice is about a document the settling stored and this database holds now.
bool documentoAqui(DbHandle& h, const AvisoFiscalModel& a) {
    const std::optional<IdentidadDocumento> identidad = AvisosFiscales::identidadDe(a);
    return identidad && documentoGuardadoPorIdentidad(h, *identidad).has_value();
}

// An absent guardado counts as not stored. The identity is required too, since without it no
// lookup could tell whether the document is still here.
bool deDocumentoGuardado(const AvisoFiscalModel& a) {
    return a.guardado.value_or(false) && AvisosFiscales::identidadDe(a).has_value();
}

QString archivoDeDocumentos() {
    return QStringLiteral("en el archivo de documentos borrados (") + DocumentArchive::filePath() +
           QStringLiteral(")");
}

// Goes through the schema's properties, so a property added to the schema is written here and read
// by deJson without changing either function.
ordered_json comoJson(const AvisoFiscalModel& a) {
    const CollectionSchema<AvisoFiscalModel>& s = AvisoFiscalModel::schema();
    ordered_json o = ordered_json::object();
    for (int p = 0; p < s.propertyCount(); ++p) s.typedAt(p).toStored(a, o);
    return o;
}

// Throws when a value is not of its kind.
AvisoFiscalModel deJson(const ordered_json& o) {
    if (!o.is_object()) throw DatabaseError(QStringLiteral("un aviso guardado no es un objeto"));
    const CollectionSchema<AvisoFiscalModel>& s = AvisoFiscalModel::schema();
    AvisoFiscalModel a{};
    for (int p = 0; p < s.propertyCount(); ++p) s.typedAt(p).fromStored(a, o);
    return a;
}

// Parsing runs with exceptions off: malformed text gives a discarded value, which is not an
// object, so it ends in the same DatabaseError as JSON of another shape. fromStored may still
// throw on a single value.
VentaModel documentoDe(const QString& documento) {
    VentaModel v{};
    const ordered_json o = ordered_json::parse(documento.toStdString(), nullptr, false);
    if (!o.is_object()) throw DatabaseError(QStringLiteral("el documento del aviso no se puede leer"));
    const CollectionSchema<VentaModel>& s = VentaModel::schema();
    for (int p = 0; p < s.propertyCount(); ++p) s.typedAt(p).fromStored(v, o);
    return v;
}

}  // namespace

// The type is tested first: later submissions and cancellations return before guardado is looked
// at. porVerificar counts only for a stored document. For example, a credit note with guardado and
// porVerificar both true gets "Ya acredita su factura" followed by the CUFE sentence, while with
// guardado false it is told to send again, whatever porVerificar says.
QString AvisosFiscales::queHacer(const QString& tipo, bool guardado, bool porVerificar) {
    const QString pantalla = QStringLiteral("«") + kPantallaPorAsentar + QStringLiteral("» (Gestión)");
    if (tipo == IntentoModel::kPosterior)
        return QStringLiteral("No hace falta hacer nada: se enviará con la próxima conexión.");
    if (tipo == IntentoModel::kAnulacion)
        return QStringLiteral("Envíela de nuevo desde ") + pantalla +
               QStringLiteral(" para conocer el resultado.");
    const bool nota = tipo == IntentoModel::kNotaCredito;
    if (!guardado)
        return QStringLiteral("Envíela de nuevo desde ") + pantalla +
               (nota ? QStringLiteral(" para saber si quedó autorizada; no emita otra nota por esas líneas "
                                      "hasta entonces.")
                     : QStringLiteral(" para saber si quedó autorizada; no cobre ese carrito de nuevo hasta "
                                      "entonces."));
    QString texto = nota ? QStringLiteral("Ya acredita su factura: no emita la nota de nuevo.")
                         : QStringLiteral("La venta ya está cobrada: no cobre ese carrito de nuevo.");
    if (porVerificar)
        texto += QStringLiteral(" Su CUFE no se conoce: verifíquelo con el proveedor (") + pantalla +
                 QStringLiteral(").");
    return texto;
}

// Call it after the attempt has been closed and its document stored in the same transaction: both
// are read back here, and an attempt still open at this point is recorded as not stored. With no
// lines, no notice table or no such attempt, it writes nothing.
void AvisosFiscales::anotarEn(DbHandle& h, int64_t intento, const QStringList& lineas) {
    if (lineas.isEmpty() || !h.schemaNamed(AvisoFiscalModel::schema().name())) return;
    const std::optional<IntentoModel> i = intentoModels(h).get(intento);
    if (!i) return;
    bool guardado = false;
    bool porVerificar = false;
    // Who the document is: as stored now when the settling stored it (its CUFE known), else as the
    // attempt recorded it.
    IdentidadDocumento identidad = identidadDeIntento(*i);
    // A cancellation is left out because its ventaId would point to the document being cancelled,
    // not to one this settling stored. An attempt that is closed but has no ventaId, or whose row
    // is gone, also stays at guardado false.
    if (i->estado == IntentoModel::kCerrado && i->ventaId && i->tipo != IntentoModel::kAnulacion) {
        if (const std::optional<VentaModel> v = ventaModels(h).get(*i->ventaId)) {
            guardado = true;
            porVerificar = estadoDocumento(v->estado) == EstadoDocumento::porVerificar;
            // Without a store row the issuer cannot be built from the document, so the identity
            // recorded on the attempt stands.
            if (const std::optional<TiendaModel> tienda = tiendaDe(h))
                identidad = IdentidadDocumento::de(*v, *tienda);
        }
    }
    const QString consejo = queHacer(i->tipo, guardado, porVerificar);
    auto avisos = avisoFiscalModels(h);
    for (const QString& linea : lineas) {
        AvisoFiscalModel aviso;
        aviso.tipo = i->tipo;
        aviso.numero = i->numero;
        aviso.texto = linea + u' ' + consejo;
        aviso.intentoId = intento;
        // The three issuer fields are set together or left null together, and identidadDe rebuilds
        // the issuer from them.
        aviso.ruc = identidad.emisor ? std::optional(identidad.emisor->ruc) : std::nullopt;
        aviso.sucursal = identidad.emisor ? std::optional(identidad.emisor->sucursalTexto()) : std::nullopt;
        aviso.punto = identidad.emisor ? std::optional(identidad.emisor->puntoTexto()) : std::nullopt;
        aviso.tipoDocumento = identidad.tipoDocumento;
        aviso.cufe = identidad.cufe;
        aviso.guardado = guardado;
        // The document is copied onto the notice so that facturasGuardadasSinVer can show the sale
        // without the journal entry, whose id is dropped when the notice moves to another
        // database.
        if (i->tipo == IntentoModel::kFactura || i->esNota()) aviso.documento = i->documento;
        aviso.creadoEn = QDateTime::currentDateTime();
        avisos.put(aviso);
    }
}

// Type and number are the minimum for an identity. Issuer fields that were never recorded are
// passed on as empty strings.
std::optional<IdentidadDocumento> AvisosFiscales::identidadDe(const AvisoFiscalModel& a) {
    if (!a.tipoDocumento || a.numero.trimmed().isEmpty()) return std::nullopt;
    std::optional<QString> cufe = a.cufe;
    // "NA" is what a document stored without its CUFE carries. It becomes none here, so that it is
    // not compared as if it were a real CUFE shared by several documents.
    if (cufe && (cufe->trimmed().isEmpty() || *cufe == QLatin1String("NA"))) cufe = std::nullopt;
    return IdentidadDocumento{EmisorDocumento::de(a.ruc.value_or(QString()), a.sucursal.value_or(QString()),
                                                  a.punto.value_or(QString())),
                              *a.tipoDocumento, a.numero, std::move(cufe)};
}

QCoro::Task<std::vector<AvisoFiscalModel>> AvisosFiscales::sinVer() {
    QCoro::Task<std::vector<AvisoFiscalModel>> read = onStorage([](DbHandle& h) {
        std::vector<AvisoFiscalModel> sinVer;
        if (!h.schemaNamed(AvisoFiscalModel::schema().name())) return sinVer;
        // The added sentence goes only on the copy returned, never back to the table, so texto
        // keeps its stored value and clave still matches. ubicacion is used only while the
        // document is absent, so an old value does no harm once the document is back.
        for (AvisoFiscalModel& a : avisoFiscalModels(h).where(Filter::isNull("vistoEn")).findAll()) {
            // Said where it went, so the cashier knows the sale is charged although it is not listed.
            if (deDocumentoGuardado(a) && !documentoAqui(h, a))
                a.texto += u' ' + a.ubicacion.value_or(QStringLiteral("Ya no está en esta base de datos."));
            sinVer.push_back(std::move(a));
        }
        // Ids follow the order of insertion in this database, so a notice carried over by a
        // restore or a clearing sorts by when it arrived here, not by creadoEn.
        std::sort(sinVer.begin(), sinVer.end(), [](const auto& a, const auto& b) { return *a.id < *b.id; });
        return sinVer;
    });
    co_return co_await std::move(read);
}

QCoro::Task<bool> AvisosFiscales::marcarVisto(int64_t id, QString usuario) {
    const QDateTime ahora = QDateTime::currentDateTime();
    QCoro::Task<bool> written = onStorage([id, usuario, ahora](DbHandle& h) {
        bool marcado = false;
        h.writeTxnSync([&] {
            auto avisos = avisoFiscalModels(h);
            std::optional<AvisoFiscalModel> a = avisos.get(id);
            // Leaving the body here commits nothing and marcado stays false, which is the caller's
            // sign that the id is unknown. A notice already seen is not refused: it takes the new
            // time and user.
            if (!a) return;
            a->vistoEn = ahora;
            a->vistoPor = usuario;
            avisos.put(*a);
            marcado = true;
        });
        return marcado;
    });
    co_return co_await std::move(written);
}

QCoro::Task<std::vector<AvisosFiscales::FacturaGuardada>> AvisosFiscales::facturasGuardadasSinVer() {
    QCoro::Task<std::vector<FacturaGuardada>> read = onStorage([](DbHandle& h) {
        std::vector<FacturaGuardada> out;
        if (!h.schemaNamed(AvisoFiscalModel::schema().name())) return out;
        const Filter filtro = Filter::isNull("vistoEn") && Filter::equalTo("tipo", IntentoModel::kFactura) &&
                              Filter::equalTo("guardado", true);
        for (AvisoFiscalModel& a : avisoFiscalModels(h).where(filtro).findAll()) {
            const std::optional<IdentidadDocumento> identidad = identidadDe(a);
            // Both are needed: the identity finds the invoice as it is now, and the copied
            // document gives it as it was stored.
            if (!identidad || !a.documento) continue;
            VentaModel comoSeGuardo;
            try {
                comoSeGuardo = documentoDe(*a.documento);
            } catch (const std::exception& e) {
                appLog().warning(
                    QStringLiteral("El aviso de la factura %1 no guarda su venta legible").arg(a.numero),
                    errorText(e));
                // One unreadable sale drops only its own entry; the rest of the list is still
                // returned.
                continue;
            }
            // Comes before the push_back that moves the notice away. An empty result is kept in
            // the entry and means this database does not hold the invoice.
            std::optional<VentaModel> ahora = documentoGuardadoPorIdentidad(h, *identidad);
            out.push_back(FacturaGuardada{std::move(a), std::move(comoSeGuardo), std::move(ahora)});
        }
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return *a.aviso.id < *b.aviso.id; });
        return out;
    });
    co_return co_await std::move(read);
}

// Run it once the restored database already has the documents it takes from the replaced one: the
// location written below depends on whether each document is found at that moment.
int AvisosFiscales::conservarTrasRestaurar(DbHandle& h, const QString& previousFile) {
    if (!h.schemaNamed(AvisoFiscalModel::schema().name()) || !QFileInfo::exists(previousFile)) return 0;
    std::vector<StoredRow> previas;
    try {
        // The condition "1" selects every row, seen ones included, because a notice seen only in
        // the replaced database must mark its restored twin as seen.
        previas = restore_swap::readRows(previousFile, AvisoFiscalModel::schema(), QStringLiteral("1"));
    } catch (const DatabaseError&) {
        // A database of a version without notices has none to carry.
        return 0;
    }
    auto avisos = avisoFiscalModels(h);
    QHash<QString, AvisoFiscalModel> presentes;
    for (AvisoFiscalModel& a : avisos.findAll()) presentes.insert(clave(a), std::move(a));
    int llevados = 0;
    for (const StoredRow& row : previas) {
        AvisoFiscalModel previo;
        try {
            previo = AvisoFiscalModel::schema().decode(row.id, row.columns);
        } catch (const std::exception& e) {
            appLog().warning(QStringLiteral("Un aviso de envíos interrumpidos no se pudo leer al restaurar"),
                             errorText(e));
            continue;
        }
        const auto presente = presentes.find(clave(previo));
        if (presente != presentes.end()) {
            // Seen in either copy, it stays seen.
            if (previo.vistoEn && !presente->vistoEn) {
                presente->vistoEn = previo.vistoEn;
                presente->vistoPor = previo.vistoPor;
                avisos.put(*presente);
            }
            // A notice held by both is not counted in llevados, even when its seen mark was just
            // copied.
            continue;
        }
        // A notice the user has seen is the replaced database's history.
        if (previo.vistoEn) continue;
        // With no id, put adds a new row. Keeping the old one, say 7, could overwrite an unrelated
        // notice that has id 7 in the restored database.
        previo.id = std::nullopt;
        previo.intentoId = std::nullopt;  // an entry of the replaced database's journal
        if (deDocumentoGuardado(previo) && !documentoAqui(h, previo))
            previo.ubicacion = QStringLiteral(
                                   "La copia restaurada no la tiene, ni la tomó de la base reemplazada "
                                   "(es de otra tienda, sucursal o punto): se conserva ") +
                               archivoDeDocumentos() + u'.';
        avisos.put(previo);
        ++llevados;
    }
    return llevados;
}

QString AvisosFiscales::archivoDeBorrado() {
    return QFileInfo(MasterKey::keyFilePath()).absolutePath() + QStringLiteral("/avisos_pendientes.json");
}

// Reads the database and writes only the file. It must run while the documents are still stored,
// since the check below decides which notices say their document was removed by this clearing.
void AvisosFiscales::guardarParaBorrado(DbHandle& h) {
    ordered_json filas = ordered_json::array();
    if (h.schemaNamed(AvisoFiscalModel::schema().name())) {
        const QString cuando = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
        for (AvisoFiscalModel& a : avisoFiscalModels(h).where(Filter::isNull("vistoEn")).findAll()) {
            // A notice whose document was already missing keeps the ubicacion it had, so an
            // earlier explanation is not replaced by this clearing's.
            if (deDocumentoGuardado(a) && documentoAqui(h, a))
                a.ubicacion = QStringLiteral("Se quitó de esta base de datos al borrar los datos (") +
                              cuando + QStringLiteral("): se conserva ") + archivoDeDocumentos() +
                              QStringLiteral(" y vuelve al restaurar una copia de seguridad de esta tienda.");
            a.intentoId = std::nullopt;  // the journal's entries get new ids when taken back
            filas.push_back(comoJson(a));
        }
    }
    // An earlier clearing's file not yet taken back keeps its rows: they are added, not lost.
    ledger_file::guardarPendientes(archivoDeBorrado(), QStringLiteral("Los avisos pendientes de un borrado"),
                                   std::move(filas));
}

// May be repeated at every opening: rows already taken back are recognised by clave and skipped.
// If the notice table is missing, it returns and leaves the file for a later opening.
void AvisosFiscales::recuperarTrasBorrado(DbHandle& h) {
    const QString path = archivoDeBorrado();
    try {
        if (!h.schemaNamed(AvisoFiscalModel::schema().name())) return;
        const std::optional<ordered_json> pendientes = ledger_file::leerPendientes(
            path, QStringLiteral("Los avisos pendientes de un borrado"), QStringLiteral("avisos"));
        if (!pendientes) return;
        const ordered_json& filas = *pendientes;
        std::vector<AvisoFiscalModel> devueltos;
        // All rows are decoded before the transaction starts, so one bad row throws with nothing
        // written and the whole file is kept.
        for (const ordered_json& f : filas) devueltos.push_back(deJson(f));
        h.writeTxnSync([&] {
            auto avisos = avisoFiscalModels(h);
            QSet<QString> presentes;
            // Seen notices are included, so one taken back earlier and marked seen since then does
            // not return as unseen.
            for (const AvisoFiscalModel& a : avisos.findAll()) presentes.insert(clave(a));
            for (AvisoFiscalModel& a : devueltos) {
                if (presentes.contains(clave(a))) continue;
                // Adding the key also catches a notice that appears twice in the file, which can
                // hold the rows of more than one clearing.
                presentes.insert(clave(a));
                a.id = std::nullopt;
                avisos.put(a);
            }
        });
        // Only after the commit: a kill between the two leaves rows in both places, which the next
        // opening resolves by key, whereas removing the file first could lose them.
        restore_swap::removeIfExists(path);
    } catch (const std::exception& e) {
        // The error stops here, so a file that cannot be taken back does not keep the database
        // from opening.
        appLog().severe(
            QStringLiteral("Los avisos pendientes de un borrado ") + path +
                QStringLiteral(" no se pudieron devolver a la base de datos; se conservan para el "
                               "próximo inicio"),
            errorText(e));
    }
}
