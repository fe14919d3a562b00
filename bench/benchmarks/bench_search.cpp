// Search latency: the fixed 30 queries on the active list, on each source's list and on the
// archived list, through the search service as the search window calls it.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "store/SQLiteConnection.hpp"
#include "store/SearchService.hpp"
#include "support/ArchiveSetup.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/BenchQueries.hpp"
#include "support/LatencySummary.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

// Runs every query against every list, with one unmeasured search before each group of five timed
// ones. The timed runs serve two ends: all of a list's runs together make its line, and each
// query's median competes for the slowest query across all lists. Sessions are archived first,
// since the archived list draws on them.
constexpr int repetitions = 5;

// A list without a source covers all sources, as the first and the last one do.
struct SearchList {
    std::string name;
    std::optional<SourceKind> source;
    SessionLifecycleFilter lifecycle;
};

// Starts at zero, so the first query with a median above zero takes the place.
struct Slowest {
    double milliseconds = 0;
    std::string query;
    std::string list;
    std::size_t results = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "search latency over the 30 benchmark queries");
    const ArchiveSummary archived = archiveSomeSessions(arguments.database);
    std::int64_t documents = 0;
    {
        SQLiteConnection connection(arguments.database, SQLiteConnection::OpenMode::readOnly);
        documents = connection.scalarInt("SELECT COUNT(*) FROM search_documents");
    }
    std::printf("search: %lld searchable documents, %zu sessions archived for the archived list\n",
                static_cast<long long>(documents), archived.sessions);

    // The list grows to one entry per source kind plus two; four kinds would make six lists.
    std::vector<SearchList> lists{{"active, all sources", std::nullopt, SessionLifecycleFilter::active}};
    for (SourceKind source : agentSourceKinds)
        lists.push_back({"active, " + std::string(displayName(source)), source, SessionLifecycleFilter::active});
    lists.push_back({"archived", std::nullopt, SessionLifecycleFilter::archived});

    SearchService service(arguments.database);
    Slowest slowest;
    for (const SearchList& list : lists) {
        std::vector<double> samples;
        for (const std::string& query : benchQueries()) {
            service.search(query, list.source, list.lifecycle).get();  // warm the page cache
            std::vector<double> times;
            std::size_t results = 0;
            for (int round = 0; round < repetitions; ++round) {
                const Stopwatch stopwatch;
                // The stopwatch covers the wait for the result as well as the call.
                results = service.search(query, list.source, list.lifecycle).get().size();
                times.push_back(stopwatch.milliseconds());
            }
            // Single runs are pooled, not medians: 30 queries of five runs give 150 samples, so
            // the list's summary still shows a slow outlier.
            samples.insert(samples.end(), times.begin(), times.end());
            const double median = LatencySummary::of(times).p50;
            // A tie keeps the query found first, because only a larger median replaces it.
            if (median > slowest.milliseconds) slowest = {median, query, list.name, results};
        }
        std::printf("  %-24s %s\n", list.name.c_str(), LatencySummary::of(samples).text().c_str());
    }
    std::printf("  slowest query: \"%s\" on %s, median %.2f ms (%zu results)\n", slowest.query.c_str(),
                slowest.list.c_str(), slowest.milliseconds, slowest.results);
    return 0;
}
