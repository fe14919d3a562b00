// Cold import: the whole corpus into an empty database in one indexing pass.
#include <cstdio>
#include <filesystem>

#include "store/SQLiteConnection.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/BenchIndexer.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

// Deletes the old database, lets one indexing pass fill a new one, then opens the result read-only
// to count its rows and turn the pass's own time into rates. The corpus is measured before the
// pass, so walking its files adds nothing to the reported time. The counts come after the
// indexer's scope has closed.
int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "cold import of the whole corpus into a new database");
    // SQLite keeps its write-ahead log and shared memory beside the database under these suffixes,
    // so leftovers go with it. Removing a missing file is no error.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(arguments.database.string() + suffix);
    const double megabytes = static_cast<double>(sourceBytes(arguments.home)) / 1e6;
    const std::size_t files = sessionFileCount(arguments.home);

    PassReport report;
    {
        // The report is declared outside this block because it must outlive the indexer.
        BenchIndexer indexer(arguments.database);
        report = indexer.runPass();
    }
    SQLiteConnection connection(arguments.database, SQLiteConnection::OpenMode::readOnly);
    const auto messages = connection.scalarInt("SELECT COUNT(*) FROM messages");
    const auto documents = connection.scalarInt("SELECT COUNT(*) FROM search_documents");
    const auto sessions = connection.scalarInt("SELECT COUNT(*) FROM sessions");
    // For example, 500 MB in 20,000 ms gives 20.0 s and 25.0 MB/s.
    const double seconds = report.milliseconds / 1000.0;
    std::printf("cold import: %.1f MB in %zu session files and the OpenCode exports -> %lld sessions, %lld messages, "
                "%lld searchable documents\n",
                megabytes, files, static_cast<long long>(sessions), static_cast<long long>(messages),
                static_cast<long long>(documents));
    std::printf("  %.1f s, %.1f MB/s, %.0f messages/s, peak RSS %.0f MB, database %.1f MB\n", seconds,
                megabytes / seconds, static_cast<double>(messages) / seconds, peakResidentMegabytes(),
                static_cast<double>(std::filesystem::file_size(arguments.database)) / 1e6);
    report.print("  ");
    return 0;
}
