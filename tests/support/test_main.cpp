// Every test process runs with its own temporary HOME and XDG folders, so no test ever reads or
// writes a real documents, downloads or application-support folder.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include "support/test_env.h"

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + "/kestrova-test-XXXXXX");
    if (!home.isValid()) return 2;
    kestrova::test::pointHomeAt(home.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Kestrova");
    QApplication::setApplicationName("kestrova");
    QLocale::setDefault(QLocale(QStringLiteral("es_ES")));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
