#include "app/SingleInstance.hpp"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/FileDescriptor.hpp"

namespace vellowstrand {

namespace {

constexpr const char* socketName = "vellowstrand.socket";
// A running instance answers at once; a hung one must not hold up the new launch for long.
constexpr int connectMilliseconds = 2000;
constexpr int replyMilliseconds = 3000;
// Longer than any request; a client that sends more is cut off.
constexpr qint64 maximumRequestBytes = 64;

QString serverName(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Held while a launch decides between handing over and listening, so that two launches at the
// same moment cannot both find no instance and both listen.
FileDescriptor lockBeside(const std::filesystem::path& socketPath) {
    return *lockFile(socketPath.string() + ".lock", true);
}

}  // namespace

std::filesystem::path SingleInstance::socketFolder(const char* runtimeDirectory, uid_t uid) {
    return runtimeFolder(runtimeDirectory, uid);
}

std::filesystem::path SingleInstance::defaultSocketPath() {
    return socketFolder(std::getenv("XDG_RUNTIME_DIR"), ::geteuid()) / socketName;
}

SingleInstance::SingleInstance(std::filesystem::path socketPath, std::function<std::string()> answerReopen,
                               QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), answerReopen_(std::move(answerReopen)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim() {
    ensurePrivateFolder(socketPath_.parent_path());
    const FileDescriptor lock = lockBeside(socketPath_);
    if (handOver()) {
        return Claim::handedOver;
    }
    listen();
    return Claim::running;
}

bool SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(serverName(socketPath_));
    if (!socket.waitForConnected(connectMilliseconds)) {
        return false;  // no socket, or a stale one nobody listens on
    }
    socket.write(QByteArray(reopenRequest) + '\n');
    socket.waitForBytesWritten(connectMilliseconds);
    const QDeadlineTimer deadline(replyMilliseconds);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
    }
    if (socket.canReadLine()) {
        reply_ = socket.readLine(maximumRequestBytes).trimmed().toStdString();
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen() {
    const QString name = serverName(socketPath_);
    // Nobody answered on it: what is left is the socket of an instance that ended without
    // closing it.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    // The socket is made in a private temporary folder, given mode 0700 and then moved into
    // place, so it is never reachable by others, not even for a moment.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        throw std::runtime_error("cannot listen on " + socketPath_.string() + ": " +
                                 server_->errorString().toStdString());
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { readRequest(connection); });
        readRequest(connection);
    }
}

void SingleInstance::readRequest(QLocalSocket* connection) {
    if (!connection->canReadLine()) {
        if (connection->bytesAvailable() > maximumRequestBytes) {
            connection->abort();
        }
        return;
    }
    const QByteArray request = connection->readLine(maximumRequestBytes).trimmed();
    if (request == reopenRequest) {
        connection->write(QByteArray::fromStdString(answerReopen_()) + '\n');
        connection->flush();
    }
    connection->disconnectFromServer();
}

}  // namespace vellowstrand
