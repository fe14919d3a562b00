#pragma once

#include <QObject>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/Paths.hpp"

class QLocalServer;
class QLocalSocket;

namespace vellowstrand {

// One running application per user, whichever archive it opens: the socket lives in the user's
// runtime folder. The first launch listens on it, and only this user can reach it; a later launch
// hands its request to that one and ends. (Launches with different runtime folders, from a desktop
// session and an ssh login, never meet here: the archive's own lock refuses the later one.) UI
// thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The one request a later launch sends, on one line.
    static constexpr const char* reopenRequest = "reopen";
    // The running instance's answers: its main window came forward, or there was none yet.
    static constexpr const char* windowShownReply = "shown";
    static constexpr const char* noWindowReply = "no-window";

    // The socket's folder: `runtimeDirectory` ($XDG_RUNTIME_DIR) when it is absolute, else the
    // folder "vellowstrand-<uid>" under /tmp.
    static std::filesystem::path socketFolder(const char* runtimeDirectory, uid_t uid);
    // The socket of this user, from the environment.
    static std::filesystem::path defaultSocketPath();

    enum class Claim {
        // This process is the running instance now and listens for later launches.
        running,
        // Another instance runs and has taken the request; `reply` holds its answer.
        handedOver,
    };

    // `answer` runs the request of a later launch and gives the reply line.
    SingleInstance(std::filesystem::path socketPath, std::function<std::string()> answerReopen,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // Either hands "reopen" to the instance listening on the socket, or, when none answers,
    // replaces a stale socket and listens on it. Two launches at once are ordered by a lock file
    // beside the socket, so exactly one of them listens. Throws std::runtime_error when the
    // folder is not private to this user or the socket cannot be made.
    Claim claim();
    // The running instance's answer after a hand-over; empty when it gave none in time.
    const std::string& reply() const { return reply_; }

    const std::filesystem::path& socketPath() const { return socketPath_; }

private:
    bool handOver();
    void listen();
    void acceptConnections();
    void readRequest(QLocalSocket* connection);

    // Set in the constructor, then constant.
    const std::filesystem::path socketPath_;
    const std::function<std::string()> answerReopen_;
    // UI thread only.
    QLocalServer* server_ = nullptr;
    std::string reply_;
};

}  // namespace vellowstrand
