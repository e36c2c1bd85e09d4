/*
 * Judges what lies under a name before using it, and reports refusals as DatabaseError with a text
 * for the user. rechazo inspects the path, while abrirPropio tests the open descriptor, which a
 * later swap of the name cannot alter. Whole-file reads go through both; writes fill a new
 * temporary file that then replaces the old one. The pending-row functions keep a JSON array on
 * top of these, merging on save and insisting on a list on load.
 */
#include "service/fiscal/ledger_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/database_error.h"
#include "service/storage/restore_swap.h"

namespace ledger_file {

uid_t usuario() {
    static const uid_t propio = ::geteuid();
    return propio;
}

// lstat looks at a link itself, not its target, so even a link to a good file is refused. Only
// ENOENT means nothing is there; another failure, such as a folder that may not be searched, is a
// refusal.
std::optional<QString> rechazo(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return QStringLiteral("no se puede examinar: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) return QStringLiteral("es un enlace simbólico");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("es una carpeta");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("no es un archivo común");
    if (st.st_uid != usuario()) return QStringLiteral("pertenece a otro usuario");
    return std::nullopt;
}

void exigirPropio(const QString& path, const QString& que) {
    if (const std::optional<QString> por = rechazo(path))
        throw DatabaseError(que + u' ' + path + QStringLiteral(" no se usó: ") + *por +
                            QStringLiteral(". Se dejó como está; cámbielo por el archivo original o "
                                           "muévalo fuera de su carpeta."));
}

int abrirPropio(const QString& path, int flags, const QString& que) {
    const auto rehusado = [&](const QString& por) {
        return DatabaseError(que + u' ' + path + QStringLiteral(" no se usó: ") + por +
                             QStringLiteral(". Se dejó como está; cámbielo por el archivo original o "
                                            "muévalo fuera de su carpeta."));
    };
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link, and
    // O_NONBLOCK keeps a read-only open from hanging on a FIFO, which the check below then
    // refuses. The mode counts only when `flags` creates the file.
    const int fd =
        ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP) throw rehusado(QStringLiteral("es un enlace simbólico"));
        throw DatabaseError(que + u' ' + path + QStringLiteral(" no se puede abrir: ") +
                            QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st {};
    std::optional<QString> por;
    if (::fstat(fd, &st) != 0)
        por = QStringLiteral("no se puede examinar: ") + QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(st.st_mode))
        por =
            S_ISDIR(st.st_mode) ? QStringLiteral("es una carpeta") : QStringLiteral("no es un archivo común");
    else if (st.st_uid != usuario())
        por = QStringLiteral("pertenece a otro usuario");
    if (por) {
        ::close(fd);
        throw rehusado(*por);
    }
    return fd;
}

QString apartar(const QString& path, const QString& marca, bool conLaterales) {
    const QFileInfo info(path);
    // For archivo.db and the mark "ajeno" the name is archivo.ajeno-TIME.db, then
    // archivo.ajeno-TIME-2.db if that is taken.
    const QString base = info.absolutePath() + u'/' + info.completeBaseName() + u'.' + marca + u'-' +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString extension = info.suffix().isEmpty() ? QString() : QString(u'.' + info.suffix());
    QString destino = base + extension;
    // exists() follows links and is false for a dangling one, hence isSymLink() too.
    for (int n = 2; QFileInfo(destino).exists() || QFileInfo(destino).isSymLink(); ++n)
        destino = base + u'-' + QString::number(n) + extension;
    // link() then unlink(): never replaces a file already under the new name, as rename() would.
    const auto mover = [](const QString& from, const QString& to) {
        const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
        // If link() fails, also because the name was taken since the loop above, unlink() is not
        // run and the original stays.
        if (::link(f.constData(), t.constData()) != 0 || ::unlink(f.constData()) != 0)
            throw DatabaseError(QStringLiteral("No se pudo apartar ") + from + QStringLiteral(": ") +
                                QString::fromLocal8Bit(std::strerror(errno)));
    };
    mover(path, destino);
    if (conLaterales)
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            // Side files keep their suffix after the whole new name, where SQLite looks for them.
            // A refused one stays behind.
            const QString lateral = path + QLatin1String(suffix);
            if (QFileInfo::exists(lateral) && !rechazo(lateral))
                mover(lateral, destino + QLatin1String(suffix));
        }
    return destino;
}

void escribirEntero(const QString& path, const QByteArray& bytes) {
    const auto fallo = [&path](const QString& why) {
        throw DatabaseError(QStringLiteral("No se pudo guardar ") + path + QStringLiteral(": ") + why);
    };
    if (const std::optional<QString> por = rechazo(path)) fallo(*por);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmp = path + QStringLiteral(".tmp");
    const QByteArray t = QFile::encodeName(tmp);
    if (const std::optional<QString> por = rechazo(tmp)) fallo(tmp + u' ' + *por);
    ::unlink(t.constData());
    const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fallo(QString::fromLocal8Bit(std::strerror(errno)));
    qsizetype hecho = 0;
    // write() may take only part: of 10 bytes, 6 and then 4. An interrupted call is tried again;
    // any other failure leaves `hecho` short.
    while (hecho < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + hecho, size_t(bytes.size() - hecho));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        hecho += n;
    }
    // Kept before close() and unlink() can change errno; a short count with errno at 0 is reported
    // as EIO.
    const int err = hecho == bytes.size() ? (::fsync(fd) == 0 ? 0 : errno) : errno;
    ::close(fd);
    if (hecho != bytes.size() || err != 0) {
        ::unlink(t.constData());
        fallo(QString::fromLocal8Bit(std::strerror(err ? err : EIO)));
    }
    if (std::rename(t.constData(), QFile::encodeName(path).constData()) != 0) {
        const int e = errno;
        ::unlink(t.constData());
        fallo(QString::fromLocal8Bit(std::strerror(e)));
    }
    // The new name is an entry of the folder, so syncing the file alone does not make the rename
    // last through a crash.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<QByteArray> leerEntero(const QString& path, const QString& que) {
    // A dangling link is not taken for an absent file: it goes on to be refused.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return std::nullopt;
    exigirPropio(path, que);
    const int fd = abrirPropio(path, O_RDONLY, que);
    QFile f;
    // With AutoCloseHandle the descriptor belongs to `f` once this succeeds; on failure it has to
    // be closed here.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw DatabaseError(que + u' ' + path + QStringLiteral(" no se puede leer: ") + f.errorString());
    }
    return f.readAll();
}

// New rows come first, then the saved ones not equal to any of them: `filas` [B, C] over a file
// with [A, B] stores [B, C, A].
void guardarPendientes(const QString& path, const QString& que, nlohmann::ordered_json filas) {
    if (const std::optional<QByteArray> previo = leerEntero(path, que)) {
        const nlohmann::ordered_json o = nlohmann::ordered_json::parse(
            previo->constData(), previo->constData() + previo->size(), nullptr, false);
        if (o.is_array())
            for (const nlohmann::ordered_json& f : o)
                if (std::find(filas.begin(), filas.end(), f) == filas.end()) filas.push_back(f);
    }
    if (filas.empty()) {
        restore_swap::removeIfExists(path);
        return;
    }
    escribirEntero(path, QByteArray::fromStdString(filas.dump()));
}

std::optional<nlohmann::ordered_json> leerPendientes(const QString& path, const QString& que,
                                                     const QString& deQue) {
    const std::optional<QByteArray> bytes = leerEntero(path, que);
    if (!bytes) return std::nullopt;
    nlohmann::ordered_json filas =
        nlohmann::ordered_json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    // Parsing does not throw here: bad JSON, an empty file included, gives a discarded value,
    // which is no array and ends in this error too.
    if (!filas.is_array())
        throw DatabaseError(QStringLiteral("no es una lista de ") + deQue +
                            QStringLiteral("; se dejó sin cambios"));
    return filas;
}

}  // namespace ledger_file
