/*
 * Tells whether writing to a chosen path would overwrite one of the application's own files: the
 * database, the contents of the data folder or the backup copy. The path is first resolved to
 * where a write would really land, then compared by name and, outside Windows, by file identity. A
 * match yields a message for the user, which comprobar turns into an exception. Folders are judged
 * separately, by location alone. Nothing is cached, so each call looks up the protected locations
 * again.
 */
#include "service/database/archivos_propios.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#include "helper/master_key.h"
#include "service/database/database_paths.h"
#include "service/storage/db_handle.h"

namespace {

#ifdef _WIN32
constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif

// The path a write would reach: links followed (dangling ones too, as a write would create their
// target), the folders resolved, "." and ".." gone.
QString destino(const QString& path) {
    QString actual = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Only dangling links go round this loop, one hop per turn, since exists() already follows
    // links. The limit ends a cycle of links that point at each other.
    for (int saltos = 0; saltos < 40; ++saltos) {
        const QFileInfo info(actual);
        if (info.exists()) return info.canonicalFilePath();
        if (!info.isSymLink()) break;
        actual = QDir::cleanPath(info.symLinkTarget());
    }
    const QFileInfo info(actual);
    // canonicalFilePath() is empty for a file that does not exist yet, so its folder is resolved
    // instead: with /a/enlace pointing to /b, /a/enlace/nuevo.txt becomes /b/nuevo.txt.
    const QString carpeta = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (carpeta.isEmpty() ? info.absolutePath() : carpeta) + u'/' + info.fileName();
}

QString canonica(const QString& dir) {
    const QString c = QFileInfo(dir).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(dir).absoluteFilePath()) : c;
}

// Both paths must already be resolved. The added slash keeps /datos2/x from counting as inside
// /datos.
bool dentroDe(const QString& path, const QString& carpeta) {
    return path.compare(carpeta, kCase) == 0 || path.startsWith(carpeta + u'/', kCase);
}

QString carpetaDeDatos() {
    return QFileInfo(MasterKey::keyFilePath()).absolutePath();
}

QString carpetaDeLaBase() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString nombreDeLaBase() {
    return DatabasePaths::databaseName() + DbHandle::fileExtension();
}

// An empty result means there is no copy to compare with, so a failed lookup does not stop the
// other checks.
QString rutaDeLaCopia() {
    try {
        return DatabasePaths::backupPath();
    } catch (const std::exception&) {
        return {};
    }
}

// The database's files: its name, and its name followed by a suffix (its journal, WAL, the copies
// a restore works on).
bool esDeLaBase(const QString& path) {
    const QString carpeta = carpetaDeLaBase();
    if (carpeta.isEmpty()) return false;
    const QFileInfo info(path);
    // Expects a path resolved by destino, because the folder it is compared with is canonical.
    // Files in subfolders do not match.
    return info.absolutePath().compare(canonica(carpeta), kCase) == 0 &&
           info.fileName().startsWith(nombreDeLaBase(), kCase);
}

bool esLaCopia(const QString& path) {
    const QString copia = rutaDeLaCopia();
    if (copia.isEmpty()) return false;
    const QString c = destino(copia);
    return path.compare(c, kCase) == 0 || path.compare(c + QStringLiteral(".part"), kCase) == 0;
}

#ifndef _WIN32
// A hard link is the same file under another name: the one way to reach a kept file that no path
// comparison sees.
bool mismoArchivo(const struct stat& a, const QString& otro) {
    struct stat b {};
    // Inode numbers are unique only within one device, so both fields must agree. A file that
    // cannot be read by stat counts as different.
    return ::stat(QFile::encodeName(otro).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// The returned label is compared literally in rechazo, so the two must change together.
std::optional<QString> enlaceDuro(const QString& path, bool copiaDeSeguridad) {
    struct stat st {};
    // A link count below 2 means the file has no other name, which spares the folder scans below.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_nlink < 2 || !S_ISREG(st.st_mode))
        return std::nullopt;
    if (const QString carpeta = carpetaDeLaBase(); !carpeta.isEmpty()) {
        const QStringList nombres =
            QDir(carpeta).entryList({nombreDeLaBase() + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& nombre : nombres)
            if (mismoArchivo(st, QDir(carpeta).filePath(nombre))) return QStringLiteral("la base de datos");
    }
    QDirIterator datos(carpetaDeDatos(), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (datos.hasNext())
        if (mismoArchivo(st, datos.next())) return QStringLiteral("datos");
    if (!copiaDeSeguridad)
        if (const QString copia = rutaDeLaCopia(); !copia.isEmpty() && mismoArchivo(st, copia))
            return QStringLiteral("copia");
    return std::nullopt;
}
#endif

QString texto(const QString& elegido, const QString& que, bool enlace) {
    // The three values go in through a single arg() call, so a "%2" inside a file name is left as
    // it is.
    return QStringLiteral("No se guardó nada: \"%1\" %2 %3. Elija otro nombre u otra carpeta.")
        .arg(QDir::toNativeSeparators(elegido),
             enlace ? QStringLiteral("es un enlace a") : QStringLiteral("es"), que);
}

const QString kLaBase = QStringLiteral("la base de datos de la tienda");
const QString kDatos = QStringLiteral(
    "un archivo de la carpeta de datos de la aplicación (clave maestra, documentos archivados, números "
    "emitidos, registros)");
const QString kCopia = QStringLiteral("la copia de seguridad de la base de datos");

}  // namespace

QStringList ArchivosPropios::carpetas() {
    QStringList out{canonica(carpetaDeDatos())};
    if (const QString base = carpetaDeLaBase(); !base.isEmpty()) out.push_back(canonica(base));
    return out;
}

// Broader than rechazo: any folder under the documents location counts, while rechazo refuses only
// the database's files there.
bool ArchivosPropios::esCarpetaPropia(const QString& dir) {
    const QString c = canonica(dir);
    for (const QString& propia : carpetas())
        if (dentroDe(c, propia)) return true;
    return false;
}

// With copiaDeSeguridad true the backup's own path is accepted, but the database and data folder
// are still refused. An empty optional means the path may be written.
std::optional<QString> ArchivosPropios::rechazo(const QString& path, bool copiaDeSeguridad) {
    const QString llega = destino(path);
    const QString directo = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Reached through a link when the written path is not the one named (a link to a kept file, or a
    // link to its folder).
    const bool enlace = llega.compare(directo, kCase) != 0 && QFileInfo(directo).isSymLink();
    if (esDeLaBase(llega)) return texto(path, kLaBase, enlace);
    if (dentroDe(llega, canonica(carpetaDeDatos()))) return texto(path, kDatos, enlace);
    if (!copiaDeSeguridad && esLaCopia(llega)) return texto(path, kCopia, enlace);
#ifndef _WIN32
    // Comes last because it may walk the whole data folder.
    if (const std::optional<QString> duro = enlaceDuro(llega, copiaDeSeguridad)) {
        if (*duro == u"la base de datos") return texto(path, kLaBase, true);
        return texto(path, *duro == u"datos" ? kDatos : kCopia, true);
    }
#endif
    return std::nullopt;
}

void ArchivosPropios::comprobar(const QString& path, bool copiaDeSeguridad) {
    if (const std::optional<QString> por = rechazo(path, copiaDeSeguridad))
        throw std::runtime_error(por->toStdString());
}
