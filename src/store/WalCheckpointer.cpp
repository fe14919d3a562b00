#include "store/WalCheckpointer.hpp"

#include <algorithm>

#include <pthread.h>
#include <sqlite3.h>

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

WalCheckpointer::Limits WalCheckpointer::Limits::forPageSize(int pageBytes) {
    constexpr int megabyte = 1 << 20;
    const int pagesPerMegabyte = megabyte / std::max(pageBytes, 512);
    return {.backgroundPages = 100 * pagesPerMegabyte, .writerPages = 400 * pagesPerMegabyte};
}

WalCheckpointer::WalCheckpointer(SQLiteConnection& writer, Limits limits)
    : writer_(writer),
      limits_(limits),
      restartAtPages_(limits.writerPages),
      thread_([this](std::stop_token stop) { run(stop); }) {
    sqlite3_wal_hook(writer_.handle(), &WalCheckpointer::afterCommit, this);
}

WalCheckpointer::~WalCheckpointer() {
    sqlite3_wal_hook(writer_.handle(), nullptr, nullptr);
    thread_.request_stop();
    thread_.join();
}

void WalCheckpointer::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !requested_ && !running_; });
}

// On the writer's thread, right after a commit. The thread is asked once for each further
// `backgroundPages` pages and two commits, so that a page that many commits change is copied
// back a few times per log, not after every commit: asked after each commit that alone added
// that many, a first import wrote a third more into the main file.
int WalCheckpointer::afterCommit(void* self, sqlite3* database, const char* name, int pages) {
    auto& checkpointer = *static_cast<WalCheckpointer*>(self);
    if (pages < checkpointer.lastPages_) {
        // The log started over, perhaps after the thread's checkpoint: the counts begin again.
        checkpointer.countFromStart();
    }
    checkpointer.lastPages_ = pages;
    ++checkpointer.commitsSinceRequest_;
    if (pages >= checkpointer.restartAtPages_) {
        checkpointer.restartLog(database, name, pages);
    } else if (pages - checkpointer.requestedAtPages_ >= checkpointer.limits_.backgroundPages &&
               checkpointer.commitsSinceRequest_ >= 2) {
        checkpointer.requestedAtPages_ = pages;
        checkpointer.commitsSinceRequest_ = 0;
        checkpointer.request();
    }
    return SQLITE_OK;
}

// Copies back what the thread left and waits for readers still in the log (the busy handler), so
// that the next commit writes at its start. Once in `writerPages` pages the writer may wait a
// moment: without the wait, searches back to back always left a reader in the log and it grew
// by gigabytes. Readers that hold the log longer than the busy timeout put the next try
// `backgroundPages` further, rather than at every commit. The thread's checkpoint is waited for
// first: SQLite fails a checkpoint at once, busy handler or not, while another one runs.
void WalCheckpointer::restartLog(sqlite3* database, const char* name, int pages) {
    waitUntilIdle();
    const bool restarted =
        sqlite3_wal_checkpoint_v2(database, name, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr) == SQLITE_OK;
    restartAtPages_ = restarted ? limits_.writerPages : pages + limits_.backgroundPages;
}

bool WalCheckpointer::startOver() {
    waitUntilIdle();
    if (sqlite3_wal_checkpoint_v2(writer_.handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK) {
        return false;
    }
    countFromStart();
    lastPages_ = 0;
    return true;
}

void WalCheckpointer::countFromStart() {
    requestedAtPages_ = 0;
    commitsSinceRequest_ = 0;
    restartAtPages_ = limits_.writerPages;
}

void WalCheckpointer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    changed_.notify_all();
}

void WalCheckpointer::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "db-checkpoint");
    // Opened at the first request, when the database is known to keep a log.
    std::unique_ptr<SQLiteConnection> connection;
    while (nextRequest(stop)) {
        checkpoint(connection);
        {
            std::lock_guard lock(mutex_);
            running_ = false;
        }
        changed_.notify_all();
    }
}

bool WalCheckpointer::nextRequest(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // A request still pending at the stop is dropped: closing copies the log back anyway.
    if (!changed_.wait(lock, stop, [this] { return requested_; }) || stop.stop_requested()) {
        return false;
    }
    requested_ = false;
    running_ = true;
    return true;
}

// A failure is left for the next request, or for the writer's own checkpoint once the log is long.
void WalCheckpointer::checkpoint(std::unique_ptr<SQLiteConnection>& connection) const {
    try {
        if (!connection) {
            // Never a new file: an archive moved away meanwhile stays the writer's alone.
            connection =
                std::make_unique<SQLiteConnection>(writer_.path(), SQLiteConnection::OpenMode::readWriteExisting);
            // A connection learns that the file keeps a log by reading it.
            connection->scalarInt("SELECT count(*) FROM sqlite_schema");
        }
        sqlite3_wal_checkpoint_v2(connection->handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } catch (const std::exception&) {
        connection.reset();
    }
}

}  // namespace vellowstrand
