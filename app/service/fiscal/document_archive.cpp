#include "service/fiscal/document_archive.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "helper/master_key.h"
#include "model/database_error.h"
#include "model/venta_model.h"
#include "service/db_handle.h"
#include "service/fiscal/restore_carry.h"
#include "service/restore_swap.h"
#include "utils/logger.h"

namespace {

const QString kNombre = QStringLiteral("documentos_archivados");
// The copy being brought up to date during a clearing, renamed over the archive once whole.
const QString kNombreNuevo = QStringLiteral("documentos_archivados.nuevo");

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

void quitarConLaterales(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) restore_swap::removeIfExists(path + suffix);
}

QString comoReparar() {
    return QStringLiteral(
        " Para repararlo, cierre la aplicación y ponga en su lugar una copia sana del archivo, o "
        "muévalo fuera de su carpeta (archivo o carpeta): los documentos que guarda ya no volverán "
        "con una restauración.");
}

std::shared_ptr<DbHandle> abrir(const QString& nombre) {
    const QString path = rutaDe(nombre);
    if (QFileInfo(path).isDir()) throw DatabaseError(QStringLiteral("es una carpeta"));
    return DbHandle::open(carpeta(), nombre, colecciones());
}

void cerrar(const std::shared_ptr<DbHandle>& h) {
    if (h) h->close(false);
}

// What a commit leaves in the file reaches the disk, and so does the rename in the folder.
void sincronizar(const QString& path) {
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw DatabaseError(QStringLiteral("no se pudo abrir ") + path);
    const int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) throw DatabaseError(QStringLiteral("no se pudo escribir en el disco ") + path);
#else
    (void)path;
#endif
}

}  // namespace

QString DocumentArchive::filePath() {
    return rutaDe(kNombre);
}

int DocumentArchive::archivarAntesDeBorrar(DbHandle& h) {
    // Writes still queued are documents too.
    h.flushPendingWrites();
    if (!tieneDocumentosNumerados(h)) return 0;
    const QString destino = filePath();
    const QString nuevo = rutaDe(kNombreNuevo);
    std::shared_ptr<DbHandle> archivo;
    try {
        QDir().mkpath(carpeta());
        quitarConLaterales(nuevo);
        if (QFileInfo(destino).isDir()) throw DatabaseError(QStringLiteral("es una carpeta"));
        if (QFileInfo::exists(destino)) {
            // Opened first, so a log a kill left beside it is folded in, and the copy is whole.
            std::shared_ptr<DbHandle> anterior = abrir(kNombre);
            try {
                anterior->copyToFile(nuevo);
            } catch (...) {
                cerrar(anterior);
                throw;
            }
            cerrar(anterior);
        }
        archivo = abrir(kNombreNuevo);
        int cambios = 0;
        archivo->writeTxnSync([&] { cambios = conservarDocumentosDe(*archivo, h); });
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
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            restore_swap::removeIfExists(nuevo + suffix);
            restore_swap::removeIfExists(destino + suffix);
        }
        sincronizar(nuevo);
        restore_swap::renameOver(nuevo, destino);
        sincronizar(carpeta());
        appLog().info(QStringLiteral("El borrado archivó %1 documentos emitidos en ").arg(cambios) + destino);
        return cambios;
    } catch (const std::exception& e) {
        try {
            cerrar(archivo);
            quitarConLaterales(nuevo);
        } catch (...) {
            // The copy is removed at the next clearing.
        }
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
        return abrir(kNombre);
    } catch (const std::exception& e) {
        throw DatabaseError(QStringLiteral("No se pudo leer el archivo de los documentos emitidos ") + path +
                            QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                            QStringLiteral("). No se restauró nada: la restauración recupera los "
                                           "documentos que un borrado archivó.") +
                            comoReparar());
    }
}

void DocumentArchive::forgetForTesting() {
    const QString path = filePath();
    for (const QString& p : {path, rutaDe(kNombreNuevo)}) {
        if (QFileInfo(p).isDir()) QDir(p).removeRecursively();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(p + suffix);
    }
}
