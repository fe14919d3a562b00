// Re-import of one changed Gemini CLI snapshot and of one changed OpenCode session, in an archive
// of everything else: a new message is added at the source and the session's importer runs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/CorpusConversation.hpp"
#include "corpus/CorpusGenerator.hpp"
#include "corpus/CorpusRandom.hpp"
#include "sources/GeminiCLIAdapter.hpp"
#include "sources/GeminiCLIImporter.hpp"
#include "sources/OpenCodeAdapter.hpp"
#include "sources/OpenCodeImporter.hpp"
#include "store/SQLiteConnection.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/BenchIndexer.hpp"
#include "support/LatencySummary.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Picks one mid-sized session per source that is not archived, edits its file five times and times
// only the importer after each edit. Both sources go through timeReimports, which knows them only
// by three callbacks: change rewrites the source, import reads it, restore puts the original back.
// The imports use the writer of the indexer that ran the first pass, while the lookups for
// archived sessions open read-only connections of their own. The message added differs by round,
// so each timed import meets a changed file.
constexpr int rounds = 5;

std::string readFile(const fs::path& path) {
    // Binary mode leaves line ends alone, so the string's length is the file's size in bytes and
    // writing it back restores the file exactly.
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before an
    // importer opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Whether the archive holds the session as archived (its importer would then do nothing).
bool isArchived(const fs::path& database, const std::string& condition, const std::string& value) {
    // A connection is opened for each call, so filtering a source's sessions opens one per
    // session.
    SQLiteConnection connection(database, SQLiteConnection::OpenMode::readOnly);
    // The condition becomes part of the SQL text and must hold exactly one placeholder, for the
    // bound value. Callers pass fixed fragments, never data.
    return connection.scalarInt("SELECT COUNT(*) FROM sessions WHERE archived_at IS NOT NULL AND " + condition, {value}) > 0;
}

// The active session of the middle size among a source's sessions: a typical one.
template <typename Descriptor>
Descriptor typical(std::vector<Descriptor> descriptors, const std::function<std::uint64_t(const Descriptor&)>& size,
                   const std::function<bool(const Descriptor&)>& archived) {
    // Archived sessions go before the sort, so the middle is that of the active ones alone.
    std::erase_if(descriptors, archived);
    std::sort(descriptors.begin(), descriptors.end(),
              [&](const Descriptor& a, const Descriptor& b) { return size(a) < size(b); });
    // Five sessions give index 2, the exact middle; four also give index 2, the larger of the two
    // middle ones. With none left, at() throws std::out_of_range.
    return descriptors.at(descriptors.size() / 2);
}

// Times `import` after each of `rounds` changes made by `change(round)`; the original bytes come
// back afterwards and are imported again, so the archive matches the corpus. Each import ends as
// in a pass, where the source's state is written next: that commits the import's group and ends
// the catch-up, whose cache goes back to the writer's own size.
std::vector<double> timeReimports(DatabaseWriter& writer, const std::function<void(int)>& change,
                                  const std::function<void()>& restore, const std::function<void()>& import) {
    const auto importAsInAPass = [&] {
        import();
        writer.performAndWait([](SQLiteConnection&) {});
    };
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        // The edit comes before the stopwatch starts, so parsing and rewriting the JSON is not
        // part of the figure.
        change(round);
        const Stopwatch stopwatch;
        importAsInAPass();
        times.push_back(stopwatch.milliseconds());
    }
    restore();
    // This last import is not timed; it only takes the added message's file state back to the
    // original.
    importAsInAPass();
    return times;
}

std::string addedText(int round) {
    return "Round " + std::to_string(round) + ": please add unit tests for the retry logic before the release.";
}

std::vector<double> reimportGemini(const fs::path& database, const std::shared_ptr<DatabaseWriter>& writer,
                                   std::uint64_t& size) {
    const SourceSessionDescriptor descriptor = typical<SourceSessionDescriptor>(
        GeminiCLIAdapter().discoverSessions(), [](const SourceSessionDescriptor& d) { return fs::file_size(d.path); },
        [&](const SourceSessionDescriptor& d) { return isArchived(database, "source_path = ?", d.path.string()); });
    const std::string original = readFile(descriptor.path);
    // The caller prints this size, which is that of the original file without an added message.
    size = original.size();
    const GeminiCLIImporter importer(writer);
    return timeReimports(
        *writer,
        [&](int round) {
            // Each round starts from the original text, not from the round before. Round 3
            // therefore holds one added message, not four, and the rounds import files of nearly
            // equal size.
            Json snapshot = Json::parse(original);
            // Rounds lie one minute apart: round 2 adds 120,000 ms to the base. The same number
            // seeds the generator of the message's id, so the rounds use different seeds.
            const std::int64_t now = 1780272000000 + round * 60'000;
            snapshot["messages"].push_back({{"id", CorpusRandom(static_cast<std::uint64_t>(now)).uuid()},
                                            {"timestamp", isoTime(now)}, {"type", "user"}, {"content", addedText(round)}});
            snapshot["lastUpdated"] = isoTime(now);
            writeFile(descriptor.path, snapshot.dump(2));
        },
        [&] { writeFile(descriptor.path, original); }, [&] { importer.importSession(descriptor); });
}

std::vector<double> reimportOpenCode(const fs::path& home, const fs::path& database,
                                     const std::shared_ptr<DatabaseWriter>& writer, std::uint64_t& size) {
    const auto adapter = OpenCodeAdapter::locate();
    if (!adapter) throw std::runtime_error("the stand-in opencode tool was not found");
    const fs::path exports = CorpusGenerator::openCodeDataPath(home) / "exports";
    // Not const, because the callbacks below capture it by reference: change and restore set its
    // update time, and import passes the descriptor as it stands at that moment.
    OpenCodeSessionDescriptor descriptor = typical<OpenCodeSessionDescriptor>(
        adapter->listSessions().sessions,
        [&](const OpenCodeSessionDescriptor& d) { return fs::file_size(exports / (d.id + ".json")); },
        [&](const OpenCodeSessionDescriptor& d) {
            return isArchived(database, "source = 'opencode' AND source_session_id = ?", d.id);
        });
    const fs::path exportPath = exports / (descriptor.id + ".json");
    const std::string original = readFile(exportPath);
    // Restoring the file is not enough here. The descriptor's time has to go back with it, or the
    // last import would still carry the time of the last round.
    const auto originalUpdatedAt = descriptor.updatedAt;
    size = original.size();
    const OpenCodeImporter importer(writer, *adapter);
    return timeReimports(
        *writer,
        [&](int round) {
            Json exported = Json::parse(original);
            const std::int64_t now = 1780272000000 + round * 60'000;
            // The part's id reuses these digits: substr(4) drops "msg_", so "msg_3fa…" gets the
            // part "prt_3fa…".
            const std::string messageID = "msg_" + CorpusRandom(static_cast<std::uint64_t>(now)).hex(26);
            exported["messages"].push_back(
                {{"info", {{"id", messageID}, {"sessionID", descriptor.id}, {"role", "user"}, {"time", {{"created", now}}}}},
                 {"parts", Json::array({{{"id", "prt_" + messageID.substr(4)}, {"type", "text"}, {"text", addedText(round)}}})}});
            // The export and the descriptor must name the same update time, so both are set from
            // this one value.
            exported["info"]["time"]["updated"] = now;
            writeFile(exportPath, exported.dump(2));
            // The listing's update time is what tells the importer that the session changed.
            descriptor.updatedAt = OpenCodeTime(std::chrono::milliseconds(now));
        },
        [&] {
            writeFile(exportPath, original);
            descriptor.updatedAt = originalUpdatedAt;
        },
        [&] { importer.importSession(descriptor); });
}

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "re-import of one changed Gemini CLI snapshot and OpenCode session");
    BenchIndexer indexer(arguments.database);
    indexer.runPass();  // brings the database up to date
    std::int64_t documents = 0;
    {
        // This connection lives only for the count and is closed before the timed imports begin.
        SQLiteConnection connection(arguments.database, SQLiteConnection::OpenMode::readOnly);
        documents = connection.scalarInt("SELECT COUNT(*) FROM search_documents");
    }
    std::printf("re-import: archive of %lld searchable documents\n", static_cast<long long>(documents));
    // Filled in by reference during the next call, so it may be printed only after that call has
    // returned.
    std::uint64_t geminiBytes = 0;
    const auto gemini = LatencySummary::of(reimportGemini(arguments.database, indexer.writer(), geminiBytes));
    std::printf("  Gemini CLI snapshot of %.0f KB  %s\n", static_cast<double>(geminiBytes) / 1e3, gemini.text().c_str());
    std::uint64_t openCodeBytes = 0;
    const auto openCode = LatencySummary::of(reimportOpenCode(arguments.home, arguments.database, indexer.writer(), openCodeBytes));
    std::printf("  OpenCode export of %.0f KB     %s\n", static_cast<double>(openCodeBytes) / 1e3, openCode.text().c_str());
    return 0;
}
