// Transcript loading: the session with the most messages, as the transcript view loads it, and
// the content of its tool blocks as the view fetches it when an invocation is expanded.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "store/SQLiteConnection.hpp"
#include "store/SessionService.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/LatencySummary.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

// Finds the session with the most messages, times loading its preview, then times fetching the
// content of its tool blocks. The preview is loaded in two ways, with a new service each round and
// with one shared service. The last preview from the shared service supplies the block ids for the
// rest: grouped by tool call for single expansions, and as one flat list for fetching everything.
// The loads must therefore come before the tool timings.
constexpr int rounds = 10;

// An empty session ID means that no session was found.
struct Largest {
    std::string sessionID;
    std::int64_t messages = 0;
};

Largest largestSession(const std::filesystem::path& database) {
    SQLiteConnection connection(database, SQLiteConnection::OpenMode::readOnly);
    // Subagent sessions are left out, and the inner join also drops sessions without messages, so
    // a database holding only those counts as empty.
    auto statement = connection.prepare(
        "SELECT m.session_id, COUNT(*) AS count FROM messages m JOIN sessions s ON s.id = m.session_id "
        "WHERE s.is_subagent = 0 GROUP BY m.session_id ORDER BY count DESC LIMIT 1");
    // No row gives the default value, whose empty ID makes main stop with status 1.
    if (!statement.step()) return {};
    return {statement.columnText(0).value_or(""), statement.columnInt64(1)};
}

// Errors count as tool content too, beside calls and results.
bool isToolBlock(const PreviewBlock& block) {
    return block.type == ContentBlockType::toolCall || block.type == ContentBlockType::toolResult ||
           block.type == ContentBlockType::error;
}

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "loading the largest transcript and its tool blocks");
    const Largest largest = largestSession(arguments.database);
    if (largest.sessionID.empty()) {
        std::fprintf(stderr, "transcript: the database holds no session; run bench_cold_import first\n");
        return 1;
    }

    // A new service per load includes opening its connection, as the first selection does.
    std::vector<double> firstLoads;
    for (int round = 0; round < rounds; ++round) {
        SessionService service(arguments.database);
        const Stopwatch stopwatch;
        service.loadPreview(largest.sessionID).get();
        firstLoads.push_back(stopwatch.milliseconds());
    }
    SessionService service(arguments.database);
    std::vector<double> loads;
    std::optional<SessionPreview> preview;
    for (int round = 0; round < rounds; ++round) {
        const Stopwatch stopwatch;
        // Each round replaces the preview, and the last one is used below.
        preview = service.loadPreview(largest.sessionID).get();
        loads.push_back(stopwatch.milliseconds());
    }
    std::size_t blocks = 0;
    std::vector<std::string> toolBlockIDs;
    std::map<std::string, std::vector<std::string>> invocations;  // tool call id -> its blocks
    for (const PreviewMessage& message : preview->messages) {
        blocks += message.blocks.size();
        for (const PreviewBlock& block : message.blocks) {
            if (!isToolBlock(block)) continue;
            toolBlockIDs.push_back(block.id);
            // A call and its result share this id, so one expansion fetches both. Blocks without
            // an id are counted only in the flat list.
            if (block.toolCallID) invocations[*block.toolCallID].push_back(block.id);
        }
    }
    std::printf("transcript: largest session holds %lld messages; %zu visible messages with %zu blocks\n",
                static_cast<long long>(largest.messages), preview->messages.size(), blocks);
    std::printf("  load with a new connection  %s\n", LatencySummary::of(firstLoads).text().c_str());
    std::printf("  load on an open connection  %s\n", LatencySummary::of(loads).text().c_str());

    std::vector<double> expansions;
    // The map is ordered by call id, so the cap of 200 below takes the first 200 ids in sort
    // order, not the first in the transcript.
    for (const auto& [callID, ids] : invocations) {
        const Stopwatch stopwatch;
        service.loadToolBlocks(largest.sessionID, ids).get();
        expansions.push_back(stopwatch.milliseconds());
        if (expansions.size() == 200) break;
    }
    std::printf("  expand one tool invocation  %s\n", LatencySummary::of(expansions).text().c_str());

    // SQLite caps the parameters of one statement; ask in pieces as large as it allows.
    constexpr std::size_t chunk = 30'000;
    std::size_t contentBytes = 0;
    const Stopwatch allTools;
    // With 70,000 ids the pieces are 0 to 30,000, 30,000 to 60,000 and 60,000 to 70,000; the
    // minimum cuts the last one short. Without tool blocks the loop does not run.
    for (std::size_t start = 0; start < toolBlockIDs.size(); start += chunk) {
        const auto end = std::min(toolBlockIDs.size(), start + chunk);
        for (const PreviewBlock& block :
             service.loadToolBlocks(largest.sessionID, {toolBlockIDs.begin() + static_cast<long>(start),
                                                        toolBlockIDs.begin() + static_cast<long>(end)}).get())
            contentBytes += block.content.size();
    }
    // One stopwatch spans all the pieces, including adding up the content sizes.
    std::printf("  all %zu tool blocks (%.1f MB)  %.2f ms\n", toolBlockIDs.size(),
                static_cast<double>(contentBytes) / 1e6, allTools.milliseconds());
    return 0;
}
