#include "service/printing/share_save.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <stdexcept>

#include "service/database/archivos_propios.h"
#include "utils/worker_thread.h"

namespace {

// Document numbers are digits and "-"; anything else could reach outside the folder or clash
// with the file system's own names.
bool isDocumentNumber(const QString& name) {
    if (name.isEmpty()) return false;
    for (const QChar c : name) {
        if (!(c == u'-' || (c >= u'0' && c <= u'9'))) return false;
    }
    return true;
}

constexpr int kMaxCopias = 1000;

// "0000000045.pdf", then "0000000045 (2).pdf", "0000000045 (3).pdf"...
QString nombreDeCopia(const QString& name, int copia) {
    return copia == 1 ? name + QStringLiteral(".pdf") : QStringLiteral("%1 (%2).pdf").arg(name).arg(copia);
}

// Writes the PDF into `folder` (the downloads folder when empty) and gives the path it took.
QString guardarEnCarpeta(const QByteArray& pdf, const QString& name, QString folder) {
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The application's own folder (or a link to it) takes no PDF.
    ArchivosPropios::comprobar(QDir(folder).filePath(name + QStringLiteral(".pdf")));
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("No se puede usar la carpeta \"%1\" para el PDF.").arg(folder).toStdString());

    const QDir dir(folder);
    // Written whole under a temporary name first, then given a name no other file holds: a crash
    // leaves no half PDF under a document's name. An invoice holds the customer's data: owner-only,
    // as the application's other files.
    QTemporaryFile file(dir.filePath(QStringLiteral(".pdf-XXXXXX")));
    if (!file.open() || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(pdf) != pdf.size() || !file.flush()) {
        throw std::runtime_error(QStringLiteral("No se pudo guardar el PDF %1: %2")
                                     .arg(dir.filePath(name + ".pdf"), file.errorString())
                                     .toStdString());
    }
    // Another document's PDF (a number issued again by another installation, or a file the user
    // named so) is never replaced: the rename refuses a name that exists, and the next one is tried.
    for (int copia = 1; copia <= kMaxCopias; ++copia) {
        const QString path = dir.filePath(nombreDeCopia(name, copia));
        if (QFileInfo::exists(path)) continue;
        if (file.rename(path)) {
            file.setAutoRemove(false);
            return path;
        }
        if (!QFileInfo::exists(path)) break;
    }
    throw std::runtime_error(QStringLiteral("No se pudo guardar el PDF %1: %2")
                                 .arg(dir.filePath(name + ".pdf"), file.errorString())
                                 .toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> shareSave(QByteArray pdf, QString name, FolderPicker pickFolder) {
    if (!isDocumentNumber(name)) {
        throw std::invalid_argument(
            QStringLiteral("\"%1\" no sirve como nombre del PDF: solo puede tener dígitos y \"-\".")
                .arg(name)
                .toStdString());
    }
    QString folder;
    if (pickFolder) {
        const std::optional<QString> picked = co_await pickFolder();
        if (!picked) co_return std::nullopt;
        if (picked->isEmpty())
            throw std::runtime_error(
                QStringLiteral("No se puede usar la carpeta \"\" para el PDF.").toStdString());
        folder = *picked;
    }
    // The folder, the file and its name are the worker's: the window never waits on the disk.
    QCoro::Task<QString> guardando =
        onWorker([pdf = std::move(pdf), name = std::move(name), folder = std::move(folder)] {
            return guardarEnCarpeta(pdf, name, folder);
        });
    co_return co_await std::move(guardando);
}
