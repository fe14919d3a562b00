/*
 * Sets preferences through one instance and reads them back through a second one on the same file,
 * then checks where the default file lies. Between the two, signal spies confirm that each change
 * is announced once.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/TestSupport.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand {
namespace {

TEST(PreferencesTest, DefaultsThenStoredValuesThatSurviveANewInstance) {
    testing::TemporaryDirectory folder;
    // The test itself creates only the temporary folder, so storing the values also depends on the
    // Vellowstrand folder inside it being made.
    const QString file = QString::fromStdString((folder / "Vellowstrand/Vellowstrand.conf").string());
    {
        Preferences preferences(file);
        EXPECT_TRUE(preferences.showMenuBarExtra());
        EXPECT_EQ(preferences.globalShortcutPreset(), std::nullopt);
        EXPECT_EQ(preferences.resumeTerminal(), std::nullopt);

        // The spies are connected before the setters run, and each setter moves away from the
        // default asserted above, so exactly one signal is due from each.
        QSignalSpy shown(&preferences, &Preferences::showMenuBarExtraChanged);
        QSignalSpy terminal(&preferences, &Preferences::resumeTerminalChanged);
        QSignalSpy shortcut(&preferences, &Preferences::globalShortcutPresetChanged);
        preferences.setShowMenuBarExtra(false);
        preferences.setResumeTerminal(QStringLiteral("iTerm2"));
        preferences.setGlobalShortcutPreset(QStringLiteral("commandShiftSpace"));
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(terminal.count(), 1);
        EXPECT_EQ(shortcut.count(), 1);
    }
    // The first instance is destroyed at the end of its block, so values written as late as its
    // destruction are in the file before this one reads it.
    Preferences reopened(file);
    EXPECT_FALSE(reopened.showMenuBarExtra());
    EXPECT_EQ(reopened.resumeTerminal(), QStringLiteral("iTerm2"));
    EXPECT_EQ(reopened.globalShortcutPreset(), QStringLiteral("commandShiftSpace"));
}

TEST(PreferencesTest, TheDefaultFileLivesInTheConfigurationFolder) {
    // The variable has to be set in the test's environment; if it is missing, the expected path
    // begins at the root folder.
    const QString expected = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Vellowstrand/Vellowstrand.conf";
    EXPECT_EQ(Preferences::defaultFilePath(), expected);
}

}  // namespace
}  // namespace vellowstrand
