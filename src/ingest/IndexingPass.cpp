#include "ingest/IndexingPass.hpp"

#include <exception>

#include "ingest/ImportLanes.hpp"
#include "ingest/SourceReconciliation.hpp"
#include "ingest/SourceStatusRow.hpp"
#include "store/SQLiteFailure.hpp"

namespace vellowstrand {

namespace {

// The user-visible text of whatever a source threw.
std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Whether the exception being handled is the store's.
bool currentExceptionIsStoreFailure() {
    try {
        throw;
    } catch (const SQLiteFailure&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

IndexingPass::IndexingPass(DatabaseWriter& writer, StatusHandler onStatus, std::stop_token stop)
    : writer_(writer), onStatus_(std::move(onStatus)), stop_(std::move(stop)) {}

void IndexingPass::run(const std::vector<std::unique_ptr<IndexingSource>>& sources) {
    for (const auto& source : sources) {
        if (stop_.stop_requested()) {
            return;
        }
        indexSource(*source);
    }
}

void IndexingPass::indexSource(IndexingSource& source) {
    const auto kind = source.kind();
    SessionDiscovery discovery;
    try {
        if (!source.isDetected()) {
            try {
                record(kind, SourceIndexState::notDetected, std::nullopt);
            } catch (...) {
                // Nothing reads the row back; the update still tells the shell.
            }
            report(kind, SourceIndexState::notDetected);
            return;
        }
        record(kind, SourceIndexState::indexing, std::nullopt);
        report(kind, SourceIndexState::indexing);
        discovery = source.discoverSessions(stop_);
    } catch (...) {
        // A discovery cut short by the stop has nothing to say about the source.
        if (stop_.stop_requested()) {
            return;
        }
        degrade(kind, describeCurrentException());
        return;
    }
    if (kind == SourceKind::openCode) {
        indexOpenCodeSessions(discovery);
    } else {
        indexSessionFiles(kind, discovery);
    }
}

// A failing session does not end the source's pass: one unreadable file must not keep every
// later file out of the archive. The first failure is the one reported.
void IndexingPass::indexSessionFiles(SourceKind source, const SessionDiscovery& discovery) {
    std::optional<std::string> failure;
    const auto keepFirst = [&](const std::string& description) {
        if (!failure) {
            failure = description;
        }
    };
    const auto changesBefore = changeCount();
    if (!importEach(discovery, keepFirst)) {
        noteChangesSince(changesBefore);
        return;
    }
    try {
        writer_.performAndWait([&](SQLiteConnection& connection) {
            reconcileDeletedSessionFiles(connection, source, discovery.foundPaths);
        });
    } catch (...) {
        keepFirst(describeCurrentException());
    }
    noteChangesSince(changesBefore);
    if (failure) {
        degrade(source, *failure);
    } else {
        finishReady(source);
    }
}

void IndexingPass::indexOpenCodeSessions(const SessionDiscovery& discovery) {
    constexpr auto source = SourceKind::openCode;
    std::size_t failedImports = 0;
    // A write that failed (a full disk, say) is the archive's fault, not the export's: its own
    // words are the source's state.
    std::optional<std::string> writeFailure;
    const auto countOrKeep = [&](const std::string& description) {
        if (!currentExceptionIsStoreFailure()) {
            ++failedImports;
        } else if (!writeFailure) {
            writeFailure = description;
        }
    };
    const auto changesBefore = changeCount();
    if (!importEach(discovery, countOrKeep)) {
        noteChangesSince(changesBefore);
        return;
    }
    // A listing that failed in part says nothing about the sessions it left out.
    const bool listingComplete = !discovery.listingFailure;
    const auto failure = writeFailure ? writeFailure : discovery.listingFailure;
    try {
        writer_.performAndWait([&](SQLiteConnection& connection) {
            reconcileOpenCodeSessions(connection, discovery.listedSessionIDs, listingComplete);
        });
    } catch (...) {
        noteChangesSince(changesBefore);
        degrade(source, failure.value_or(describeCurrentException()));
        return;
    }
    noteChangesSince(changesBefore);
    if (failure) {
        degrade(source, *failure);
    } else if (failedImports > 0) {
        const auto count = std::to_string(failedImports);
        try {
            record(source, SourceIndexState::degraded, count + " OpenCode exports failed");
        } catch (...) {
            degrade(source, describeCurrentException());
            return;
        }
        report(source, SourceIndexState::degraded, count + " exports failed");
    } else {
        finishReady(source);
    }
}

bool IndexingPass::importEach(const SessionDiscovery& discovery,
                              const std::function<void(const std::string&)>& onFailure) {
    for (const auto& failure : ImportLanes::run(discovery.imports, stop_, discovery.concurrentImports)) {
        try {
            std::rethrow_exception(failure.error);
        } catch (...) {
            onFailure(describeCurrentException());
        }
    }
    // An import that the stop cut short says nothing about its session.
    return !stop_.stop_requested();
}

// Rows changed on the writer's connection so far, by any job; a change the user made during the
// pass counts as the pass's, which errs on the safe side.
std::int64_t IndexingPass::changeCount() {
    try {
        return writer_.performImportReadAndWait([](SQLiteConnection& connection) { return connection.totalChanges(); });
    } catch (...) {
        return -1;
    }
}

void IndexingPass::noteChangesSince(std::int64_t changesBefore) {
    const auto changesAfter = changeCount();
    if (changesBefore < 0 || changesAfter != changesBefore) {
        changedArchive_ = true;
    }
}

void IndexingPass::finishReady(SourceKind source) {
    try {
        record(source, SourceIndexState::ready, std::nullopt);
    } catch (...) {
        degrade(source, describeCurrentException());
        return;
    }
    report(source, SourceIndexState::ready);
}

void IndexingPass::degrade(SourceKind source, const std::string& description) {
    try {
        record(source, SourceIndexState::degraded, description);
    } catch (...) {
        // The update below still carries the failure that led here.
    }
    report(source, SourceIndexState::degraded, description);
}

void IndexingPass::record(SourceKind source, SourceIndexState state, const std::optional<std::string>& error) {
    writer_.performAndWait(
        [&](SQLiteConnection& connection) { recordSourceStatus(connection, source, state, error); });
}

void IndexingPass::report(SourceKind source, SourceIndexState state, std::optional<std::string> detail) {
    try {
        onStatus_(SourceStatusUpdate{source, state, std::move(detail)});
    } catch (...) {
        // The shell's handler only hands the update over; its failure must not end the pass.
    }
}

}  // namespace vellowstrand
