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

QFileDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

TEST(FileDialogs, BothDialogsOpenInTheDocumentsFolderNotTheWorkingFolder) {
    FileDialogs::setForTesting({}, {});
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_NE(QDir(documents).absolutePath(), QDir::current().absolutePath());
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        std::optional<std::optional<QString>> answer;
        auto wait = [](bool s, std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
            QCoro::Task<std::optional<QString>> asking =
                s ? FileDialogs::saveFile(nullptr, "Guardar", "clientes.xlsx")
                  : FileDialogs::openFile(nullptr, "Cargar", "Excel (*.xlsx)");
            *out = co_await std::move(asking);
        };
        QCoro::Task<void> task = wait(save, &answer);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = openDialog()) != nullptr; }));
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(documents).absolutePath());
        if (save) {
            EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), "clientes.xlsx");
        }
        dialog->reject();
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::nullopt);
    }
}

}  // namespace file_dialogs_test
