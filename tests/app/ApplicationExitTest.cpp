#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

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

// One Claude Code session file of `lines` short messages, each with its own id.
void writeLargeClaudeCodeSession(const std::filesystem::path& home, int lines) {
    const std::string sessionID = "5b0c1a2e-3f4d-4e5f-8a6b-7c8d9e0f1a2b";
    const auto folder = home / ".claude/projects/-work-atlas";
    std::filesystem::create_directories(folder);
    std::string text;
    for (int index = 0; index < lines; ++index) {
        const char* role = index % 2 == 0 ? "user" : "assistant";
        text += std::string(R"({"type":")") + role + R"(","uuid":"m)" + std::to_string(index) + R"(","sessionId":")" +
                sessionID + R"(","timestamp":"2026-03-07T14:05:09Z","cwd":"/work/atlas","message":{"role":")" + role +
                R"(","content":"Message )" + std::to_string(index) +
                " of a long session about the request timeout on slow networks.\"}}\n";
    }
    testing::writeFile(folder / (sessionID + ".jsonl"), text);
}

// Quit while one large file is imported ends the program soon, not after the whole file; the next
// start goes on from the last batch committed and stores every message once.
TEST(ApplicationExitTest, SigtermDuringTheImportOfOneLargeFileEndsSoonAndTheNextStartFinishesIt) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build imports about ten times more slowly.
    constexpr int lines = 60000;
#else
    constexpr int lines = 600000;
#endif
    FixtureHome home([](const std::filesystem::path& path) { writeLargeClaudeCodeSession(path, lines); });
    const auto storedMessages = [&] { return home.storedCount("SELECT COUNT(*) FROM messages"); };
    const auto start = [](QProcess& application) {
        application.setProgram(QStringLiteral(VELLOWSTRAND_EXECUTABLE));
        application.start();
        return application.waitForStarted();
    };
    const auto endWithSigterm = [](QProcess& application, int limitMilliseconds) {
        ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
        ASSERT_TRUE(application.waitForFinished(limitMilliseconds)) << "still running after SIGTERM";
        const QString errors = QString::fromLocal8Bit(application.readAllStandardError());
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(application.exitCode(), 0) << errors.toStdString();
    };
    {
        QProcess application;
        ASSERT_TRUE(start(application));
        ASSERT_TRUE(processEventsUntil([&] { return storedMessages() > 0; }));
        // Importing the whole file takes this build a minute or more; ending takes a batch and
        // the archive's close. The limit leaves room for a loaded machine and fails the old wait.
        ASSERT_NO_FATAL_FAILURE(endWithSigterm(application, 20000));
    }
    const auto stoppedAt = storedMessages();
    EXPECT_LT(stoppedAt, lines) << "the import went on to the end of the file";

    QProcess application;
    ASSERT_TRUE(start(application));
    ASSERT_TRUE(processEventsUntil([&] { return storedMessages() >= lines; }, std::chrono::minutes(20)));
    ASSERT_NO_FATAL_FAILURE(endWithSigterm(application, 30000));
    EXPECT_EQ(storedMessages(), lines);
    EXPECT_EQ(home.storedCount("SELECT COUNT(DISTINCT source_message_id) FROM messages"), lines);
    EXPECT_EQ(home.storedCount("SELECT MAX(sequence) FROM messages"), lines - 1);
}

// A display number that no X server on this machine serves.
int deadDisplayNumber() {
    int number = 900;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    return number;
}

std::string deadDisplay() { return ":" + std::to_string(deadDisplayNumber()); }

// An X server that answers the setup of one connection, as the application's own check needs, and
// refuses every connection after it: a server that went away between that check and Qt's connection.
class OneConnectionXServer {
public:
    OneConnectionXServer() : number_(deadDisplayNumber()) {
        std::filesystem::create_directories(socketPath().parent_path());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath().c_str(), sizeof(address.sun_path) - 1);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 4) != 0) {
            throw std::runtime_error("cannot listen at " + socketPath().string());
        }
        server_ = std::jthread([this](std::stop_token stop) { serveOne(stop); });
    }
    ~OneConnectionXServer() {
        server_.request_stop();
        server_.join();
        std::filesystem::remove(socketPath());
    }

    std::string display() const { return ":" + std::to_string(number_); }

private:
    std::filesystem::path socketPath() const { return "/tmp/.X11-unix/X" + std::to_string(number_); }

    // Waits for the one connection without blocking the stop, then closes the listener: the
    // socket file stays, and a connection to it is refused.
    void serveOne(const std::stop_token& stop) {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop.stop_requested() && ::poll(&waiting, 1, 50) == 0) {
        }
        const int connection = stop.stop_requested() ? -1 : ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener_);
        if (connection < 0) {
            return;
        }
        // The client's setup request, then a little-endian success: protocol 11.0, no vendor
        // text, no screens and no pixmap formats.
        char request[4096];
        [[maybe_unused]] const auto received = ::read(connection, request, sizeof request);
        const unsigned char reply[40] = {1, 0, 11, 0, 0, 0, 8, 0,  // success, version, 8 words follow
                                         0, 0, 0, 0, 0, 0, 0x20, 0, 0xff, 0xff, 0x1f, 0,  // release, id base, mask
                                         0, 0, 0, 0, 0, 0, 0xff, 0xff,  // motion buffer, vendor length, request length
                                         0, 0, 0, 0, 32, 32, 8, 255, 0, 0, 0, 0};
        [[maybe_unused]] const auto sent = ::write(connection, reply, sizeof reply);
        char rest[256];
        while (::read(connection, rest, sizeof rest) > 0) {
        }
        ::close(connection);
    }

    int number_;
    int listener_ = -1;
    std::jthread server_;
};

// However the display fails (none named, none answering, a server gone between the application's
// check and Qt's connection, a Wayland display that no compositor serves), the program says so in
// one line naming the display and ends with a failure status, never with Qt's abort and a core dump.
TEST(ApplicationExitTest, WithoutADisplayTheApplicationSaysSoInOneLine) {
    OneConnectionXServer vanishing;
    const std::string gone = vanishing.display();
    const std::string dead = deadDisplay();
    testing::TemporaryDirectory runtime;
    struct Case {
        const char* name;
        std::optional<std::string> display;
        std::optional<std::string> wayland;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"no display", std::nullopt, std::nullopt, {"DISPLAY and WAYLAND_DISPLAY are unset"}},
        {"a display no server answers", dead, std::nullopt, {"cannot open the display \"" + dead + "\""}},
        {"a server gone after the check", gone, std::nullopt,
         {"cannot open the display \"" + gone + "\" named by DISPLAY (Qt could not connect to it)"}},
        {"a dead Wayland display", std::nullopt, "wayland-vellowstrand-dead",
         {"cannot open the display \"wayland-vellowstrand-dead\" named by WAYLAND_DISPLAY"}},
        {"a dead Wayland display and a dead DISPLAY", dead, "wayland-vellowstrand-dead",
         {"\"wayland-vellowstrand-dead\" named by WAYLAND_DISPLAY", "\"" + dead + "\" named by DISPLAY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) {
            environment.remove(QString::fromLatin1(name));
        }
        // Where a Wayland compositor would keep its socket: nothing there.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
        if (c.display) {
            environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(*c.display));
        }
        if (c.wayland) {
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromStdString(*c.wayland));
        }
        application.setProcessEnvironment(environment);
        application.start(QStringLiteral(VELLOWSTRAND_EXECUTABLE), {});
        ASSERT_TRUE(application.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(application.readAllStandardError()).trimmed();
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(application.exitCode(), 1) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1Char('\n'))) << errors.toStdString();
        for (const auto& part : c.said) {
            EXPECT_TRUE(errors.contains(QString::fromStdString(part))) << errors.toStdString();
        }
        EXPECT_TRUE(errors.contains(QStringLiteral("QT_QPA_PLATFORM=offscreen"))) << errors.toStdString();
    }
}

}  // namespace
}  // namespace vellowstrand
