#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <filesystem>

#include "app/AppModel.hpp"
#include "app/MainWindowController.hpp"
#include "ui/Preferences.hpp"
#include "support/TestSupport.hpp"
#include "store/SQLiteConnection.hpp"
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

std::int64_t storedSessions(const std::filesystem::path& database) {
    if (!std::filesystem::exists(database)) {
        return 0;
    }
    try {
        SQLiteConnection connection(database, SQLiteConnection::OpenMode::readOnly);
        return connection.scalarInt("SELECT COUNT(*) FROM sessions");
    } catch (const std::exception&) {
        return 0;  // not migrated yet
    }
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
    ASSERT_TRUE(processEventsUntil([&] { return storedSessions(home.databasePath()) == 4; }));
    ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
    ASSERT_TRUE(application.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(application.readAllStandardError());
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(application.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("runtime error"))) << errors.toStdString();
}

TEST(ApplicationExitTest, WithoutADisplayTheApplicationSaysSoInOneLine) {
    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(VELLOWSTRAND_EXECUTABLE), {});
    ASSERT_TRUE(application.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(application.readAllStandardError()).trimmed();
    EXPECT_NE(application.exitCode(), 0);
    EXPECT_FALSE(errors.contains(QLatin1Char('\n')));
    EXPECT_TRUE(errors.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen"))) << errors.toStdString();
}

}  // namespace
}  // namespace vellowstrand
