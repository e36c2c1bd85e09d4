#include "pages/components/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include "pages/components/pending_answer.h"

namespace {

struct Overrides {
    FileDialogs::Answer abrir;
    FileDialogs::Answer guardar;
};

Overrides& overrides() {
    static Overrides o;
    return o;
}

QCoro::Task<std::optional<QString>> ask(QFileDialog* dialog) {
    PendingAnswer<std::optional<QString>> answer;
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) mutable {
        const QStringList files = dialog->selectedFiles();
        answer.resolve(result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.front())
                                                                       : std::nullopt);
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.resolve(std::nullopt); });
    dialog->open();
    co_return co_await answer.wait();
}

// Where the dialogs open: the user's documents, else downloads; never the process's working folder.
QString startFolder() {
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation}) {
        const QString dir = QStandardPaths::writableLocation(location);
        if (!dir.isEmpty() && QDir(dir).exists()) return dir;
    }
    return QDir::homePath();
}

}  // namespace

QCoro::Task<std::optional<QString>> FileDialogs::openFile(QWidget* anchor, QString title, QString filter) {
    if (overrides().abrir) co_return overrides().abrir(title);
    auto* dialog = new QFileDialog(anchor ? anchor->window() : nullptr, title, startFolder(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    co_return co_await ask(dialog);
}

QCoro::Task<std::optional<QString>> FileDialogs::saveFile(QWidget* anchor, QString title,
                                                          QString proposedName) {
    if (overrides().guardar) co_return overrides().guardar(title);
    auto* dialog = new QFileDialog(anchor ? anchor->window() : nullptr, title, startFolder());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QDir(startFolder()).filePath(proposedName));
    co_return co_await ask(dialog);
}

void FileDialogs::setForTesting(Answer openAnswer, Answer saveAnswer) {
    overrides() = {std::move(openAnswer), std::move(saveAnswer)};
}
