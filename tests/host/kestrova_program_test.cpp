// The real host program, started as the user would, with the test application library.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace kestrova_program_test {

// Exit code 0 also selects the check of the report's contents; any other code expects no report at
// all.
struct ProgramCase {
    const char* name;
    bool dataNextToProgram;
    bool dataInWorkingFolder;
    int exitCode;
};

class KestrovaProgramTest : public ::testing::TestWithParam<ProgramCase> {};

// False when the folder can't be made or the copy fails. QFile::copy never overwrites, so a folder
// can take the library only once.
bool placeApplication(const QString& folder) {
    return QDir().mkpath(folder + "/data") &&
           QFile::copy(QStringLiteral(KESTROVA_FIXTURE_APP), folder + "/data/app.so");
}

TEST_P(KestrovaProgramTest, RunsTheApplicationFromTheDataFolderNextToTheProgram) {
    QTemporaryDir programFolder;
    QTemporaryDir workingFolder;
    ASSERT_TRUE(programFolder.isValid() && workingFolder.isValid());
    const QString program = programFolder.filePath("kestrova");
    // Running a copy makes the folder next to the program one that the test fills or leaves
    // without data.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KESTROVA_HOST_PROGRAM), program));
    if (GetParam().dataNextToProgram) {
        ASSERT_TRUE(placeApplication(programFolder.path()));
    }
    if (GetParam().dataInWorkingFolder) {
        ASSERT_TRUE(placeApplication(workingFolder.path()));
    }
    const QString report = workingFolder.filePath("report.txt");

    QProcess process;
    process.setProgram(program);
    // A space inside one argument and letters outside ASCII show splitting or encoding damage,
    // since the report is compared line by line.
    process.setArguments({"--close-when-shown", "dos palabras", "ñandú"});
    process.setWorkingDirectory(workingFolder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the window be shown on a machine without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KESTROVA_FIXTURE_REPORT", report);
    process.setProcessEnvironment(environment);
    // The program's error output goes to the test's own, so a failed start can be read in the log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    ASSERT_TRUE(process.waitForFinished(120000)) << "the program did not end";

    // The exit code means something only after a normal exit, so a crash is told apart first.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), GetParam().exitCode);
    // The working folder is new for each case, so a report found here comes from this run.
    QFile seen(report);
    if (GetParam().exitCode == 0) {
        ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
        EXPECT_EQ(
            QString::fromUtf8(seen.readAll()).split('\n', Qt::SkipEmptyParts),
            QStringList({"argument --close-when-shown", "argument dos palabras", "argument ñandú", "shown"}));
    } else {
        EXPECT_FALSE(seen.exists()) << "the application never started";
    }
}

// The second case has the library only in the working folder and expects 1: that folder is no
// substitute for the program's own.
INSTANTIATE_TEST_SUITE_P(Layouts, KestrovaProgramTest,
                         ::testing::Values(ProgramCase{"closedByTheUser", true, false, 0},
                                           ProgramCase{"dataOnlyInTheWorkingFolder", false, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace kestrova_program_test
