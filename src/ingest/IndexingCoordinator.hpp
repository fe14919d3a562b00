#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "ingest/DirectoryWatcher.hpp"
#include "ingest/IndexingPass.hpp"
#include "ingest/IndexingScheduler.hpp"
#include "ingest/IndexingSource.hpp"
#include "ingest/SettleScheduler.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/SerialExecutor.hpp"
#include "platform/WakeEvent.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// Keeps the archive current: a pass at start, shortly after changes under the watched source
// roots, after every archive, unarchive or delete (scheduleRefresh), and periodically; never
// two passes at once. A control thread keeps the schedule and never waits on the database or
// on files; a pass thread runs the passes and calls onStatus for every state change of a
// source, in order, and onPassEnded once each pass is over. The archive is settled
// (DatabaseWriter::settleAfterImport) on the pass thread when SettleScheduler says so, before the
// end of a pass that calls for it is told.
class IndexingCoordinator {
public:
    using StatusHandler = IndexingPass::StatusHandler;
    // Told whether the pass changed the archive (IndexingPass::changedArchive).
    using PassEndHandler = std::function<void(bool changedArchive)>;

    // The sources in pass order (Claude Code, Codex, Gemini CLI, OpenCode). No work starts.
    IndexingCoordinator(std::shared_ptr<DatabaseWriter> writer, std::vector<std::unique_ptr<IndexingSource>> sources,
                        StatusHandler onStatus, PassEndHandler onPassEnded = {});

    // Stops the watchers, then the scheduling, then waits for a running pass, which ends
    // before its next session.
    ~IndexingCoordinator();

    IndexingCoordinator(const IndexingCoordinator&) = delete;
    IndexingCoordinator& operator=(const IndexingCoordinator&) = delete;

    // Watches every source root, runs the first pass and starts the periodic passes; returns
    // at once. Only the first call does anything.
    void start();

    // Asks for a pass soon (debounced); a request that finds a pass running is dropped.
    void scheduleRefresh();

private:
    void controlLoop();
    void armTimer(const std::optional<IndexingScheduler::Instant>& deadline);
    void runPass();
    void settleArchive();
    std::optional<IndexingScheduler::Instant> nextDeadline() const;

    // Set in the constructor, then constant; the sources are used by the pass thread only.
    std::shared_ptr<DatabaseWriter> writer_;
    std::vector<std::unique_ptr<IndexingSource>> sources_;
    StatusHandler onStatus_;
    PassEndHandler onPassEnded_;

    // Guarded by mutex_.
    std::mutex mutex_;
    IndexingScheduler scheduler_;
    SettleScheduler settling_;
    bool started_ = false;

    // Any thread: requests a stop, wakes the control thread.
    std::stop_source stop_;
    WakeEvent wakeEvent_;
    // Control thread only.
    FileDescriptor timer_;
    // The thread that calls start(), then the destructor.
    std::vector<std::unique_ptr<DirectoryWatcher>> watchers_;
    // The pass thread and the control thread.
    SerialExecutor passes_{"indexing-pass"};
    std::thread control_;
};

}  // namespace vellowstrand
