#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <filesystem>

#include "app/AppModel.hpp"
#include "app/StatusWindow.hpp"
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
        AppModel model(AppModel::Options{});
        StatusWindow window(model);
        QObject::connect(&model, &AppModel::mainWindowRequested, &window, [&window] { window.show(); });
        QObject::connect(&model, &AppModel::startupFinished, &window, [&window] { window.quitAction()->trigger(); });
        QApplication::exec();
        EXPECT_GT(threadsOfThisProcess(), threadsBefore);
    }
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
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
