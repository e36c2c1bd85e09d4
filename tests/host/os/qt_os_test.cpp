/*
 * Reads one theme value through QtOs from a settings file in the text form of a registry export.
 * Each case puts its own content at the user settings path, or leaves no file there, before asking
 * a new QtOs for the value. A well-formed dword gives its number; a missing file, key or value, or
 * an entry of another form, gives nothing.
 */
#include "os/qt_os.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrova::host::qt_os_test {

const std::u16string kPersonalize = u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

struct SettingsCase {
    const char* name;
    const char* content;  // none: no settings file
    // Nothing and 0 are different answers: a stored 0 must not pass for a missing value.
    std::optional<std::uint32_t> expected;
};

class QtOsUserSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(QtOsUserSettingsTest, ReadsTheThemeValueAsARegistryWould) {
    const QString path = QtOs::userSettingsPath();
    // The cases share this path, and "noFile" holds only if an earlier case's file is gone.
    QFile::remove(path);
    if (GetParam().content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        // Leaving this block closes the file, which flushes the content before QtOs reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().content);
    }
    QtOs os;
    EXPECT_EQ(os.readUserDword(kPersonalize, u"AppsUseLightTheme"), GetParam().expected);
}

// Ends in a line break so that the entry joined to it starts its own line.
#define PERSONALIZE "[Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize]\n"

// "tooLong" has nine digits, one more than a 32-bit value needs in hexadecimal, and is refused
// although they are all zero.
INSTANTIATE_TEST_SUITE_P(
    Files, QtOsUserSettingsTest,
    ::testing::Values(
        SettingsCase{"zero", PERSONALIZE "AppsUseLightTheme=dword:00000000\n", 0u},
        SettingsCase{"one",
                     "; exported\n" PERSONALIZE "Other=dword:00000000\nAppsUseLightTheme = dword:00000001\n",
                     1u},
        SettingsCase{"namesIgnoreCase",
                     "[software\\microsoft\\windows\\currentversion\\themes\\personalize]\r\n"
                     "appsuselighttheme=DWORD:0\r\n",
                     0u},
        SettingsCase{"noFile", nullptr, std::nullopt},
        SettingsCase{"noValue", PERSONALIZE "SystemUsesLightTheme=dword:00000000\n", std::nullopt},
        SettingsCase{"otherKey", "[Software\\Other]\nAppsUseLightTheme=dword:00000000\n", std::nullopt},
        SettingsCase{"textValue", PERSONALIZE "AppsUseLightTheme=\"0\"\n", std::nullopt},
        SettingsCase{"bareNumber", PERSONALIZE "AppsUseLightTheme=0\n", std::nullopt},
        SettingsCase{"tooLong", PERSONALIZE "AppsUseLightTheme=dword:000000000\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace kestrova::host::qt_os_test
