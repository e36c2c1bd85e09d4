/*
 * Checks how the command line becomes the engine's UTF-8 arguments, and runs HostMain from start
 * to exit code against the fake system. The start tests use the fixture library as the
 * application, or an empty folder to make the engine fail. The onIdle hook plays the user, whose
 * closing of the window ends the message loop, and what the fake recorded is examined after
 * HostMain returns.
 */
#include "host_main.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "host/fake_os.h"
#include "os/win_values.h"

namespace kestrova::host::host_main_test {

using test::FakeOs;

const std::u16string kProgram = u"C:\\Kestrova\\kestrova.exe";

struct ArgumentsCase {
    const char* name;
    std::optional<std::vector<std::u16string>> commandLine;
    std::vector<std::string> expected;
};

class CollectEngineArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CollectEngineArgumentsTest, GivesTheArgumentsAfterTheProgramAsUtf8) {
    FakeOs os;
    os.commandLine = GetParam().commandLine;
    EXPECT_EQ(CollectEngineArguments(os), GetParam().expected);
}

// An argument that cannot be converted keeps its place as an empty string, so later ones don't
// shift. The last expected text is split after the B1 escape because the `a` that follows would be
// read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CollectEngineArgumentsTest,
    ::testing::Values(
        ArgumentsCase{
            "blankKept", std::vector<std::u16string>{kProgram, u"uno", u"dos tres"}, {"uno", "dos tres"}},
        ArgumentsCase{"unpairedSurrogateBecomesEmpty",
                      std::vector<std::u16string>{kProgram, u"antes", u"\xD800x", u"\xDC00", u"ñandú 😀"},
                      {"antes", "", "",
                       "\xC3\xB1"
                       "and\xC3\xBA \xF0\x9F\x98\x80"}},
        ArgumentsCase{"programOnly", std::vector<std::u16string>{kProgram}, {}},
        ArgumentsCase{"parserFails", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WideToUtf8, NullAndEmptyTextsGiveEmptyStrings) {
    FakeOs os;
    EXPECT_EQ(WideToUtf8(os, nullptr), "");
    EXPECT_EQ(WideToUtf8(os, u""), "");
}

// The folder that holds data/app.so of the test application library.
std::u16string fixtureFolder() {
    // dir() is the data folder; the `..` stays in the path and resolves to its parent.
    return QFileInfo(QStringLiteral(KESTROVA_FIXTURE_APP)).dir().absoluteFilePath("..").toStdU16String();
}

struct ExitCase {
    const char* name;
    bool withApplication;
    bool failWindowCreation;
    int exitCode;
};

class HostMainTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(HostMainTest, ExitCodeAndVisibility) {
    QTemporaryDir empty;
    FakeOs os;
    // The fixture folder is a real path on the machine running the tests, so the fake's default
    // backslash would not do.
    os.separator = u'/';
    os.folder = GetParam().withApplication ? fixtureFolder() : empty.path().toStdU16String();
    os.failWindowCreation = GetParam().failWindowCreation;
    // The user closes the main window once it shows.
    os.onIdle = [](FakeOs& fake) {
        // Runs on every idle round; the alive test keeps it from closing the window again, as the
        // record remains after destruction.
        const WindowHandle main = fake.mainWindow();
        if (main && fake.window(main).alive && fake.window(main).visible) fake.close(main);
    };

    EXPECT_EQ(HostMain(os), GetParam().exitCode);
    EXPECT_FALSE(os.stalled);
    const WindowHandle main = os.mainWindow();
    // destroyWindow clears `visible`, so the show commands are the lasting sign.
    const bool shown = main && !os.window(main).showCommands.empty();
    EXPECT_EQ(shown, GetParam().exitCode == 0) << "the window shows only when the engine started";
    EXPECT_EQ(os.comInitialised, 1);
    EXPECT_EQ(os.comUninitialised, GetParam().exitCode == 0 ? 1 : 0);
    // os.window would add a record for a null handle.
    if (main) {
        EXPECT_FALSE(os.window(main).alive);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, HostMainTest,
                         ::testing::Values(ExitCase{"closedAfterShowing", true, false, 0},
                                           ExitCase{"engineCannotStart", false, false, 1},
                                           ExitCase{"windowCannotBeCreated", true, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace kestrova::host::host_main_test
