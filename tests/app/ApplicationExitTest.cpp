#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "app/AppModel.hpp"
#include "app/MainWindowController.hpp"
#include "ui/Preferences.hpp"
#include "support/TestSupport.hpp"
#include "store/StoreTestRows.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"

namespace vellowstrand {
namespace {

using testing::FixtureHome;
using testing::processEventsUntil;

size_t threadsOfThisProcess() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

std::string threadNames() {
    std::string names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        names += testing::readFile(task.path() / "comm");
    }
    return names;
}

TEST(ApplicationExitTest, QuitStopsEveryThreadTheApplicationStarted) {
    FixtureHome home;
    const size_t threadsBefore = threadsOfThisProcess();
    {
        Preferences preferences(QString::fromStdString((home.path() / "settings.conf").string()));
        AppModel model(AppModel::Options{.preferences = &preferences});
        QObject::connect(&model, &AppModel::startupFinished, &model, [&model] {
            ASSERT_NE(model.mainWindow(), nullptr) << "the launch showed the main window";
            model.mainWindow()->quitAction()->trigger();
        });
        QApplication::exec();
        EXPECT_GT(threadsOfThisProcess(), threadsBefore);
    }
    // Qt's shared pool (its image scaling uses it) keeps idle threads of its own for a while.
    QThreadPool::globalInstance()->waitForDone();
    // A joined thread may take a moment to leave the process's list.
    processEventsUntil([&] { return threadsOfThisProcess() == threadsBefore; }, std::chrono::seconds(5));
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << threadNames();
}

TEST(ApplicationExitTest, TheApplicationIndexesAHomeAndEndsCleanlyOnSigterm) {
    FixtureHome home;
    QProcess application;
    application.setProgram(QStringLiteral(VELLOWSTRAND_EXECUTABLE));
    application.start();
    ASSERT_TRUE(application.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return home.storedSessions() == 4; }));
    ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
    ASSERT_TRUE(application.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(application.readAllStandardError());
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(application.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("runtime error"))) << errors.toStdString();
}

// A display number that no X server on this machine serves.
std::string deadDisplay() {
    int number = 900;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    return ":" + std::to_string(number);
}

// Without a display, or with one that no server answers, the program says which in one line and
// ends with a failure status, never with Qt's abort and a core dump.
TEST(ApplicationExitTest, WithoutADisplayTheApplicationSaysSoInOneLine) {
    const std::string dead = deadDisplay();
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::string said;
    };
    const Case cases[] = {
        {"no display", std::nullopt, "DISPLAY and WAYLAND_DISPLAY are unset"},
        {"a display no server answers", dead, "cannot open the display \"" + dead + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        if (c.display) {
            environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(*c.display));
        }
        application.setProcessEnvironment(environment);
        application.start(QStringLiteral(VELLOWSTRAND_EXECUTABLE), {});
        ASSERT_TRUE(application.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(application.readAllStandardError()).trimmed();
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(application.exitCode(), 1) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1Char('\n'))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QString::fromStdString(c.said))) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen"))) << errors.toStdString();
    }
}

}  // namespace
}  // namespace vellowstrand
