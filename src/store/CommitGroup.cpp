/*
 * Groups import batches into one SQLite transaction and enlarges the page cache while they keep
 * coming. writeBatch opens the group on demand and checks whether it is due before and after the
 * batch; commit ends both the group and the catch-up settings. The flags for the open group and
 * for the catch-up are separate, since many groups can commit during one catch-up.
 */
#include "store/CommitGroup.hpp"

#include <string>

namespace vellowstrand {

namespace {

// 128 MB of page cache (a negative size counts KiB): a catch-up revisits the same index pages
// across many files.
constexpr const char* catchUpSettingsSQL = "PRAGMA cache_size = -131072;";
// A lower size drops the clean pages beyond it at once; the size then goes back.
constexpr const char* shedCatchUpCacheSQL = "PRAGMA cache_size = -65536; PRAGMA cache_size = -131072;";

}  // namespace

void CommitGroup::writeBatch(SQLiteConnection& connection, const std::function<void()>& batch) {
    commitIfDue(connection);
    if (!open_) {
        begin(connection);
    }
    batchExpected_ = false;
    try {
        batch();
    } catch (...) {
        undoGroup(connection);
        throw;
    }
    // Taken after the batch, so its own running time is no gap: an 80 ms batch would otherwise
    // pass the default 50 ms at once.
    lastBatchAt_ = Clock::now();
    commitIfDue(connection);
}

void CommitGroup::undoGroup(SQLiteConnection& connection) {
    open_ = false;
    // SQLite itself rolls back on some errors, such as a full disk, and then no transaction is
    // left to undo.
    if (connection.isInTransaction()) {
        rollBack(connection);
    }
}

void CommitGroup::rollBack(SQLiteConnection& connection) {
    try {
        connection.execute("ROLLBACK");
    } catch (...) {
        // The error that led here is the one reported.
    }
}

void CommitGroup::commitIfDue(SQLiteConnection& connection) {
    if (open_ && isDue(connection, Clock::now())) {
        commitGroup(connection);
    }
}

void CommitGroup::commit(SQLiteConnection& connection) {
    if (open_) {
        commitGroup(connection);
    }
    // Checked even with no group open, as an undone or already committed group leaves the catch-up
    // on.
    if (catchingUp_) {
        leaveCatchUp(connection);
    }
}

bool CommitGroup::isDue(SQLiteConnection& connection, Clock::time_point now) const {
    return now - openedAt_ >= limits_.maximumAge || (!batchExpected_ && now - lastBatchAt_ >= limits_.batchGap) ||
           connection.totalChanges() - changesAtOpen_ >= limits_.maximumChangedRows;
}

void CommitGroup::begin(SQLiteConnection& connection) {
    if (!catchingUp_) {
        enterCatchUp(connection);
    }
    connection.execute("BEGIN IMMEDIATE");
    open_ = true;
    openedAt_ = lastBatchAt_ = Clock::now();
    // The connection's count runs on across groups, so each group measures from its own start.
    changesAtOpen_ = connection.totalChanges();
}

void CommitGroup::commitGroup(SQLiteConnection& connection) {
    open_ = false;
    try {
        connection.execute("COMMIT");
    } catch (...) {
        rollBack(connection);
        throw;
    }
    commits_.fetch_add(1, std::memory_order_relaxed);
}

void CommitGroup::shedCatchUpCache(SQLiteConnection& connection) {
    if (!catchingUp_) {
        enterCatchUp(connection);
    }
    connection.execute(shedCatchUpCacheSQL);
    batchExpected_ = true;
}

void CommitGroup::enterCatchUp(SQLiteConnection& connection) {
    // Read before the larger size is set; callers check catchingUp_ first, or a second entry would
    // save the catch-up size as the writer's own.
    savedCacheSize_ = connection.scalarInt("PRAGMA cache_size");
    connection.execute(catchUpSettingsSQL);
    catchingUp_ = true;
}

void CommitGroup::leaveCatchUp(SQLiteConnection& connection) {
    catchingUp_ = false;
    batchExpected_ = false;
    connection.execute("PRAGMA cache_size = " + std::to_string(savedCacheSize_));
}

}  // namespace vellowstrand
