/*
 * Checks which folder the open and save dialogs start in for different layouts of the user's
 * folders. Each case writes a `user-dirs.dirs` file, which QStandardPaths reads on Linux, and then
 * opens both dialogs in turn. `folderOpened` starts the asking coroutine, waits for the real
 * QFileDialog to appear, reads its folder and rejects it, so that the coroutine ends before the
 * next dialog is asked for.
 */
#include "pages/components/file_dialogs.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "pages/components/kit_test_helpers.h"
#include "support/test_env.h"

namespace file_dialogs_test {

using kestrova::test::spinUntil;

// Searches the top-level widgets because the dialogs are opened without a parent; the visibility
// test skips one that was closed but not yet deleted.
QFileDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// The folder both dialogs open on, the user folders laid out by `userDirs` (user-dirs.dirs lines).
QString folderOpened(bool save) {
    // The outer optional tells whether the coroutine has ended, the inner one whether a file was
    // picked.
    std::optional<std::optional<QString>> answer;
    // Takes its inputs as parameters rather than captures: a coroutine copies its parameters into
    // its own frame, while captures stay in the lambda object.
    auto wait = [](bool s, std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        QCoro::Task<std::optional<QString>> asking =
            s ? FileDialogs::saveFile(nullptr, "Guardar", "clientes.xlsx")
              : FileDialogs::openFile(nullptr, "Cargar", "Excel (*.xlsx)");
        *out = co_await std::move(asking);
    };
    QCoro::Task<void> task = wait(save, &answer);
    QFileDialog* dialog = nullptr;
    EXPECT_TRUE(spinUntil([&] { return (dialog = openDialog()) != nullptr; }));
    if (!dialog) return {};
    const QString dir = dialog->directory().absolutePath();
    if (save) {
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), "clientes.xlsx");
    }
    dialog->reject();
    // The coroutine writes into the local `answer`, so it has to end before this function returns.
    EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
    // If no answer came, the fallback is an optional holding a text, which differs from `nullopt`
    // and fails the check.
    EXPECT_EQ(answer.value_or(QString("(none)")), std::nullopt);
    return dir;
}

// Neither dialog opens on the working folder, nor where the application keeps its own files (the
// database's documents folder, the application data): a save there could pick the database itself.
TEST(FileDialogs, BothDialogsOpenAwayFromTheApplicationsOwnFiles) {
    FileDialogs::setForTesting({}, {});
    const QString home = QDir::homePath();
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    struct Case {
        const char* name;
        QString documents, downloads, desktop;
        QString expected;
    };
    // Downloads is tried first, then the desktop, then the home folder. In the third case
    // downloads lies inside the application data and the desktop inside the documents folder, so
    // both are passed over and home is expected.
    const Case cases[] = {
        {"the downloads", home + "/Documents", home + "/Downloads", home + "/Desktop", home + "/Downloads"},
        {"downloads set to the documents folder: the desktop", home + "/Documents", home + "/Documents",
         home + "/Desktop", home + "/Desktop"},
        {"downloads in the application data, the desktop in the documents: the home folder",
         home + "/Documents", appData + "/descargas", home + "/Documents/Escritorio", home},
        {"every folder the home folder, which holds the database: a folder of its own", home, home, home,
         home + "/Kestrova exportaciones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& dir : {c.documents, c.downloads, c.desktop}) ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\nXDG_DOWNLOAD_DIR=\"%2\"\nXDG_DESKTOP_DIR=\"%3\"\n")
                .arg(c.documents, c.downloads, c.desktop)
                .toUtf8());
        // Closing flushes the lines to disk before QStandardPaths reads them.
        file.close();
        // Confirms that Qt took up the rewritten file; without this the cases could all run
        // against the same folders.
        ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), c.documents);
        for (const bool save : {false, true}) {
            SCOPED_TRACE(save ? "save" : "open");
            const QString opened = folderOpened(save);
            EXPECT_EQ(opened, QDir(c.expected).absolutePath());
            EXPECT_NE(opened, QDir::current().absolutePath());
        }
    }
    // Later tests in the same process would otherwise see the last case's folders.
    QFile::remove(userDirs);
}

}  // namespace file_dialogs_test
