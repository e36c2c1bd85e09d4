#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The platform's open-file and save-file dialogs, awaited without a nested event loop. Tests give
// their own answers instead.
class FileDialogs {
  public:
    FileDialogs() = delete;

    // The chosen file's path; none when the user cancels. `filter` as QFileDialog takes it, empty for
    // any file.
    static QCoro::Task<std::optional<QString>> openFile(QWidget* anchor, QString title, QString filter = {});
    // The chosen path to save to, proposing `proposedName`; none when the user cancels.
    static QCoro::Task<std::optional<QString>> saveFile(QWidget* anchor, QString title, QString proposedName);

    using Answer = std::function<std::optional<QString>(const QString& title)>;
    // Empty functions give the platform's dialogs back.
    static void setForTesting(Answer openAnswer, Answer saveAnswer);
};
