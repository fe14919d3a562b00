#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace vellowstrand {

class SQLiteConnection;

// Copies the write-ahead log back into the database on a thread and connection of its own.
// SQLite's automatic checkpoint runs inside the commit that crosses its limit, so the writer
// stopped for it: up to a second at a time in a first import, with every importer waiting.
// Each time commits have added `backgroundPages` pages to the log, this thread checkpoints what
// it can while the writer goes on; always two commits or more at once, so that a page both
// change is copied back once (a catch-up's commits add hundreds of MB each and rewrite most of
// the index pages the commit before wrote). The log starts over only when the writer begins a
// transaction with every page copied back, which a writer that never pauses rarely does; so
// once the log holds `writerPages` pages, the committing writer copies back the rest itself, as
// SQLite's own checkpoint would, and the log grows no longer than a catch-up let it grow before.
// That checkpoint also waits for the readers of the log to finish, as searches back to back
// would otherwise always leave one and the log would never start over.
class WalCheckpointer {
public:
    struct Limits {
        int backgroundPages;
        int writerPages;

        // About 100 MB and 400 MB of log, whatever the database's page size.
        static Limits forPageSize(int pageBytes);
    };

    // Watches the commits of `writer`, which must outlive this, and checkpoints its database;
    // SQLite's automatic checkpoint of that connection is replaced.
    WalCheckpointer(SQLiteConnection& writer, Limits limits);
    ~WalCheckpointer();

    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Copies the whole log back and empties its file, so that the main file alone holds the
    // archive; waits up to the writer's busy timeout for readers of the log. Returns false when
    // the log stays: a reader held an older snapshot longer, or the copy failed (a full disk).
    // On the writer's thread, outside a transaction.
    bool startOver();

    // Waits until no checkpoint of the thread is asked for or running. Only the writer's commits
    // ask for one, so on the writer's thread none starts until the writer commits again.
    void waitUntilIdle();

private:
    static int afterCommit(void* self, sqlite3* database, const char* name, int pages);
    void restartLog(sqlite3* database, const char* name, int pages);
    void countFromStart();
    void request();
    void run(std::stop_token stop);
    bool nextRequest(std::stop_token stop);
    void checkpoint(std::unique_ptr<SQLiteConnection>& connection) const;

    // Set in the constructor, then constant.
    SQLiteConnection& writer_;
    const Limits limits_;
    // Writer's thread only: the log's length at the last request, the commits since, and the
    // length at which the writer next copies back the rest and starts the log over itself.
    int requestedAtPages_ = 0;
    int commitsSinceRequest_ = 0;
    int restartAtPages_;
    // The log's length after the last commit: a shorter one means it started over.
    int lastPages_ = 0;
    // Guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool requested_ = false;
    bool running_ = false;
    // Last: the thread stops before the members it uses go.
    std::jthread thread_;
};

}  // namespace vellowstrand
