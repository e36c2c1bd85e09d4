#include "service/printing/share_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <future>

#include "helper/master_key.h"
#include "support/test_env.h"
#include "utils/worker_thread.h"

namespace share_save_test {

using kestrova::test::run;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A picker that answers at once with `folder`.
FolderPicker answering(std::optional<QString> folder) {
    return [folder]() -> QCoro::Task<std::optional<QString>> {
        return [](std::optional<QString> f) -> QCoro::Task<std::optional<QString>> { co_return f; }(folder);
    };
}

TEST(ShareSaveTest, IntoTheDownloadsFolder) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir(downloads).removeRecursively();  // made when missing

    const std::optional<QString> path = run(shareSave("%PDF first", "0000000045"));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, downloads + "/0000000045.pdf");
    EXPECT_EQ(contents(*path), "%PDF first");

    // The same number again never replaces the first PDF: the next free name is taken and given, and
    // nothing else is left behind.
    const std::optional<QString> second = run(shareSave("%PDF second", "0000000045"));
    EXPECT_EQ(second, downloads + "/0000000045 (2).pdf");
    EXPECT_EQ(run(shareSave("%PDF third", "0000000045")), downloads + "/0000000045 (3).pdf");
    EXPECT_EQ(contents(*path), "%PDF first");
    EXPECT_EQ(contents(*second), "%PDF second");
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"0000000045 (2).pdf", "0000000045 (3).pdf", "0000000045.pdf"}));
}

// A saved invoice is readable by its owner alone, also beside a file of that name open to others,
// which is left as it was.
TEST(ShareSaveTest, TheSavedFileIsOwnerOnly) {
    QTemporaryDir dir;
    const QString earlier = dir.path() + "/0000000046.pdf";
    QFile old(earlier);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF old");
    old.close();
    ASSERT_TRUE(QFile::setPermissions(
        earlier, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    for (const char* name : {"0000000045", "0000000046"}) {
        SCOPED_TRACE(name);
        const std::optional<QString> path = run(shareSave("%PDF", name, answering(dir.path())));
        ASSERT_TRUE(path);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(*path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(contents(*path), "%PDF");
    }
    EXPECT_EQ(contents(earlier), "%PDF old");
}

TEST(ShareSaveTest, IntoThePickedFolder) {
    QTemporaryDir dir;
    const std::optional<QString> path = run(shareSave("%PDF", "001-002-0000000007", answering(dir.path())));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir.path() + "/001-002-0000000007.pdf");
    EXPECT_EQ(contents(*path), "%PDF");

    // Cancelled: nothing written.
    EXPECT_EQ(run(shareSave("%PDF", "0000000008", answering(std::nullopt))), std::nullopt);
    EXPECT_FALSE(QFile::exists(dir.path() + "/0000000008.pdf"));
}

TEST(ShareSaveTest, RefusesNamesThatAreNoDocumentNumber) {
    QTemporaryDir dir;
    for (const QString& name : {QString(), QString("../0000000045"), QString("00/45"), QString("FE 45"),
                                QString("0000000045.pdf"), QString("４５"), QString("45\n")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(run(shareSave("%PDF", name, answering(dir.path()))), std::invalid_argument);
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + "/../0000000045.pdf"));
}

TEST(ShareSaveTest, UnusableFolderIsAnError) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("archivo"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(run(shareSave("%PDF", "0000000045", answering(dir.filePath("archivo")))),
                 std::runtime_error);
    EXPECT_THROW(run(shareSave("%PDF", "0000000045", answering(dir.filePath("archivo/sub")))),
                 std::runtime_error);
}

// The folder, the file and its name are made by the worker thread: while it is busy (a long import),
// nothing is written and the window's loop goes on; the PDF lands once it is free.
TEST(ShareSaveTest, TheFileIsWrittenByTheWorkerNotTheWindow) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("nueva");
    std::promise<void> gate;
    workerThread().post([held = gate.get_future().share()] { held.wait(); });
    std::optional<std::optional<QString>> saved;
    QCoro::Task<void> saving = [](QString f,
                                  std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        QCoro::Task<std::optional<QString>> task = shareSave("%PDF en espera", "0000000046", answering(f));
        out->emplace(co_await std::move(task));
    }(folder, &saved);
    QCoreApplication::processEvents();
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFileInfo::exists(folder));
    gate.set_value();
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return saved.has_value(); }));
    EXPECT_EQ(*saved, folder + "/0000000046.pdf");
    EXPECT_EQ(contents(folder + "/0000000046.pdf"), "%PDF en espera");
    run(std::move(saving));
}

// The application-data folder (master key, archive, issued numbers, logs) takes no PDF, picked
// itself or through a link to it: the save says why and writes nothing there.
TEST(ShareSaveTest, TheApplicationsOwnFolderTakesNoPdf) {
    const QString datos = QFileInfo(MasterKey::keyFilePath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(datos + "/logs"));
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(datos, dir.filePath("enlace")));
    for (const QString& folder : {datos, datos + "/logs", dir.filePath("enlace")}) {
        SCOPED_TRACE(folder.toStdString());
        try {
            run(shareSave("%PDF", "0000000045", answering(folder)));
            ADD_FAILURE() << "saved";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("No se guardó nada: \"" + folder +
                                                               "/0000000045.pdf\""))
                << e.what();
        }
        EXPECT_EQ(QDir(folder).entryList({"*.pdf", ".pdf-*"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

}  // namespace share_save_test
