/*
 * Writes Gemini snapshot files, imports them through discovery into a test database and reads the
 * resulting rows back with SQL. An import takes a descriptor from GeminiCLIAdapter, decides from
 * the stored cursor whether the file has changed, and then replaces the session with its messages,
 * blocks and search documents. The tests set modification times by hand, since both the change
 * check and the choice between copies depend on them. The later tests cover competing copies,
 * archived and deleted sessions, and input that is refused.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ingest/FileError.hpp"
#include "platform/Sha256.hpp"
#include "sources/GeminiCLIAdapter.hpp"
#include "sources/GeminiCLIImporter.hpp"
#include "sources/GeminiImportError.hpp"
#include "support/ImportTestDatabase.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;
using testing::readFile;
using testing::writeFile;

// User text is a list of parts, while geminiMessage below gives a plain string; the importer has
// to read both forms.
json userMessage(const std::string& id, const std::string& text, const std::string& timestamp) {
    return {{"id", id}, {"type", "user"}, {"timestamp", timestamp}, {"content", {{{"text", text}}}}};
}

json geminiMessage(const std::string& id, const std::string& text, const std::string& timestamp) {
    return {{"id", id}, {"type", "gemini"}, {"timestamp", timestamp}, {"content", text}, {"model", "gemini-2.5-pro"}};
}

// Keys in extra are added to the document and would replace the two set here. Keys are written in
// sorted order, so "sessionId" comes after "messages".
std::string snapshotText(const std::string& sessionID, const std::vector<json>& messages, json extra = json::object()) {
    json document{{"sessionId", sessionID}, {"messages", messages}};
    document.update(extra);
    return document.dump(2);
}

// Sets the file's modification time to the given seconds and nanoseconds.
void setModificationTime(const std::filesystem::path& path, std::int64_t seconds, long nanoseconds) {
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time. A failing assertion here ends only this helper, not the test that called
    // it.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class GeminiCLIImporterTest : public ::testing::Test, protected testing::ImportTestDatabase {
protected:
    // Goes through real discovery, so the importer receives the same descriptor as in normal use.
    // A path that is not found is recorded as a failure and an empty descriptor returned.
    SourceSessionDescriptor discovered(const std::filesystem::path& path) {
        for (auto& descriptor : GeminiCLIAdapter(root).discoverSessions()) {
            if (descriptor.path == path) return descriptor;
        }
        ADD_FAILURE() << path << " not discovered";
        return {};
    }
    void import(const std::filesystem::path& path) { importer.importSession(discovered(path)); }
    // One line per block: session, message position, role, block type and content. The inner joins
    // leave out sessions without messages and messages without blocks, so tests about those query
    // the tables directly.
    std::vector<std::string> messageTexts() {
        return column(
            "SELECT s.source_session_id || ':' || m.sequence || ':' || m.role || ':' || b.type || ':' || b.content "
            "FROM sessions s JOIN messages m ON m.session_id = s.id JOIN blocks b ON b.message_id = m.id "
            "ORDER BY s.source_session_id, m.sequence, b.sequence");
    }
    // Four messages: a question, an answer, a tool call with its result, and an info notice. The
    // last two are later than the answer but carry no conversation text, which the time and search
    // checks rely on.
    std::string snapshot(const std::string& sessionID = "g1") {
        return snapshotText(sessionID,
                            {userMessage("u1", "Explain the parser", "2025-01-02T03:04:05Z"),
                             geminiMessage("m1", "It reads JSON", "2025-01-02T03:05:00Z"),
                             {{"id", "m2"}, {"type", "gemini"}, {"timestamp", "2025-01-02T03:06:00Z"},
                              {"toolCalls", {{{"id", "t1"}, {"name", "read_file"}, {"args", {{"path", "a"}}}, {"result", "text"}}}}},
                             {{"id", "i1"}, {"type", "info"}, {"content", "Cancelled"}, {"timestamp", "2025-01-02T03:07:00Z"}}},
                            {{"startTime", "2025-01-02T03:00:00Z"}, {"lastUpdated", "2025-01-02T03:10:00Z"}});
    }

    std::filesystem::path root = folder / "tmp";
    std::filesystem::path file = root / "project/chats/session-2025-01-02T03-00-g1.json";
    GeminiCLIImporter importer{manager.sharedWriter()};
};

TEST_F(GeminiCLIImporterTest, ImportsASnapshotWithItsSessionMessagesDocumentsAndCursor) {
    writeFile(root / "project/.project_root", "/home/me/app\n");
    writeFile(file, snapshot());
    setModificationTime(file, 1735787400, 987654321);
    import(file);

    // The tool message gives two blocks under one position, 2, and the info notice is stored as a
    // system message with an error block.
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"g1:0:user:text:Explain the parser",
                                                        "g1:1:assistant:text:It reads JSON",
                                                        "g1:2:assistant:tool_call:{\"path\":\"a\"}",
                                                        "g1:2:assistant:tool_result:text", "g1:3:system:error:Cancelled"}));
    // In SQL, joining with || gives NULL if one part is NULL, so this also proves that each column
    // is filled. The session starts at startTime, 03:00 (1735786800). Its last message time is
    // 03:05 (1735787100), that of the answer, not of the later tool call or notice. The project
    // name is the last part of the working directory.
    EXPECT_EQ(text("SELECT id || '|' || title || '|' || agent_title || '|' || source_path || '|' || cwd || '|' || "
                   "project_name || '|' || created_at || '|' || updated_at || '|' || last_message_at || '|' || "
                   "source_updated_at || '|' || parser_version FROM sessions"),
              sha256Hex("gemini-cli|g1") + "|Explain the parser|Explain the parser|" + file.string() +
                  "|/home/me/app|app|1735786800|1735787100|1735787100|1735787400|3");
    // Two of the four messages are searchable: the question and the answer. The tool call and the
    // notice get no search document.
    EXPECT_EQ(column("SELECT title_text || '|' || project_text || '|' || body_text FROM search_documents ORDER BY id"),
              (std::vector<std::string>{"Explain the parser|app|Explain the parser", "Explain the parser|app|It reads JSON"}));
    EXPECT_EQ(search("json"), std::vector<std::string>{"g1"});
    const auto bytes = readFile(file);
    // The cursor keeps milliseconds, so the nanoseconds .987654321 are cut to 987. The file is
    // consumed as a whole: the offset equals the size, and the partial buffer is empty.
    EXPECT_EQ(text("SELECT file_size || '|' || byte_offset || '|' || mtime || '|' || parser_version || '|' || "
                   "length(partial_buffer) || '|' || fingerprint || '|' || source_path FROM source_cursors "
                   "WHERE source='gemini-cli' AND source_item_key=?",
                   {file.string()}),
              std::to_string(bytes.size()) + "|" + std::to_string(bytes.size()) + "|1735787400987|3|0|" + sha256Hex(bytes) +
                  "|" + file.string());
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(text("SELECT inode FROM source_cursors"), std::to_string(status.st_ino));
}

TEST_F(GeminiCLIImporterTest, AnUnchangedFileIsNotReadAgain) {
    writeFile(file, snapshot());
    setModificationTime(file, 1735787400, 5000000);
    import(file);
    // The edited title serves as a marker: an import that rewrites the rows restores the original,
    // and one that skips the file leaves it.
    execute("UPDATE sessions SET title='edited'");
    // Same size, time and file number: even bytes that are no snapshot go unnoticed.
    const auto size = readFile(file).size();
    // Spaces are not a valid snapshot, so reading them would throw. The time differs from the
    // first by less than a millisecond: 5000000 and 5999999 nanoseconds both become 5 ms, so the
    // cursor still matches.
    writeFile(file, std::string(size, ' '));
    setModificationTime(file, 1735787400, 5999999);
    EXPECT_NO_THROW(import(file));
    EXPECT_EQ(text("SELECT title FROM sessions"), "edited");

    // A new time with the same content replaces the rows; so does a cursor of another parser version.
    writeFile(file, snapshot());
    setModificationTime(file, 1735787401, 0);
    import(file);
    EXPECT_EQ(text("SELECT title FROM sessions"), "Explain the parser");
    // Version 2 is not the adapter's current 3, so the file is parsed again although its bytes and
    // time are the same.
    execute("UPDATE sessions SET title='edited'; UPDATE source_cursors SET parser_version=2");
    import(file);
    EXPECT_EQ(text("SELECT title FROM sessions"), "Explain the parser");
    // Still two documents after three full imports: the old ones are removed, not added to.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 2);
    EXPECT_EQ(search("parser"), std::vector<std::string>{"g1"});
}

TEST_F(GeminiCLIImporterTest, ARewrittenSnapshotReplacesEveryRowOfItsFile) {
    writeFile(file, snapshot());
    import(file);
    writeFile(file, snapshotText("g1", {userMessage("u9", "Different question", "2025-01-03T00:00:00Z")}));
    import(file);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"g1:0:user:text:Different question"});
    // Words of the old content must also vanish from the full-text index, which could otherwise
    // return hits for deleted rows.
    EXPECT_EQ(fullTextMatches("json"), 0);
    EXPECT_EQ(fullTextMatches("different"), 1);
    EXPECT_NO_THROW(checkFullTextIndex());
    EXPECT_EQ(text("SELECT created_at FROM sessions"), "1735862400");  // no start time: the earliest message

    // The same file now naming another session replaces the old session too.
    writeFile(file, snapshotText("g2", {}));
    import(file);
    // The old session is found through the file path, as its id no longer occurs in the file. A
    // snapshot without messages still gives a session row, with no title and no last message time;
    // COALESCE makes those NULLs visible.
    EXPECT_EQ(column("SELECT source_session_id || '|' || COALESCE(title, 'NULL') || '|' || COALESCE(last_message_at, 'NULL') "
                     "FROM sessions"),
              std::vector<std::string>{"g2|NULL|NULL"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
}

// The session id decides identity, so a second file with the same id takes over the stored session
// and its source path. The counts stay at one set of rows: 4 messages and not 8.
TEST_F(GeminiCLIImporterTest, AMovedOrCopiedSnapshotReplacesTheSessionStoredUnderItsId) {
    writeFile(file, snapshot());
    import(file);
    const auto moved = root / "renamed/chats/session-g1.json";
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::copy_file(file, moved);
    import(moved);
    EXPECT_EQ(column("SELECT source_path FROM sessions"), std::vector<std::string>{moved.string()});
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 2);
    EXPECT_EQ(fullTextMatches("json"), 1);
    EXPECT_NO_THROW(checkFullTextIndex());
    // The first copy is unchanged: importing it again does nothing, so the two do not take turns.
    import(file);
    EXPECT_EQ(column("SELECT source_path FROM sessions"), std::vector<std::string>{moved.string()});
}

TEST_F(GeminiCLIImporterTest, CheckpointCopiesOfOneSessionKeepTheNewestWhateverTheirOrder) {
    // Copies of one chat in one project folder, newest first in path order: the latest
    // "lastUpdated" wins, then the latest modification time.
    struct Copy {
        std::string name;
        std::string sessionID;
        std::string lastUpdated;
        std::int64_t modified;
        int messages;
    };
    // For g1 the winner has the latest "lastUpdated" but the oldest file time, so comparing file
    // times first would pick the wrong copy. For g2 "lastUpdated" is equal and the file time
    // decides, 200 against 100. The message counts differ within each session, which shows whose
    // rows were stored.
    const Copy copies[] = {
        {"session-a-g1.json", "g1", "2025-01-02T05:00:00Z", 100, 3},
        {"session-b-g1.json", "g1", "2025-01-02T04:00:00Z", 300, 2},
        {"session-c-g1.json", "g1", "2025-01-02T03:10:00Z", 200, 1},
        {"session-d-g2.json", "g2", "2025-01-02T03:10:00Z", 200, 2},
        {"session-e-g2.json", "g2", "2025-01-02T03:10:00Z", 100, 1},
    };
    const auto chats = root / "project/chats";
    for (const auto& copy : copies) {
        std::vector<json> messages;
        // The index is used as a single digit in the timestamp, so a copy can have at most ten
        // messages here.
        for (int index = 0; index < copy.messages; ++index) {
            messages.push_back(userMessage("u" + std::to_string(index), "Question " + std::to_string(index),
                                           "2025-01-02T03:0" + std::to_string(index) + ":00Z"));
        }
        writeFile(chats / copy.name, snapshotText(copy.sessionID, messages, {{"lastUpdated", copy.lastUpdated}}));
        setModificationTime(chats / copy.name, 1735787000 + copy.modified, 0);
    }
    // Imports the files in discovery order. The winners come first, so an importer that let the
    // last file win would end with copies c and e.
    const auto pass = [&] {
        for (const auto& descriptor : GeminiCLIAdapter(root).discoverSessions()) {
            importer.importSession(descriptor);
        }
    };
    const std::vector<std::string> newest = {(chats / "session-a-g1.json").string() + "|3",
                                             (chats / "session-d-g2.json").string() + "|2"};
    const auto kept = [&] {
        return column("SELECT s.source_path || '|' || COUNT(m.id) FROM sessions s JOIN messages m ON m.session_id = s.id "
                      "GROUP BY s.id ORDER BY s.source_session_id");
    };
    pass();
    EXPECT_EQ(kept(), newest);
    // A second pass must change nothing, or the copies would replace one another on every run.
    pass();
    EXPECT_EQ(kept(), newest);
    // An older copy touched again is read again, and still loses to a later "lastUpdated".
    setModificationTime(chats / "session-c-g1.json", 1735790000, 0);
    pass();
    EXPECT_EQ(kept(), newest);
    // Three messages of g1 and two of g2; the losing copies leave no search documents behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 5);
    EXPECT_NO_THROW(checkFullTextIndex());
}

TEST_F(GeminiCLIImporterTest, ArchivedOrDeletedSessionsAreLeftAloneUnderEitherId) {
    writeFile(file, snapshot());
    import(file);
    // Archiving blocks the import even though the file has changed: the four old messages and the
    // archive time stay.
    execute("UPDATE sessions SET archived_at = 5");
    writeFile(file, snapshotText("g1", {userMessage("u9", "Changed", "2025-01-03T00:00:00Z")}));
    import(file);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 4);
    EXPECT_EQ(text("SELECT archived_at FROM sessions"), "5");

    // The discovered id (from the file name) differs from the id the snapshot stores.
    const auto other = root / "project/chats/session-fallback.json";
    // The 70000 spaces push "sessionId" beyond the part of the file that discovery reads, so the
    // descriptor takes its id from the file name. The real id comes to light when the importer
    // parses the whole file.
    writeFile(other, std::string(70000, ' ') + snapshotText("deleted", {userMessage("u", "Secret", "2025-01-03T00:00:00Z")}));
    // The tombstone names the id inside the snapshot, not the one in the descriptor, so checking
    // the descriptor alone would bring a deleted session back.
    execute("INSERT INTO session_tombstones(source, source_session_id, deleted_at) VALUES ('gemini-cli', 'deleted', 1)");
    const auto descriptor = discovered(other);
    EXPECT_EQ(descriptor.sourceSessionID, "fallback");
    importer.importSession(descriptor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE source_session_id='deleted'"), 0);
    // No cursor is stored for the refused file either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors WHERE source_item_key=?", {other.string()}), 0);
}

// The dropped second message still uses up position 1, so the next one is stored at 2. Tool calls
// with the same id inside one message follow the same rule, and "a" is kept.
TEST_F(GeminiCLIImporterTest, RepeatedIdsInsideASnapshotKeepTheirFirstCopy) {
    writeFile(file, snapshotText("g1", {userMessage("u1", "First", "2025-01-02T03:04:05Z"),
                                        userMessage("u1", "Second", "2025-01-02T03:04:06Z"),
                                        {{"id", "m1"}, {"type", "gemini"},
                                         {"toolCalls", {{{"id", "t"}, {"args", "a"}}, {{"id", "t"}, {"args", "b"}}}}}}));
    import(file);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"g1:0:user:text:First", "g1:2:assistant:tool_call:a"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 1);
}

TEST_F(GeminiCLIImporterTest, RefusedSnapshotsStoreNothing) {
    // An empty file, a document that breaks off, "messages" as an object and a top-level list are
    // reported alike, also where the text itself is valid JSON.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Gemini snapshot is not valid JSON"},
        {"{\"sessionId\":\"g1\",\"messages\":[", "Gemini snapshot is not valid JSON"},
        {"{\"sessionId\":\"g1\",\"messages\":{}}", "Gemini snapshot is not valid JSON"},
        {"[]", "Gemini snapshot is not valid JSON"},
    };
    for (const auto& [bytes, description] : cases) {
        writeFile(file, bytes);
        try {
            import(file);
            ADD_FAILURE() << "accepted " << bytes;
        } catch (const GeminiImportError& error) {
            EXPECT_EQ(error.kind(), GeminiImportError::Kind::invalidSnapshot);
            EXPECT_EQ(error.description(), description);
        }
    }
    // Neither a session nor a cursor may remain. A stored cursor would make the next import skip
    // the file as unchanged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions") + count("SELECT COUNT(*) FROM source_cursors"), 0);

    // Built by hand, because discovery lists neither missing files nor folders. Both cases are
    // file errors, not snapshot errors.
    SourceSessionDescriptor missing;
    missing.sourceSessionID = "missing";
    missing.path = root / "project/chats/session-missing.json";
    EXPECT_THROW(importer.importSession(missing), FileError);
    std::filesystem::create_directories(missing.path);
    EXPECT_THROW(importer.importSession(missing), FileError);
}

TEST_F(GeminiCLIImporterTest, TheSizeLimitIsTestedBeforeReading) {
    // Emptying the file and then growing it fills it with zero bytes, without the test having to
    // hold 64 MiB in memory.
    const auto resize = [&](std::int64_t size) {
        writeFile(file, "");
        std::filesystem::resize_file(file, static_cast<std::uintmax_t>(size));
    };
    // One byte above 64 MiB (67108864). The error must concern the size: had the content been
    // parsed first, the zero bytes would have given invalidSnapshot instead.
    resize(GeminiCLIImporter::snapshotSizeLimit + 1);
    try {
        import(file);
        ADD_FAILURE() << "an oversized snapshot was accepted";
    } catch (const GeminiImportError& error) {
        EXPECT_EQ(error.kind(), GeminiImportError::Kind::snapshotTooLarge);
        EXPECT_EQ(error.description(), "Gemini snapshot exceeds the 64 MiB safety limit (67108865 bytes)");
    }
    // At the limit the file is read, and its zero bytes are no JSON.
    resize(GeminiCLIImporter::snapshotSizeLimit);
    try {
        import(file);
        ADD_FAILURE() << "zero bytes were accepted";
    } catch (const GeminiImportError& error) {
        // A different kind of error than above shows that the limit is inclusive: the file passed
        // the size check and failed in parsing.
        EXPECT_EQ(error.kind(), GeminiImportError::Kind::invalidSnapshot);
    }
}

}  // namespace
}  // namespace vellowstrand
