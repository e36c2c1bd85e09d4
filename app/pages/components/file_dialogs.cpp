#include "pages/components/file_dialogs.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace {

FileDialogs::Answer& openHook() {
    static FileDialogs::Answer f;
    return f;
}
FileDialogs::Answer& saveHook() {
    static FileDialogs::Answer f;
    return f;
}

}  // namespace

QCoro::Task<std::optional<QString>> FileDialogs::openFile(QWidget* anchor, QString title, QString filter) {
    if (openHook()) co_return openHook()(title);
    const QString path =
        QFileDialog::getOpenFileName(anchor ? anchor->window() : nullptr, title, QString(), filter);
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

QCoro::Task<std::optional<QString>> FileDialogs::saveFile(QWidget* anchor, QString title,
                                                          QString proposedName) {
    if (saveHook()) co_return saveHook()(title);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path =
        QFileDialog::getSaveFileName(anchor ? anchor->window() : nullptr, title, folder + '/' + proposedName);
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}

void FileDialogs::setForTesting(Answer open, Answer save) {
    openHook() = std::move(open);
    saveHook() = std::move(save);
}
