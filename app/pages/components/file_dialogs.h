#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The platform's open-file and save-file dialogs, behind one seam so that screen tests answer them
// with paths. Each yields the chosen path, or none when the user cancelled.
//
//     const std::optional<QString> path = co_await FileDialogs::openFile(this, "Cargar Excel", "*.xlsx
//     *.xls");
class FileDialogs {
  public:
    FileDialogs() = delete;

    // `filter` as QFileDialog takes it ("Excel (*.xls *.xlsx)").
    static QCoro::Task<std::optional<QString>> openFile(QWidget* anchor, QString title, QString filter);
    // `proposedName` is the file name offered in the documents folder; no type filter.
    static QCoro::Task<std::optional<QString>> saveFile(QWidget* anchor, QString title, QString proposedName);

    using Answer = std::function<std::optional<QString>(const QString& title)>;
    // Tests: the dialogs are not shown, the functions answer; empty functions give the dialogs back.
    static void setForTesting(Answer open, Answer save);
};
