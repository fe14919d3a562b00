#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ingest/IndexingSource.hpp"
#include "store/DatabaseWriter.hpp"
#include "store/SharedRecords.hpp"

namespace vellowstrand {

// One indexing pass over the sources, one after the other: for each it records and reports
// the source's state, imports every discovered session (a few at a time), marks the stored
// sessions whose source copy has gone, and records and reports the outcome. Runs on the
// coordinator's pass thread; the status rows and reconcile steps run on the writer. Never throws:
// a source's failure becomes its degraded state and the next source still follows.
class IndexingPass {
public:
    using StatusHandler = std::function<void(SourceStatusUpdate)>;

    // Once stop is requested the pass ends before the next source or session, a running agent
    // tool is ended, and the source it stopped in gets no further state.
    IndexingPass(DatabaseWriter& writer, StatusHandler onStatus, std::stop_token stop = {});

    void run(const std::vector<std::unique_ptr<IndexingSource>>& sources);

    // Whether the pass's imports and reconciliations changed any row. Status rows do not count:
    // every pass writes them.
    bool changedArchive() const { return changedArchive_; }

private:
    void indexSource(IndexingSource& source);
    void indexSessionFiles(SourceKind source, const SessionDiscovery& discovery);
    void indexOpenCodeSessions(const SessionDiscovery& discovery);
    // False once stop is requested. onFailure gets each failure's description, in discovery order,
    // inside the handler of its exception.
    bool importEach(const SessionDiscovery& discovery, const std::function<void(const std::string&)>& onFailure);

    std::int64_t changeCount();
    void noteChangesSince(std::int64_t changesBefore);
    void finishReady(SourceKind source);
    void degrade(SourceKind source, const std::string& description);
    void record(SourceKind source, SourceIndexState state, const std::optional<std::string>& error);
    void report(SourceKind source, SourceIndexState state, std::optional<std::string> detail = std::nullopt);

    DatabaseWriter& writer_;
    StatusHandler onStatus_;
    std::stop_token stop_;
    bool changedArchive_ = false;
};

}  // namespace vellowstrand
