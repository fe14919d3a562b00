#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <filesystem>

#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

// A bare X server has no tray (no program owns the tray selection), like stock GNOME: the
// application runs on it all the same, without its icon, and quits cleanly.
TEST(DesktopWithoutTrayTest, TheApplicationRunsOnAnXServerWithoutATray) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing: scripts/setup installs it";
    testing::FixtureHome home;
    QProcess server;
    // The server picks a free display and writes its number to standard output.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x800x24")});
    ASSERT_TRUE(server.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return server.canReadLine(); }));
    const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine()).trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Nor a tray on the session bus: the user's own desktop must not lend the test one.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + QString::fromStdString((home.path() / "no-bus").string()));
    QProcess application;
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(VELLOWSTRAND_EXECUTABLE), {});
    ASSERT_TRUE(application.waitForStarted());
    EXPECT_TRUE(processEventsUntil([&] { return home.storedSessions() == 4; }));
    EXPECT_EQ(application.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
    ASSERT_TRUE(application.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(application.readAllStandardError());
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(application.exitCode(), 0) << errors.toStdString();
    server.terminate();
    server.waitForFinished(5000);
}

}  // namespace
}  // namespace vellowstrand
