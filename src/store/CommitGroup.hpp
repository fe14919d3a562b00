#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

// The import batches of a catch-up, written in one transaction across files instead of one
// each: a small commit rewrites hundreds of index pages that the next batch dirties again, so a
// first import wrote many times what it stores. A batch writes its rows and its cursor together,
// so a cursor never commits without its rows. A failing batch undoes the whole group: a savepoint
// for each batch would let it undo itself alone, but the full-text index writes out its pending
// terms at every savepoint, and the savepoints cost a sixth of the writer's time. The imports
// whose batches went with the group read them again: a file's import sees it at its next batch,
// which no longer continues the stored cursor (IncrementalImport), and any other import at the
// next pass, which finds its fingerprint gone too. The group commits once it is due: it has
// lasted `maximumAge`, changed `maximumChangedRows` rows, or no batch came for `batchGap`, the
// sign that the importer has caught up, so that a change found then is searchable right after
// its batch, as before. Used on the writer's thread only.
class CommitGroup {
public:
    struct Limits {
        std::chrono::steady_clock::duration maximumAge = std::chrono::seconds(2);
        std::int64_t maximumChangedRows = 100000;
        std::chrono::steady_clock::duration batchGap = std::chrono::milliseconds(50);
    };

    CommitGroup() = default;
    explicit CommitGroup(Limits limits) : limits_(limits) {}

    // Runs one batch inside the group's transaction, opening it first when none is open, and
    // commits the group when that makes it due. Rethrows the batch's error after undoing the group.
    void writeBatch(SQLiteConnection& connection, const std::function<void()>& batch);

    // Commits an open group when it is due; for jobs of an import that only read.
    void commitIfDue(SQLiteConnection& connection);

    // Commits an open group now, before a job that is no import batch, and leaves the catch-up.
    void commit(SQLiteConnection& connection);

    // Drops the catch-up cache's pages beyond half its size, entering the catch-up when it has not
    // begun, and leaves an open group open (the pages it changed stay until it commits): before an
    // import that holds much memory of its own while it parses (a large export). The size stays:
    // the import's batch, written once that memory is gone, fills the whole cache again, where a
    // smaller one made it spill its pages to the log and read them back. Until the next batch, a
    // gap between batches does not commit the group (the import is parsing, not caught up; the
    // age and row limits still hold): committed at each gap, each large export's group rewrote
    // the index pages that the next one changed again.
    void shedCatchUpCache(SQLiteConnection& connection);

    bool isOpen() const { return open_; }

    // Groups committed so far; any thread.
    std::uint64_t commits() const { return commits_.load(std::memory_order_relaxed); }

private:
    using Clock = std::chrono::steady_clock;

    bool isDue(SQLiteConnection& connection, Clock::time_point now) const;
    void begin(SQLiteConnection& connection);
    void commitGroup(SQLiteConnection& connection);
    void undoGroup(SQLiteConnection& connection);
    static void rollBack(SQLiteConnection& connection);
    void enterCatchUp(SQLiteConnection& connection);
    void leaveCatchUp(SQLiteConnection& connection);

    Limits limits_;
    bool open_ = false;
    Clock::time_point openedAt_;
    Clock::time_point lastBatchAt_;
    std::int64_t changesAtOpen_ = 0;
    // A large import's batch is on its way: a gap does not make the group due.
    bool batchExpected_ = false;
    // The writer's own settings, put back once the catch-up is over.
    bool catchingUp_ = false;
    std::int64_t savedCacheSize_ = 0;
    // Written on the writer's thread, read on any.
    std::atomic<std::uint64_t> commits_ = 0;
};

}  // namespace vellowstrand
