#include "service/printing/share_save.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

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
        folder = *picked;
    } else {
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    }
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("No se puede usar la carpeta \"%1\" para el PDF.").arg(folder).toStdString());

    const QString path = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    // An invoice holds the customer's data: owner-only, as the application's other files, also when
    // it replaces a file that was readable by others.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(pdf) != pdf.size() || !file.commit()) {
        throw std::runtime_error(
            QStringLiteral("No se pudo guardar el PDF %1: %2").arg(path, file.errorString()).toStdString());
    }
    co_return path;
}
