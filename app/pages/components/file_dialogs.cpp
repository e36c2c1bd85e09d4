#include "pages/components/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include "pages/components/pending_answer.h"
#include "service/database/archivos_propios.h"
#include "utils/worker_thread.h"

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

// Where the dialogs open: the user's downloads, else the desktop, else the home folder; never the
// process's working folder, nor a folder of the application's own files (the database's documents
// folder, the application data), where a save could pick the database itself.
QString startFolder() {
    QStringList candidatas;
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation})
        candidatas.push_back(QStandardPaths::writableLocation(location));
    candidatas.push_back(QDir::homePath());
    for (const QString& dir : candidatas) {
        if (!dir.isEmpty() && QDir(dir).exists() && !ArchivosPropios::esCarpetaPropia(dir)) return dir;
    }
    // Every usual folder holds them (the documents folder set to the home folder): one of its own.
    const QString propia = QDir(QDir::homePath()).filePath(QStringLiteral("Kestrova exportaciones"));
    QDir().mkpath(propia);
    return propia;
}

// Where a dialog anchored at `anchor` opens: the anchor's window, and the folder, looked for on the
// worker thread (it stats and may create folders). None when the anchor's window went away meanwhile;
// `anchor` itself is looked at before the wait only.
struct Apertura {
    QPointer<QWidget> parent;
    QString folder;
};

QCoro::Task<std::optional<Apertura>> apertura(QWidget* anchor) {
    const bool anchored = anchor != nullptr;
    Apertura out{anchored ? anchor->window() : nullptr, {}};
    QCoro::Task<QString> found = onWorker([] { return startFolder(); });
    out.folder = co_await std::move(found);
    if (anchored && !out.parent) co_return std::nullopt;
    co_return out;
}

}  // namespace

QCoro::Task<std::optional<QString>> FileDialogs::openFile(QWidget* anchor, QString title, QString filter) {
    if (overrides().abrir) co_return overrides().abrir(title);
    const std::optional<Apertura> en = co_await apertura(anchor);
    if (!en) co_return std::nullopt;
    auto* dialog = new QFileDialog(en->parent, title, en->folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    co_return co_await ask(dialog);
}

QCoro::Task<std::optional<QString>> FileDialogs::saveFile(QWidget* anchor, QString title,
                                                          QString proposedName) {
    if (overrides().guardar) co_return overrides().guardar(title);
    const std::optional<Apertura> en = co_await apertura(anchor);
    if (!en) co_return std::nullopt;
    auto* dialog = new QFileDialog(en->parent, title, en->folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(QDir(en->folder).filePath(proposedName));
    co_return co_await ask(dialog);
}

void FileDialogs::setForTesting(Answer openAnswer, Answer saveAnswer) {
    overrides() = {std::move(openAnswer), std::move(saveAnswer)};
}
