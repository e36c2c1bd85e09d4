/*
 * Drives HostWindow and EngineWindow through the fake system: a test opens a window, sends it
 * messages or changes the registry, and reads the results from the fake's window records. The
 * plain window tests cover scaling, the dark title bar, the embedded child and closing. The engine
 * tests start the real engine with the fixture library and find its view as the content window.
 * The fake is declared before the window object in every test, so it is still there when that
 * object is destroyed.
 */
#include "host_window.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "engine_window.h"
#include "host/fake_os.h"
#include "host_main.h"
#include "os/win_values.h"
#include "support/test_env.h"

namespace kestrova::host::host_window_test {

using test::FakeOs;

const std::u16string kPersonalize = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const std::u16string kLightTheme = u"AppsUseLightTheme";

struct DpiCase {
    int dpi;
    Rect created;
};

class HostWindowDpiTest : public ::testing::TestWithParam<DpiCase> {};

TEST_P(HostWindowDpiTest, CreatesTheWindowHiddenAndScaledByTheMonitorDpi) {
    FakeOs os;
    os.dpi = GetParam().dpi;
    {
        // The inner block ends the window object's life, so that the checks after it see what its
        // destruction did.
        HostWindow window(os);
        ASSERT_TRUE(window.Open(u"Kestrova", {10, 10}, {1280, 720}));
        const FakeOs::Window& created = os.window(os.mainWindow());
        EXPECT_EQ(created.rect, GetParam().created);
        EXPECT_EQ(created.style, win::kWsOverlappedWindow);
        EXPECT_EQ(created.title, u"Kestrova");
        EXPECT_FALSE(created.visible);
        // The query uses the unscaled point, since the scale is not known until the monitor is.
        EXPECT_EQ(os.monitorQueried, (Point{10, 10}));
        EXPECT_EQ(os.registeredClasses.size(), 1u);
    }
    // The record stays after destruction, so mainWindow still finds it.
    EXPECT_FALSE(os.window(os.mainWindow()).alive);
    EXPECT_TRUE(os.registeredClasses.empty()) << "the class goes with the last window object";
}

// Origin and size scale by dpi / 96. At 144 that is 1.5: {10, 10} becomes {15, 15}, 1280 x 720
// becomes 1920 x 1080, and the right edge is 15 + 1920 = 1935. At 120 the origin 12.5 drops to 12.
INSTANTIATE_TEST_SUITE_P(Monitors, HostWindowDpiTest,
                         ::testing::Values(DpiCase{96, {10, 10, 1290, 730}},
                                           DpiCase{144, {15, 15, 1935, 1095}},
                                           DpiCase{120, {12, 12, 1612, 912}}));

struct ThemeCase {
    const char* name;
    std::optional<FakeOs::RegistryValue> value;
    // No value means that the attribute was never set, which differs from false.
    std::optional<bool> dark;
};

class HostWindowThemeTest : public ::testing::TestWithParam<ThemeCase> {};

TEST_P(HostWindowThemeTest, TitleBarFollowsAppsUseLightTheme) {
    FakeOs os;
    if (GetParam().value) os.registry[FakeOs::registryKey(kPersonalize, kLightTheme)] = *GetParam().value;
    HostWindow window(os);
    ASSERT_TRUE(window.Open(u"Kestrova", {10, 10}, {1280, 720}));
    EXPECT_EQ(os.window(os.mainWindow()).darkTitleBar, GetParam().dark);
}

// The setting asks for light, so 0 gives dark. wrongType also holds 0 and would give dark if its
// type were ignored.
INSTANTIATE_TEST_SUITE_P(
    Values, HostWindowThemeTest,
    ::testing::Values(ThemeCase{"zero", FakeOs::RegistryValue{FakeOs::RegistryType::dword, 0}, true},
                      ThemeCase{"one", FakeOs::RegistryValue{FakeOs::RegistryType::dword, 1}, false},
                      ThemeCase{"missing", std::nullopt, std::nullopt},
                      ThemeCase{"wrongType", FakeOs::RegistryValue{FakeOs::RegistryType::text, 0},
                                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostWindowTheme, ColourisationMessageAppliesTheChangedSetting) {
    FakeOs os;
    const std::u16string key = FakeOs::registryKey(kPersonalize, kLightTheme);
    os.registry[key] = {FakeOs::RegistryType::dword, 1};
    HostWindow window(os);
    ASSERT_TRUE(window.Open(u"Kestrova", {10, 10}, {1280, 720}));
    const WindowHandle main = os.mainWindow();
    EXPECT_EQ(os.window(main).darkTitleBar, false);

    os.registry[key] = {FakeOs::RegistryType::dword, 0};
    EXPECT_EQ(os.window(main).darkTitleBar, false) << "nothing changes before the message";
    EXPECT_EQ(os.send(main, win::kWmDwmColorizationColorChanged), 0);
    EXPECT_EQ(os.window(main).darkTitleBar, true);
}

// Carries the address only: the rectangle must outlive the send.
LParam pointerTo(Rect& rect) {
    return reinterpret_cast<LParam>(&rect);
}

TEST(HostWindowMessages, ChildFillsTheClientAreaHasTheFocusAndTheWindowFollowsDpiChanges) {
    FakeOs os;
    HostWindow window(os);
    ASSERT_TRUE(window.Open(u"Kestrova", {10, 10}, {1280, 720}));
    const WindowHandle main = os.mainWindow();
    // Never created in the fake, which adds a record when the child is first touched.
    const auto child = reinterpret_cast<WindowHandle>(std::uintptr_t(0x9000));

    window.EmbedChild(child);
    EXPECT_EQ(os.window(child).parent, main);
    EXPECT_EQ(os.window(child).rect, (Rect{0, 0, 1280, 720}));
    EXPECT_EQ(os.focus, child);

    // Forgets what opening and embedding sent to the default handling, so that the last check
    // covers only the messages below.
    os.defaultHandled.clear();
    // The fake sends no size message by itself: the record is changed first, then the message is
    // sent with the height 600 in the high word and the width 800 in the low one.
    os.window(main).rect = Rect{10, 10, 810, 610};
    EXPECT_EQ(os.send(main, win::kWmSize, win::kSizeRestored, (600 << 16) | 800), 0);
    EXPECT_EQ(os.window(child).rect, (Rect{0, 0, 800, 600}));
    EXPECT_EQ(os.window(child).repaints, 2);

    os.focus = nullptr;
    EXPECT_EQ(os.send(main, win::kWmActivate, win::kWaActive), 0);
    EXPECT_EQ(os.focus, child);

    // Already in the new scale, so it must be taken over as it is.
    Rect suggested{100, 50, 2020, 1130};
    EXPECT_EQ(os.send(main, win::kWmDpiChanged, (144 << 16) | 144, pointerTo(suggested)), 0);
    EXPECT_EQ(os.window(main).rect, suggested);
    EXPECT_EQ(os.window(main).lastPositionFlags, 0x0014u);

    EXPECT_TRUE(os.defaultHandled.empty()) << "the window's own messages skip the default handling";
}

TEST(HostWindowMessages, DestroyPostsTheQuitMessageOnlyWhenAsked) {
    for (const bool quitWhenClosed : {true, false}) {
        SCOPED_TRACE(quitWhenClosed);
        FakeOs os;
        HostWindow window(os);
        ASSERT_TRUE(window.Open(u"Kestrova", {10, 10}, {1280, 720}));
        window.SetQuitWhenClosed(quitWhenClosed);
        const WindowHandle main = os.mainWindow();

        os.close(main);
        EXPECT_FALSE(os.window(main).alive);
        EXPECT_EQ(os.quitCode, quitWhenClosed ? std::optional<int>(0) : std::nullopt);
        EXPECT_EQ(os.registeredClasses.size(), 1u) << "the class stays while the window object lives";
    }
}

// The host window with the real engine, started with the test application library.
class EngineWindowTest : public ::testing::Test {
  protected:
    engine::EngineProperties properties() {
        os.folder =
            QFileInfo(QStringLiteral(KESTROVA_FIXTURE_APP)).dir().absoluteFilePath("..").toStdU16String();
        os.separator = u'/';
        return BuildEngineProperties(os);
    }

    WindowHandle content() {
        // The null check matters while there is no main window: mainWindow is then null too and
        // would match a parentless record.
        for (const auto& [handle, window] : os.windows)
            if (window.parent && window.parent == os.mainWindow()) return handle;
        return nullptr;
    }

    FakeOs os;
};

TEST_F(EngineWindowTest, EmbedsTheEngineViewAndShowsOnlyAtTheFirstFrame) {
    EngineWindow window(os, properties());
    ASSERT_TRUE(window.Open(u"Kestrova", {10, 10}, {1280, 720}));
    const WindowHandle main = os.mainWindow();

    EXPECT_FALSE(os.window(main).visible);
    EXPECT_TRUE(os.window(main).showCommands.empty());
    ASSERT_NE(content(), nullptr);
    EXPECT_EQ(os.window(content()).rect, (Rect{0, 0, 1280, 720}));
    EXPECT_EQ(os.focus, content());

    // Showing comes after Open has returned, so the test waits for it; the single command then
    // proves that it happened once.
    ASSERT_TRUE(kestrova::test::spinUntil([&] { return os.window(main).visible; }));
    EXPECT_EQ(os.window(main).showCommands, std::vector<int>{win::kSwShowNormal});
}

TEST_F(EngineWindowTest, FontChangeReloadsTheEngineFontsUntilTheControllerIsReleased) {
    // The engine loads this same library into the process, so the function reads the very counter
    // its view increments.
    QLibrary fixture(QStringLiteral(KESTROVA_FIXTURE_APP));
    auto fontReloads = reinterpret_cast<int (*)()>(fixture.resolve("kestrova_fixture_font_reloads"));
    ASSERT_NE(fontReloads, nullptr) << fixture.errorString().toStdString();

    EngineWindow window(os, properties());
    ASSERT_TRUE(window.Open(u"Kestrova", {10, 10}, {1280, 720}));
    const WindowHandle main = os.mainWindow();
    // Starting up may already have counted some, so only the difference is checked.
    const int before = fontReloads();

    os.defaultHandled.clear();
    EXPECT_EQ(os.send(main, win::kWmFontChange), 0);
    EXPECT_EQ(fontReloads(), before + 1);
    EXPECT_EQ(os.defaultHandled, std::vector<Msg>{win::kWmFontChange}) << "then the base handling";

    window.Close();
    os.defaultHandled.clear();
    // Called directly, since send does not reach the procedure of a destroyed window.
    EXPECT_EQ(window.HandleMessage(main, win::kWmFontChange, 0, 0), 0);
    EXPECT_EQ(fontReloads(), before + 1);
    EXPECT_EQ(os.defaultHandled, std::vector<Msg>{win::kWmFontChange});
}

}  // namespace kestrova::host::host_window_test
