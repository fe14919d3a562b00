/*
 * Checks that a repeated indexing pass over unchanged session files writes and opens almost
 * nothing, yet still notices real changes. The fixture puts four small sessions into a temporary
 * folder, and the tests run pass() repeatedly over the same source objects and database. Between
 * passes the import times of the rows are set to a marker value, so that a session written again
 * stands out. Two lower-level probes add to this: page numbers in SQLite's write-ahead log show
 * what was written, and inotify shows which files were opened. Both need a first pass before their
 * baseline is taken.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "ingest/ClaudeCodeAdapter.hpp"
#include "ingest/ClaudeCodeImporter.hpp"
#include "ingest/FileHeadCache.hpp"
#include "ingest/FileIndexingSource.hpp"
#include "ingest/IndexingPass.hpp"
#include "platform/FileDescriptor.hpp"
#include "platform/Sha256.hpp"
#include "sources/CodexAdapter.hpp"
#include "sources/CodexImporter.hpp"
#include "support/ImportTestDatabase.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;
using testing::appendFile;
using testing::readFile;
using testing::writeFile;

// The newline is part of the record, so that records can be joined with + or appended to a file as
// they are.
std::string claudeUser(const std::string& uuid, const std::string& text) {
    return json{{"type", "user"}, {"uuid", uuid}, {"timestamp", "2025-01-02T03:04:05Z"}, {"cwd", "/home/me/app"},
                {"gitBranch", "main"}, {"message", {{"role", "user"}, {"content", text}}}}
               .dump() +
           "\n";
}

std::string codexRecord(const std::string& type, json payload) {
    return json{{"timestamp", "2025-01-02T03:04:05Z"}, {"type", type}, {"payload", std::move(payload)}}.dump() + "\n";
}

std::string codexAnswer(const std::string& id, const std::string& text) {
    // The braces around the content matter: a list of pairs with string keys becomes a JSON
    // object, and the list around it, whose one element is that object, becomes an array.
    return codexRecord("response_item", {{"type", "message"}, {"id", id}, {"role", "assistant"},
                                         {"content", {{{"type", "output_text"}, {"text", text}}}}});
}

// The pages of the database file that one frame after another of the write-ahead log holds.
std::vector<std::uint32_t> framePages(const std::string& log) {
    // Goes through unsigned char so that a byte above 127 is not sign-extended into the higher
    // bits. The bytes 00 00 40 00 give 0, 0, 64 and then 64 * 256 = 16384.
    const auto bigEndian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < 4; ++index) value = value << 8 | static_cast<unsigned char>(log.at(at + index));
        return value;
    };
    constexpr std::size_t logHeader = 32;
    constexpr std::size_t frameHeader = 24;
    std::vector<std::uint32_t> pages;
    if (log.size() < logHeader) return pages;
    // The log's header holds the page size at byte 8, and each frame is its own header plus one
    // page. With pages of 16384 bytes a frame takes 16408, so frames start at 32, 16440 and so on.
    const std::size_t frame = frameHeader + bigEndian(8);
    // A frame begins with its page number. An incomplete frame at the end of the log is left out.
    for (std::size_t at = logHeader; at + frame <= log.size(); at += frame) pages.push_back(bigEndian(at));
    return pages;
}

// The names of the files opened in the watched folders since it began watching.
class FileOpenings {
public:
    // A watch covers only the direct entries of its folder, not those of subfolders, so each
    // folder of interest has to be passed by itself.
    explicit FileOpenings(const std::vector<std::filesystem::path>& folders)
        : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& folder : folders) {
            EXPECT_GE(inotify_add_watch(inotify_.get(), folder.c_str(), IN_OPEN), 0) << folder;
        }
    }

    // Reading takes the events out of the queue, so a second call would tell only of files opened
    // since the first.
    std::set<std::string> openedFiles() const {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[4096];
        // The descriptor does not block: once the queue is empty, read returns -1 and the loop
        // ends instead of waiting for another event.
        for (ssize_t length; (length = ::read(inotify_.get(), buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // An event about the watched folder itself carries no name, and listing a
                // subfolder counts as opening it; neither is a file.
                if (event->len > 0 && (event->mask & IN_ISDIR) == 0) names.insert(event->name);
                // Events vary in length: len counts the name together with its padding, so this
                // lands on the next event's header.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    FileDescriptor inotify_;
};

// A home with Claude Code and Codex sessions, indexed by the passes the application runs.
class UnchangedHomePassTest : public ::testing::Test, protected testing::ImportTestDatabase {
protected:
    UnchangedHomePassTest() {
        writeFile(claudeFile, claudeUser("u1", "First prompt") + claudeUser("u2", "Second prompt"));
        // A subagent's session, and a last line still being written.
        writeFile(claudeRoot / "p/s/subagents/agent-a.jsonl", claudeUser("a1", "Subagent prompt"));
        // The fragment stops after a comma, so that a later test can append the rest and get the
        // valid line {"type":"user","uuid":"t2"}.
        writeFile(claudeRoot / "p/t.jsonl", claudeUser("t1", "Prompt") + "{\"type\":\"user\",");
        writeFile(codexFile, codexRecord("session_meta", {{"id", "c"}, {"cwd", "/home/me/app"},
                                                          {"timestamp", "2025-01-02T03:00:00Z"}}) +
                                 codexAnswer("a1", "First answer"));
        // The thread's name lies outside the session's own file and is tied to it by the id "c"
        // alone.
        writeFile(codexRoot / "session_index.jsonl", json{{"id", "c"}, {"thread_name", "Named thread"}}.dump() + "\n");

        // The order of the two sources is the order in which pass() expects their outcomes.
        sources.push_back(std::make_unique<FileIndexingSource<ClaudeCodeAdapter, ClaudeCodeImporter>>(
            SourceKind::claudeCode, ClaudeCodeAdapter(claudeRoot), ClaudeCodeImporter(manager.sharedWriter()),
            &rootIsDirectory<ClaudeCodeAdapter>));
        sources.push_back(std::make_unique<FileIndexingSource<CodexAdapter, CodexImporter>>(
            SourceKind::codex, CodexAdapter(codexRoot), CodexImporter(manager.sharedWriter()),
            &rootIsDirectory<CodexAdapter>));
    }

    // Runs one pass and requires both sources to end up ready, without a message. A failed
    // assertion leaves only this method; the calling test goes on.
    void pass() {
        std::vector<SourceStatusUpdate> outcomes;
        IndexingPass(writer(), [&](const SourceStatusUpdate& update) {
            // Progress reports are dropped, so that just the closing state of each source is
            // compared.
            if (update.state != SourceIndexState::indexing) outcomes.push_back(update);
        }).run(sources);
        ASSERT_EQ(outcomes, (std::vector<SourceStatusUpdate>{{SourceKind::claudeCode, SourceIndexState::ready, {}},
                                                             {SourceKind::codex, SourceIndexState::ready, {}}}));
    }

    // A time no import writes, so that a row written again shows.
    void markImportTimes() { execute("UPDATE sessions SET last_indexed_at = 1"); }

    // Means something only if markImportTimes() ran before the pass: the result is then the
    // sessions whose rows that pass inserted or updated.
    std::set<std::string> writtenSessions() {
        const auto ids = column("SELECT source_session_id FROM sessions WHERE last_indexed_at <> 1");
        return {ids.begin(), ids.end()};
    }

    // One step of expectChangesPickedUp(). The function runs only when the loop reaches it, and it
    // captures the fixture and local values by reference, so it must not outlive that method.
    struct Change {
        const char* name;
        std::function<void()> change;
        std::string writtenSession;
        const char* check;  // 1 after the pass
    };

    // Changes that a pass must pick up, one after another, each writing its session alone.
    void expectChangesPickedUp() {
        // The check of the touched file spells out the same number in its SQL; the two have to
        // change together.
        const auto touchedTime = fileTime(1900000000);
        // The steps build on one another in one database and one set of files, so their order
        // matters: the rewrite of s.jsonl, for example, finds the line appended by the first step.
        const Change changes[] = {
            {"a line appended", [&] { appendFile(claudeFile, claudeUser("u3", "Appended prompt")); }, "s",
             "SELECT COUNT(*) FROM blocks WHERE content = 'Appended prompt'"},
            {"the unfinished line completed", [&] { appendFile(claudeRoot / "p/t.jsonl", "\"uuid\":\"t2\"}\n"); }, "t",
             "SELECT COUNT(*) FROM source_cursors WHERE length(partial_buffer) = 0 AND source_item_key LIKE '%/t.jsonl'"},
            {"a Codex thread renamed",
             [&] {
                 // The rollout file stays as it was, and its session must be written all the same.
                 appendFile(codexRoot / "session_index.jsonl", json{{"id", "c"}, {"thread_name", "Renamed"}}.dump() + "\n");
             },
             "c", "SELECT agent_title = 'Renamed' FROM sessions WHERE source_session_id = 'c'"},
            {"a file touched", [&] { std::filesystem::last_write_time(codexFile, touchedTime); }, "c",
             "SELECT source_updated_at = 1900000000 FROM sessions WHERE source_session_id = 'c'"},
            {"a file last read by an older parser",
             [&] {
                 // Sets the cursor of s.jsonl back from 3 to 2. The minimum over the Claude Code
                 // cursors is 3 again only if the pass has read that file anew. A new parser
                 // version needs a new number in the check.
                 execute("UPDATE source_cursors SET parser_version = parser_version - 1 WHERE source = 'claude-code' "
                         "AND source_item_key LIKE '%/s.jsonl'");
             },
             "s", "SELECT MIN(parser_version) = 3 FROM source_cursors WHERE source = 'claude-code'"},
            {"a session marked gone whose file is back",
             [&] { execute("UPDATE sessions SET is_deleted_at_source = 1 WHERE source_session_id = 'agent-a'"); },
             "agent-a", "SELECT SUM(is_deleted_at_source) = 0 FROM sessions"},
            // Its size, identity and time stay those of its cursor, saved within the second of the
            // file's last change: only its head tells.
            {"a file rewritten at its size within the second its cursor was saved",
             [&] {
                 // Has to be read before the file is rewritten, which moves it.
                 const auto modified = std::filesystem::last_write_time(claudeFile);
                 std::string text = readFile(claudeFile);
                 // Both texts have 12 characters, so the file keeps its size.
                 text.replace(text.find("First prompt"), 12, "Fixed prompt");
                 writeFile(claudeFile, text);
                 std::filesystem::last_write_time(claudeFile, modified);
                 // Gives the cursor the file's own time, so that the case does not depend on the
                 // clock during the run.
                 execute("UPDATE source_cursors SET updated_at = mtime WHERE source_item_key LIKE '%/s.jsonl'");
             },
             "s", "SELECT COUNT(*) FROM blocks WHERE content = 'Fixed prompt'"},
            // As `touch -r` or `rsync -a` leave it: only its change time tells. No change before
            // wrote this file.
            {"a file rewritten at its size, its modification time put back",
             [&] {
                 const auto subagentFile = claudeRoot / "p/s/subagents/agent-a.jsonl";
                 struct stat before {};
                 // Taken before the rewrite, with its nanoseconds, so that the very same
                 // modification time can be put back.
                 ASSERT_EQ(::stat(subagentFile.c_str(), &before), 0);
                 std::string text = readFile(subagentFile);
                 text.replace(text.find("Subagent prompt"), 15, "Subagent review");
                 writeFile(subagentFile, text);
                 // The access time is left alone and the modification time restored. The change
                 // time cannot be set by a program: this very call moves it to the present.
                 const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
                 ASSERT_EQ(::utimensat(AT_FDCWD, subagentFile.c_str(), times, 0), 0);
             },
             "agent-a", "SELECT COUNT(*) FROM blocks WHERE content = 'Subagent review'"},
        };
        // The first import, which gives each file the cursor that the later passes compare it
        // with.
        pass();
        for (const auto& change : changes) {
            markImportTimes();
            change.change();
            pass();
            // Comparing the whole set catches both a change that was missed and a session that was
            // written needlessly.
            EXPECT_EQ(writtenSessions(), std::set<std::string>{change.writtenSession}) << change.name;
            EXPECT_EQ(count(change.check), 1) << change.name;
        }
        // The messages u1, u2 and u3: reading s.jsonl again for the later steps must replace its
        // messages, not add them a second time.
        EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE session_id = ?", {sha256Hex("claude-code|s")}), 3);
    }

    // The file clock may count from another epoch than the Unix one, so the seconds are converted
    // rather than used as its ticks.
    static std::filesystem::file_time_type fileTime(std::int64_t seconds) {
        return std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    }

    // These initializers run in the order of declaration and before the constructor's body, so a
    // path must stand below the one it is built from. The tests know the Claude Code sessions by
    // their file names: s, t and agent-a.
    std::filesystem::path claudeRoot = folder / "claude/projects";
    std::filesystem::path codexRoot = folder / "codex";
    std::filesystem::path claudeFile = claudeRoot / "p/s.jsonl";
    std::filesystem::path codexFile = codexRoot / "sessions/2025/01/02/rollout-c.jsonl";
    std::filesystem::path database = folder / "history.sqlite";
    // Kept for the whole test, so that later passes run with the same adapters and importers as
    // the first.
    std::vector<std::unique_ptr<IndexingSource>> sources;
};

TEST_F(UnchangedHomePassTest, ASecondPassWritesOnlyTheSourcesStatusRows) {
    pass();
    // s, t and agent-a from Claude Code, and c from Codex.
    ASSERT_EQ(count("SELECT COUNT(*) FROM sessions"), 4);
    // Must come before the two snapshots, since this update is itself written to the log.
    markImportTimes();
    const std::string databaseBefore = readFile(database);
    const std::string logBefore = readFile(database.string() + "-wal");
    // Two rows fit the root pages of the table and of its key's index.
    std::set<std::uint32_t> statusPages;
    // tbl_name matches the table as well as its indexes, so the root pages of both are collected.
    for (const auto& page : column("SELECT rootpage FROM sqlite_schema WHERE tbl_name = 'sources'")) {
        statusPages.insert(static_cast<std::uint32_t>(std::stoul(page)));
    }

    pass();
    // Holds only while no checkpoint copies the log's pages into the database file.
    EXPECT_EQ(readFile(database), databaseBefore);
    const std::string log = readFile(database.string() + "-wal");
    ASSERT_EQ(log.substr(0, logBefore.size()), logBefore);  // appended to, not restarted
    // framePages() needs the log's header for the page size, so its 32 bytes are put before the
    // new frames. The earlier log ends where a frame ends, and the new part therefore begins with
    // a frame header.
    const auto appended = framePages(log.substr(0, 32) + log.substr(logBefore.size()));
    EXPECT_FALSE(appended.empty());  // the status rows
    // Collected rather than counted, so that a failure prints the numbers of the unexpected pages.
    std::set<std::uint32_t> otherPages;
    for (const auto page : appended) {
        if (!statusPages.contains(page)) otherPages.insert(page);
    }
    EXPECT_EQ(otherPages, std::set<std::uint32_t>{});
    EXPECT_TRUE(writtenSessions().empty());
}

// Files last changed long before their import, and settled before it, are told unchanged by
// their attributes alone.
TEST_F(UnchangedHomePassTest, ASecondPassOpensNoSessionFile) {
    std::time_t lastChange = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl") {
            // This sets the modification time back but moves the change time to now, which is why
            // the file's status is read afterwards.
            std::filesystem::last_write_time(entry.path(), fileTime(1700000000));
            struct stat status {};
            ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
            lastChange = std::max(lastChange, status.st_ctim.tv_sec);
        }
    }
    // Settled, so that discovery keeps the heads it reads, and older than the second of any cursor.
    const std::time_t settled = lastChange + 1 + FileHeadCache<int>::defaultSettleTime.count();
    while (std::time(nullptr) < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pass();
    // Watching starts after the first pass, which has to open the files. The Codex root is not
    // among the folders, so opening session_index.jsonl there does not count.
    const FileOpenings openings({claudeRoot / "p", claudeRoot / "p/s/subagents", codexFile.parent_path()});
    pass();
    EXPECT_EQ(openings.openedFiles(), std::set<std::string>{});
}

TEST_F(UnchangedHomePassTest, ChangesAreStillPickedUpAndOnlyTheirSessionIsWritten) {
    expectChangesPickedUp();
}

// Files last changed long before their import are told unchanged by their attributes alone.
TEST_F(UnchangedHomePassTest, ChangesToFilesLastChangedLongBeforeTheirImportAreStillPickedUp) {
    // The database lies in the same folder, hence the check of the extension. Unlike the test
    // above, this one does not wait, so the change times are still recent at the first import.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl") {
            std::filesystem::last_write_time(entry.path(), fileTime(1700000000));
        }
    }
    expectChangesPickedUp();
}

}  // namespace
}  // namespace vellowstrand
