#include "service/fiscal/document_archive.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "helper/master_key.h"
#include "model/database_error.h"
#include "model/tienda_model.h"
#include "model/venta_model.h"
#include "service/fiscal/document_carry.h"
#include "service/fiscal/emisor_documento.h"
#include "service/fiscal/ledger_file.h"
#include "service/fiscal/numeros_mas_altos.h"
#include "service/fiscal/store_sequence.h"
#include "service/storage/db_handle.h"
#include "service/storage/restore_swap.h"
#include "utils/logger.h"

namespace {

const QString kNombre = QStringLiteral("documentos_archivados");
// The copy being brought up to date during a clearing, renamed over the archive once whole.
const QString kNombreNuevo = QStringLiteral("documentos_archivados.nuevo");
// A copy of an archive that cannot be written, read by a restore.
const QString kNombreLectura = QStringLiteral("documentos_archivados.lectura");
// The archive's own tables, beside the documents: whose it is, and what was deleted by hand.
const char* const kTablaMarca = "archivo_instalacion";
const char* const kTablaBorrados = "documentos_borrados";
// The highest number archived per point of issue ("*": archived before points were kept).
const char* const kTablaSeries = "series_archivadas";
// The issuers this installation archived documents of (its store as enrolled at each clearing, and
// the issuers the CUFEs of what it archived name), each with its mark made from the master key.
const char* const kTablaEmisores = "emisores_archivados";
const char* const kLaterales[] = {"-wal", "-shm", "-journal"};

QString carpeta() {
    return QFileInfo(MasterKey::keyFilePath()).absolutePath();
}

QString rutaDe(const QString& nombre) {
    return carpeta() + u'/' + nombre + DbHandle::fileExtension();
}

const std::vector<const SchemaInfo*>& colecciones() {
    static const std::vector<const SchemaInfo*> archivadas{&VentaModel::schema()};
    return archivadas;
}

std::mutex& avisosMutex() {
    static std::mutex m;
    return m;
}

QStringList& avisos() {
    static QStringList pendientes;
    return pendientes;
}

void avisar(const QString& texto) {
    appLog().severe(QStringLiteral("Archivo de documentos emitidos"), texto);
    const std::lock_guard lock(avisosMutex());
    avisos() << texto;
}

// The file and its side files are the ledger's own: regular files of this user, no links.
void exigirPropios(const QString& path) {
    ledger_file::exigirPropio(path, QStringLiteral("El archivo de documentos emitidos"));
    for (const char* suffix : kLaterales)
        ledger_file::exigirPropio(path + QLatin1String(suffix),
                                  QStringLiteral("Un archivo lateral del archivo de documentos emitidos"));
}

void quitarConLaterales(const QString& path) {
    exigirPropios(path);
    restore_swap::removeIfExists(path);
    for (const char* suffix : kLaterales) restore_swap::removeIfExists(path + QLatin1String(suffix));
}

QString comoReparar() {
    return QStringLiteral(
        " Para repararlo, cierre la aplicación y ponga en su lugar una copia sana del archivo; no lo "
        "borre: guarda documentos emitidos que una restauración posterior recupera.");
}

using ClaveEmisor = std::tuple<QString, int64_t, int64_t>;

ClaveEmisor claveDe(const EmisorDocumento& e) {
    return {e.ruc, e.sucursal, e.punto};
}

// An issuer as the archive lists it: made from the master key, so that no other installation can list
// one in its archive and have it taken here.
QString marcaDeEmisor(const ClaveEmisor& e) {
    const QByteArray texto = QStringLiteral("emisor|%1|%2|%3")
                                 .arg(std::get<0>(e))
                                 .arg(std::get<1>(e))
                                 .arg(std::get<2>(e))
                                 .toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(texto, MasterKey::instance().key(), QCryptographicHash::Sha256)
            .toHex());
}

QString textoDeEmisor(const ClaveEmisor& e) {
    return QStringLiteral("RUC %1, sucursal %2, punto %3")
        .arg(std::get<0>(e))
        .arg(std::get<1>(e), 4, 10, QLatin1Char('0'))
        .arg(std::get<2>(e), 3, 10, QLatin1Char('0'));
}

// What an archive found beside the master key is, read without writing to it.
struct Examen {
    bool sano = false;
    QString motivo;           // why it is not, for the user
    int64_t documentos = -1;  // how many documents it holds, when that can be read
};

// Why the file's first bytes are not an SQLite database's, read through the ledger's own file; nothing
// when they are.
std::optional<QString> motivoDeCabecera(const QString& path) {
    QFile f;
    const int fd =
        ledger_file::abrirPropio(path, O_RDONLY, QStringLiteral("El archivo de documentos emitidos"));
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("no se puede leer: ") + f.errorString();
    }
    if (f.read(16) != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("no es una base de datos SQLite");
    return std::nullopt;
}

// The statement's rows handed to `fila`; false when it cannot be read to the end.
bool cadaFila(sqlite3* db, const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& fila) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return false;
    int step;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) fila(st);
    sqlite3_finalize(st);
    return step == SQLITE_DONE;
}

QString textoDe(sqlite3_stmt* st, int c) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return t ? QString::fromUtf8(t) : QString();
}

// How many rows the statement yields, the first column of the first one in `primera`; -1 when it
// cannot be read.
int contarFilas(sqlite3* db, const QByteArray& sql, QString& primera) {
    int filas = 0;
    const bool leido = cadaFila(db, sql, [&](sqlite3_stmt* st) {
        if (filas++ == 0) primera = textoDe(st, 0);
    });
    return leido ? filas : -1;
}

QByteArray tablaDeDocumentos() {
    return "\"" + VentaModel::schema().name().toUtf8() + "\"";
}

// One check of an opened archive: why it is not sound, or nothing when it passes it.
using Comprobacion = std::optional<QString> (*)(sqlite3* db, Examen& ex);

std::optional<QString> sinDanos(sqlite3* db, Examen&) {
    QString resultado;
    if (contarFilas(db, "PRAGMA quick_check", resultado) < 0 || resultado != QLatin1String("ok"))
        return QStringLiteral("está dañado");
    return std::nullopt;
}

std::optional<QString> conDocumentos(sqlite3* db, Examen& ex) {
    QString cuenta;
    if (contarFilas(db, "SELECT count(*) FROM " + tablaDeDocumentos(), cuenta) < 0)
        return QStringLiteral("no tiene la tabla de documentos");
    ex.documentos = cuenta.toLongLong();
    return std::nullopt;
}

// An archive of an earlier version carries no mark: it is this installation's, and the next clearing
// marks it.
std::optional<QString> deEstaInstalacion(sqlite3* db, Examen&) {
    QString marca;
    const int marcas = contarFilas(db, QByteArray("SELECT clave FROM ") + kTablaMarca, marca);
    if (marcas > 0 && marca != DocumentArchive::marcaDeInstalacion())
        return QStringLiteral("es de otra instalación");
    return std::nullopt;
}

// Why some document's CUFE names an issuer the archive does not list; nothing when none does.
std::optional<QString> deEmisoresNoListados(sqlite3* db, const std::set<ClaveEmisor>& emisores) {
    std::set<ClaveEmisor> otros;
    if (!cadaFila(db, "SELECT cufe FROM " + tablaDeDocumentos(), [&](sqlite3_stmt* st) {
            const QString cufe = textoDe(st, 0);
            if (const std::optional<EmisorDocumento> e = emisorDeCufe(cufe.toStdString()))
                if (!emisores.count(claveDe(*e))) otros.insert(claveDe(*e));
        }))
        return QStringLiteral("no tiene la tabla de documentos");
    if (otros.empty()) return std::nullopt;
    QStringList nombres;
    for (const ClaveEmisor& e : otros) nombres << textoDeEmisor(e);
    return QStringLiteral("guarda documentos de un emisor que esta instalación no tuvo (%1)")
        .arg(nombres.join(QStringLiteral("; ")));
}

// Every issuer it lists must carry this installation's mark, and every document whose CUFE names an
// issuer must be of one it lists. An archive of an earlier version lists none: its documents are
// listed at the next clearing.
std::optional<QString> deEmisoresPropios(sqlite3* db, Examen&) {
    std::set<ClaveEmisor> emisores;
    bool ajeno = false;
    const bool listados = cadaFila(
        db, QByteArray("SELECT ruc, sucursal, punto, marca FROM ") + kTablaEmisores, [&](sqlite3_stmt* st) {
            const ClaveEmisor e{textoDe(st, 0), sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2)};
            if (textoDe(st, 3) != marcaDeEmisor(e)) ajeno = true;
            emisores.insert(e);
        });
    if (ajeno) return QStringLiteral("es de otra instalación (lista emisores que esta instalación no anotó)");
    if (!listados) return std::nullopt;
    return deEmisoresNoListados(db, emisores);
}

// In this order, the first that fails telling why: the count of documents is read only of a sound file.
constexpr Comprobacion kComprobaciones[] = {sinDanos, conDocumentos, deEstaInstalacion, deEmisoresPropios};

Examen examinar(const QString& path) {
    Examen ex;
    if (QFileInfo(path).size() == 0) {
        ex.motivo = QStringLiteral("está vacío");
        ex.documentos = 0;
        return ex;
    }
    if (std::optional<QString> motivo = motivoDeCabecera(path)) {
        ex.motivo = std::move(*motivo);
        return ex;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    const struct Cierre {
        sqlite3* db;
        ~Cierre() { sqlite3_close(db); }
    } cierre{db};
    if (rc != SQLITE_OK) {
        ex.motivo = QStringLiteral("no se puede abrir: ") + QString::fromUtf8(sqlite3_errmsg(db));
        return ex;
    }
    for (const Comprobacion comprobar : kComprobaciones)
        if (std::optional<QString> motivo = comprobar(db, ex)) {
            ex.motivo = std::move(*motivo);
            return ex;
        }
    ex.sano = true;
    return ex;
}

// An archive that is not this installation's sound archive is moved aside, never overwritten nor
// deleted, and the user is told where it went and what it holds. Yields whether one was moved.
bool apartarSiNoSirve(const QString& path) {
    if (!QFileInfo::exists(path)) return false;
    const Examen ex = examinar(path);
    if (ex.sano) return false;
    const QString destino = ledger_file::apartar(path, QStringLiteral("apartado"), true);
    const QString contenido = ex.documentos > 0    ? QStringLiteral("guarda %1 documentos").arg(ex.documentos)
                              : ex.documentos == 0 ? QStringLiteral("no guarda documentos")
                                                   : QStringLiteral("no se pudo saber qué guarda");
    avisar(QStringLiteral("El archivo de documentos emitidos ") + path + QStringLiteral(" ") + ex.motivo +
           QStringLiteral(" y ") + contenido + QStringLiteral("; se apartó, sin cambios, como ") + destino +
           QStringLiteral(". Sus documentos no vuelven con una restauración. Si era de esta instalación, "
                          "cierre la aplicación y póngalo de nuevo en su lugar sano; si no, consérvelo "
                          "donde está."));
    return true;
}

std::shared_ptr<DbHandle> abrir(const QString& nombre) {
    const QString path = rutaDe(nombre);
    exigirPropios(path);
    return DbHandle::open(carpeta(), nombre, colecciones(), {}, DbHandle::Links::refuse);
}

void cerrar(const std::shared_ptr<DbHandle>& h) {
    if (h) h->close(false);
}

bool hayTabla(DbHandle& a, const char* tabla) {
    bool hay = false;
    a.forEachRow(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                 {stored::textValue(QString::fromLatin1(tabla))}, [&](sqlite3_stmt*) { hay = true; });
    return hay;
}

void crearTablasPropias(DbHandle& a) {
    if (!hayTabla(a, kTablaSeries)) {
        a.execInWriteTxn(QStringLiteral("CREATE TABLE ") + kTablaSeries +
                         QStringLiteral("(serie TEXT NOT NULL, numero INTEGER NOT NULL)"));
        if (const int64_t previo = numeroMasAltoDeDocumentos(a); previo > 0)
            a.execInWriteTxn(QStringLiteral("INSERT INTO ") + kTablaSeries +
                                 QStringLiteral("(serie, numero) VALUES ('*', ?)"),
                             {SqlValue(previo)});
    }
    a.execInWriteTxn(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kTablaMarca +
                     QStringLiteral("(clave TEXT NOT NULL)"));
    a.execInWriteTxn(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kTablaEmisores +
                     QStringLiteral("(ruc TEXT NOT NULL, sucursal INTEGER NOT NULL, punto INTEGER NOT NULL, "
                                    "marca TEXT NOT NULL)"));
    a.execInWriteTxn(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kTablaBorrados +
                     QStringLiteral("(numero TEXT NOT NULL, nota INTEGER NOT NULL, cufe TEXT NOT NULL)"));
}

void marcar(DbHandle& a) {
    crearTablasPropias(a);
    a.execInWriteTxn(QStringLiteral("DELETE FROM ") + kTablaMarca);
    a.execInWriteTxn(QStringLiteral("INSERT INTO ") + kTablaMarca + QStringLiteral("(clave) VALUES (?)"),
                     {stored::textValue(DocumentArchive::marcaDeInstalacion())});
}

// The issuers of what the archive holds (the CUFEs name them; it took only this installation's
// documents) and `propio`, the store it archives for, listed with their marks.
void anotarEmisores(DbHandle& a, const std::optional<EmisorDocumento>& propio) {
    std::set<ClaveEmisor> listados, nuevos;
    a.forEachRow(
        QStringLiteral("SELECT ruc, sucursal, punto FROM ") + kTablaEmisores, {}, [&](sqlite3_stmt* s) {
            listados.insert({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
                             sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2)});
        });
    if (propio) nuevos.insert(claveDe(*propio));
    a.forEachRow(QStringLiteral("SELECT cufe FROM ") + DbHandle::quoted(VentaModel::schema().name()), {},
                 [&](sqlite3_stmt* s) {
                     const auto* c = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                     if (const std::optional<EmisorDocumento> e = emisorDeCufe(c ? c : ""))
                         nuevos.insert(claveDe(*e));
                 });
    for (const ClaveEmisor& e : nuevos)
        if (!listados.count(e))
            a.execInWriteTxn(QStringLiteral("INSERT INTO ") + kTablaEmisores +
                                 QStringLiteral("(ruc, sucursal, punto, marca) VALUES (?, ?, ?, ?)"),
                             {stored::textValue(std::get<0>(e)), SqlValue(std::get<1>(e)),
                              SqlValue(std::get<2>(e)), stored::textValue(marcaDeEmisor(e))});
}

// What a commit leaves in the file reaches the disk, and so does the rename in the folder.
void sincronizar(const QString& path) {
#ifndef _WIN32
    // The folder is opened as it is; the copy only as the regular file it should be.
    const int fd =
        QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()
            ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : ledger_file::abrirPropio(path, O_RDONLY, QStringLiteral("El archivo de documentos emitidos"));
    if (fd < 0) throw DatabaseError(QStringLiteral("no se pudo abrir ") + path);
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw DatabaseError(QStringLiteral("no se pudo escribir en el disco ") + path);
#else
    (void)path;
#endif
}

// The archive brought up to date by `cambiar` on a copy renamed over it once whole; the copy starts
// from the sound archive, or empty. Yields what `cambiar` yields; nothing is renamed when it is 0.
int reescribir(const std::function<int(DbHandle&)>& cambiar,
               const std::optional<EmisorDocumento>& propio = {}) {
    const QString destino = DocumentArchive::filePath();
    const QString nuevo = rutaDe(kNombreNuevo);
    std::shared_ptr<DbHandle> archivo;
    try {
        QDir().mkpath(carpeta());
        exigirPropios(destino);
        quitarConLaterales(nuevo);
        apartarSiNoSirve(destino);
        if (QFileInfo::exists(destino)) {
            // Opened first, so a log a kill left beside it is folded in, and the copy is whole.
            std::shared_ptr<DbHandle> anterior = abrir(kNombre);
            try {
                anterior->copyToFile(nuevo, DbHandle::Links::refuse);
            } catch (...) {
                cerrar(anterior);
                throw;
            }
            cerrar(anterior);
        }
        archivo = abrir(kNombreNuevo);
        int cambios = 0;
        archivo->writeTxnSync([&] {
            marcar(*archivo);
            cambios = cambiar(*archivo);
            anotarEmisores(*archivo, propio);
        });
        cerrar(archivo);
        archivo.reset();
        if (cambios == 0) {
            quitarConLaterales(nuevo);
            return 0;
        }
        // A log left beside the copy would hold part of it, and none may lie beside the archive when
        // the copy takes its name: it would be read as the new file's.
        if (QFileInfo(nuevo + "-wal").size() > 0)
            throw DatabaseError(QStringLiteral("la copia nueva no se pudo cerrar limpiamente"));
        for (const char* suffix : kLaterales) {
            restore_swap::removeIfExists(nuevo + suffix);
            restore_swap::removeIfExists(destino + suffix);
        }
        sincronizar(nuevo);
        restore_swap::renameOver(nuevo, destino);
        sincronizar(carpeta());
        return cambios;
    } catch (...) {
        try {
            cerrar(archivo);
            if (!ledger_file::rechazo(nuevo)) quitarConLaterales(nuevo);
        } catch (...) {
            // The copy is removed at the next start.
        }
        throw;
    }
}

bool esNumerado(const VentaModel& v) {
    return v.numeroFactura && !v.numeroFactura->trimmed().isEmpty();
}

}  // namespace

QString DocumentArchive::filePath() {
    return rutaDe(kNombre);
}

QString DocumentArchive::marcaDeInstalacion() {
    return QString::fromLatin1(QMessageAuthenticationCode::hash("documentos_archivados",
                                                                MasterKey::instance().key(),
                                                                QCryptographicHash::Sha256)
                                   .toHex());
}

int DocumentArchive::archivarAntesDeBorrar(DbHandle& h) {
    // Writes still queued are documents too.
    h.flushPendingWrites();
    if (!tieneDocumentosNumerados(h)) return 0;
    const QString destino = filePath();
    try {
        std::optional<QString> serie;
        try {
            if (const std::optional<QString> vigente = secuencialVigente(h))
                serie = Secuencial::parse(*vigente).serie();
        } catch (const std::exception&) {
            // Not a sequence: its documents count for every point.
        }
        const int64_t alto = numeroMasAltoDeDocumentos(h);
        const std::optional<EmisorDocumento> propio = emisorDeBase(h);
        const int cambios = reescribir(
            [&](DbHandle& archivo) {
                const int llevados = conservarDocumentosDe(archivo, h);
                if (llevados > 0 && alto > 0)
                    archivo.execInWriteTxn(
                        QStringLiteral("INSERT INTO ") + kTablaSeries +
                            QStringLiteral("(serie, numero) VALUES (?, ?)"),
                        {stored::textValue(serie.value_or(QStringLiteral("*"))), SqlValue(alto)});
                return llevados;
            },
            propio);
        if (cambios > 0)
            appLog().info(QStringLiteral("El borrado archivó %1 documentos emitidos en ").arg(cambios) +
                          destino);
        return cambios;
    } catch (const std::exception& e) {
        throw DatabaseError(QStringLiteral("No se pudo guardar el archivo de los documentos emitidos ") +
                            destino + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                            QStringLiteral("). No se borró nada: antes de borrar se guardan las facturas "
                                           "y notas de crédito emitidas, para que una restauración "
                                           "posterior las recupere.") +
                            comoReparar());
    }
}

std::shared_ptr<DbHandle> DocumentArchive::abrirParaLeer() {
    const QString path = filePath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return nullptr;
    try {
        exigirPropios(path);
        if (apartarSiNoSirve(path)) return nullptr;
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0) {
            // An archive that cannot be written is read from a copy: a restore is not stopped by it.
            const QString copia = rutaDe(kNombreLectura);
            quitarConLaterales(copia);
            if (!QFile::copy(path, copia))
                throw DatabaseError(QStringLiteral("no se pudo copiar para leerlo"));
            QFile::setPermissions(copia, QFile::ReadOwner | QFile::WriteOwner);
            return abrir(kNombreLectura);
        }
        return abrir(kNombre);
    } catch (const std::exception& e) {
        throw DatabaseError(QStringLiteral("No se pudo leer el archivo de los documentos emitidos ") + path +
                            QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                            QStringLiteral("). No se restauró nada: la restauración recupera los "
                                           "documentos que un borrado archivó.") +
                            comoReparar());
    }
}

void DocumentArchive::anotarBorrado(const VentaModel& documento) {
    if (!esNumerado(documento)) return;
    const QString numero = *documento.numeroFactura;
    const bool nota = documento.esNotaCredito();
    const QString cufe = documento.cufe;
    try {
        reescribir([&](DbHandle& a) {
            a.execInWriteTxn(
                QStringLiteral("INSERT INTO ") + kTablaBorrados +
                    QStringLiteral("(numero, nota, cufe) VALUES (?, ?, ?)"),
                {stored::textValue(numero), SqlValue(int64_t(nota ? 1 : 0)), stored::textValue(cufe)});
            auto ventas = a.collection<VentaModel>();
            for (const VentaModel& v : ventas.where(Filter::equalTo("numeroFactura", numero)).findAll())
                if (v.esNotaCredito() == nota && v.cufe == cufe && v.id) ventas.remove(*v.id);
            return 1;
        });
    } catch (const std::exception& e) {
        throw DatabaseError(QStringLiteral("No se borró el documento %1: no se pudo anotar su borrado en el "
                                           "archivo de los documentos emitidos %2 (%3), y una restauración "
                                           "lo traería de vuelta.")
                                .arg(numero, filePath(), QString::fromUtf8(e.what())) +
                            comoReparar());
    }
}

int DocumentArchive::aplicarBorrados(DbHandle& h, DbHandle& archivo) {
    struct Borrado {
        QString numero;
        bool nota;
        QString cufe;
    };
    std::vector<Borrado> borrados;
    bool hayTabla = false;
    archivo.forEachRow(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                       {stored::textValue(QString::fromLatin1(kTablaBorrados))},
                       [&](sqlite3_stmt*) { hayTabla = true; });
    if (!hayTabla) return 0;
    archivo.forEachRow(
        QStringLiteral("SELECT numero, nota, cufe FROM ") + kTablaBorrados, {}, [&](sqlite3_stmt* s) {
            const auto texto = [s](int c) {
                return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
            };
            borrados.push_back({texto(0), sqlite3_column_int64(s, 1) != 0, texto(2)});
        });
    int quitados = 0;
    auto ventas = h.collection<VentaModel>();
    for (const Borrado& b : borrados)
        for (const VentaModel& v : ventas.where(Filter::equalTo("numeroFactura", b.numero)).findAll())
            if (v.esNotaCredito() == b.nota && v.cufe == b.cufe && v.id) {
                ventas.remove(*v.id);
                ++quitados;
            }
    if (quitados > 0)
        appLog().info(
            QStringLiteral("La restauración dejó fuera %1 documentos borrados a mano").arg(quitados));
    return quitados;
}

int64_t DocumentArchive::numeroMasAlto(const Secuencial& serie) {
    const std::shared_ptr<DbHandle> archivo = abrirParaLeer();
    if (!archivo) return 0;
    int64_t alto = 0;
    try {
        if (!hayTabla(*archivo, kTablaSeries))
            alto = numeroMasAltoDeDocumentos(*archivo);
        else
            archivo->forEachRow(QStringLiteral("SELECT max(numero) FROM ") + kTablaSeries +
                                    QStringLiteral(" WHERE serie = ? OR serie = '*'"),
                                {stored::textValue(serie.serie())},
                                [&](sqlite3_stmt* s) { alto = sqlite3_column_int64(s, 0); });
    } catch (...) {
        cerrar(archivo);
        throw;
    }
    cerrar(archivo);
    return alto;
}

void DocumentArchive::limpiarRestos() {
    for (const QString& nombre : {kNombreNuevo, kNombreLectura}) {
        const QString path = rutaDe(nombre);
        try {
            if (QFileInfo::exists(path) || QFileInfo::exists(path + "-wal") ||
                QFileInfo::exists(path + "-shm") || QFileInfo::exists(path + "-journal"))
                quitarConLaterales(path);
        } catch (const std::exception& e) {
            appLog().warning(
                QStringLiteral("No se quitó lo que quedó de una copia del archivo de documentos"),
                errorText(e));
        }
    }
}

QStringList DocumentArchive::tomarAvisos() {
    const std::lock_guard lock(avisosMutex());
    return std::exchange(avisos(), {});
}

void DocumentArchive::forgetForTesting() {
    const QString path = filePath();
    for (const QString& p : {path, rutaDe(kNombreNuevo), rutaDe(kNombreLectura)}) {
        if (QFileInfo(p).isDir()) QDir(p).removeRecursively();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(p + suffix);
    }
    const QDir dir(carpeta());
    for (const QString& apartado : dir.entryList({kNombre + QStringLiteral(".apartado-*")}, QDir::Files))
        QFile::remove(dir.filePath(apartado));
    const std::lock_guard lock(avisosMutex());
    avisos().clear();
}
