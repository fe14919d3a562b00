/*
 * Checks how a terminal choice travels from the settings model through the app model to the shared
 * preferences, using a faked set of installed terminals.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/AppModel.hpp"
#include "app/AppSettingsModel.hpp"
#include "ui/Preferences.hpp"
#include "ui/ResumeTestSupport.hpp"

namespace vellowstrand {
namespace {

// The settings' terminal picker offers the terminals installed now, shows the model's preferred
// terminal, and a choice is published by the model before it is stored.
TEST(AppSettingsModelTest, TerminalPickerFollowsTheModelAndStoresTheChoice) {
    testing::TemporaryDirectory folder;
    testing::FakeTerminalPath terminals{"xterm"};
    // Must differ from the later choice: this old value is how the signal handler below can tell
    // that storing has not happened yet.
    Preferences::shared().setResumeTerminal(QStringLiteral("iTerm2"));
    AppModel model(AppModel::Options{.databasePath = folder / "history.sqlite", .launch = false});
    AppSettingsModel settings(model, Preferences::shared());

    // xterm gets no entry under its own name, only the generic one.
    EXPECT_EQ(settings.installedTerminals(), (std::vector<SettingsChoice>{{"terminal", "Terminal"}}));
    // Added after the settings model exists, so a list cached at construction would fail the next
    // check.
    terminals.add("ghostty");
    EXPECT_EQ(settings.installedTerminals(),
              (std::vector<SettingsChoice>{{"terminal", "Terminal"}, {"ghostty", "Ghostty"}}));
    // The preferences still hold iTerm2, which is not among the choices offered, yet the picker
    // shows the generic entry.
    EXPECT_EQ(settings.resumeTerminal(), (SettingsChoice{"terminal", "Terminal"}));

    QSignalSpy changed(&settings, &SettingsModel::changed);
    // Starts empty, so a signal that never fires also fails the comparison below.
    std::optional<QString> storedWhenPublished;
    QObject::connect(&model, &AppModel::resumeTerminalChanged,
                     [&] { storedWhenPublished = Preferences::shared().resumeTerminal(); });
    settings.setResumeTerminal("ghostty");
    EXPECT_EQ(model.resumeTerminal(), ResumeTerminal(ResumeTerminal::Case::ghostty));
    EXPECT_EQ(settings.resumeTerminal(), (SettingsChoice{"ghostty", "Ghostty"}));
    EXPECT_EQ(storedWhenPublished, QStringLiteral("iTerm2")) << "published before it is stored";
    EXPECT_EQ(Preferences::shared().resumeTerminal(), QStringLiteral("ghostty"));
    EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace vellowstrand
