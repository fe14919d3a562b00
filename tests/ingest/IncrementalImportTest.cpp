#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include "ingest/FileError.hpp"
#include "ingest/Identifiers.hpp"
#include "ingest/IncrementalImport.hpp"
#include "ingest/SourceBlocks.hpp"
#include "platform/Sha256.hpp"
#include "support/ImportTestDatabase.hpp"

namespace vellowstrand {
namespace {

using testing::appendFile;
using testing::writeFile;

// The import's contract, once, against a source of its own: every line "<id> <text>" is one
// user message whose text also titles the session; a line without a space gives nothing. The
// Claude Code and Codex importer tests keep only what their own parsers and tables add.
struct LineRecords {
    static constexpr SourceKind kind = SourceKind::claudeCode;

    static std::optional<ParsedSourceRecord> parse(const std::string& line, const std::string& sourceSessionID) {
        const auto space = line.find(' ');
        if (space == std::string::npos) {
            return std::nullopt;
        }
        NormalizedMessage message;
        message.sourceMessageID = line.substr(0, space);
        message.id = messageIdentifier(kind, sourceSessionID, message.sourceMessageID);
        const std::string text = line.substr(space + 1);
        message.blocks.push_back(makeWholeBlock(ContentBlockType::text, text, blockIdentifier(message.id, "text")));
        ParsedSourceRecord record;
        record.title = text;
        record.message = std::move(message);
        return record;
    }

    // A session's files are "<session id>.log", in any folder.
    static std::optional<std::string> sessionIDOfFile(const std::filesystem::path& path) {
        return path.extension() == ".log" ? std::optional(path.stem().string()) : std::nullopt;
    }
};

constexpr IncrementalImport::Source lineSource{
    .kind = LineRecords::kind,
    .parserVersion = 1,
    .storedMessage = MessageRowWriter::StoredMessage::keep,
    .restartDeletesSessionsOfFile = false,
    .sessionIDOfFile = LineRecords::sessionIDOfFile,
};

// `count` lines "<prefix><n> <text>\n" from n = 0.
std::string numberedLines(const std::string& prefix, int count, const std::string& text = "line") {
    std::string lines;
    for (int index = 0; index < count; ++index) lines += prefix + std::to_string(index) + " " + text + "\n";
    return lines;
}

// Where the first `lines` lines of the text end.
size_t endOfLines(const std::string& text, int lines) {
    size_t end = 0;
    for (int index = 0; index < lines; ++index) end = text.find('\n', end) + 1;
    return end;
}

class IncrementalImportTest : public ::testing::Test, protected testing::ImportTestDatabase {
protected:
    SourceSessionDescriptor session(const std::string& sourceSessionID, const std::string& folderName = "p") const {
        SourceSessionDescriptor descriptor;
        descriptor.sourceSessionID = sourceSessionID;
        descriptor.path = folder / folderName / (sourceSessionID + ".log");
        return descriptor;
    }

    void import(const SourceSessionDescriptor& descriptor, IncrementalImport::Source source = lineSource,
                std::stop_token stop = {}) {
        const auto parseLine = [&](const std::string& line) { return LineRecords::parse(line, descriptor.sourceSessionID); };
        IncrementalImport(source, descriptor, parseLine, BatchFacts::of).run(writer(), std::move(stop));
    }

    std::vector<std::string> sourceMessageIDs(const std::string& sourceSessionID = "s") {
        return column("SELECT source_message_id FROM messages WHERE session_id=? ORDER BY sequence",
                      {sessionIdentifier(LineRecords::kind, sourceSessionID)});
    }

    std::int64_t cursorOffset(const SourceSessionDescriptor& descriptor) {
        return count("SELECT byte_offset FROM source_cursors WHERE source_item_key=?", {descriptor.path.string()});
    }

    static std::int64_t sizeOf(const SourceSessionDescriptor& descriptor) {
        return static_cast<std::int64_t>(std::filesystem::file_size(descriptor.path));
    }

    void refuseBlocksHolding(const std::string& content) {
        execute("CREATE TRIGGER refuse BEFORE INSERT ON blocks WHEN new.content='" + content +
                "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
};

TEST_F(IncrementalImportTest, ReadsOnlyWhatWasAppendedAndWaitsForATornLastLine) {
    const auto descriptor = session("s");
    writeFile(descriptor.path, "m0 First prompt\nrefused\nm1 answer\n");
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"m0", "m1"}));
    EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));

    // A message removed from the database stays removed: its line is not read again.
    execute("DELETE FROM messages WHERE source_message_id='m0'");
    appendFile(descriptor.path, "m2 Second prompt\nm3 to");
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(count("SELECT sequence FROM messages WHERE source_message_id='m2'"), 2);
    EXPECT_EQ(text("SELECT CAST(partial_buffer AS TEXT) FROM source_cursors"), "m3 to");
    EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));

    appendFile(descriptor.path, "rn line\n");
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(text("SELECT content FROM blocks b JOIN messages m ON m.id = b.message_id WHERE source_message_id='m3'"),
              "torn line");
    EXPECT_EQ(text("SELECT typeof(partial_buffer) || length(partial_buffer) FROM source_cursors"), "blob0");
    EXPECT_EQ(text("SELECT fingerprint FROM source_cursors"), sha256Hex(testing::readFile(descriptor.path)));
    // The first title stays; each batch's documents carry that batch's first title.
    EXPECT_EQ(text("SELECT title FROM sessions"), "First prompt");
    EXPECT_EQ(text("SELECT title_text FROM search_documents WHERE body_text='torn line'"), "torn line");

    // Nothing new: one more transaction that keeps every stored row and marks the session present.
    execute("UPDATE sessions SET last_indexed_at=1, is_deleted_at_source=1");
    import(descriptor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 3);
    EXPECT_EQ(count("SELECT is_deleted_at_source FROM sessions"), 0);
    EXPECT_GT(count("SELECT last_indexed_at FROM sessions"), 1);
}

TEST_F(IncrementalImportTest, StartsAgainWhenTheFileChangedUnderneath) {
    const std::string original = "old-1 Old prompt\nold-2 old answer\n";
    struct Case {
        const char* name;
        std::function<void(const SourceSessionDescriptor&)> change;
    };
    const Case cases[] = {
        {"replaced",
         [&](const SourceSessionDescriptor& d) {
             writeFile(folder / "incoming", original + "new-1 New prompt\n");
             std::filesystem::rename(folder / "incoming", d.path);
         }},
        {"rewritten", [&](const SourceSessionDescriptor& d) { writeFile(d.path, "new-1 Nwe prompt\n" + original); }},
        {"shrunk", [&](const SourceSessionDescriptor& d) { writeFile(d.path, "old-1 Old prompt\n"); }},
        {"reparsed", [&](const SourceSessionDescriptor&) { execute("UPDATE source_cursors SET parser_version=0"); }},
    };
    for (const auto& testCase : cases) {
        const auto descriptor = session(testCase.name);
        writeFile(descriptor.path, original);
        import(descriptor);
        ASSERT_EQ(sourceMessageIDs(testCase.name).size(), 2u) << testCase.name;
        // Marks rows of the first import; a restart rebuilds the session, so the marks go.
        execute("UPDATE messages SET model='stale'; UPDATE sessions SET title='stale'");
        testCase.change(descriptor);
        import(descriptor);
        EXPECT_EQ(count("SELECT COUNT(*) FROM messages WHERE model='stale'"), 0) << testCase.name;
        EXPECT_NE(text("SELECT title FROM sessions WHERE source_session_id=?", {testCase.name}), "stale") << testCase.name;
        EXPECT_EQ(count("SELECT MIN(sequence) FROM messages WHERE session_id=?",
                        {sessionIdentifier(LineRecords::kind, testCase.name)}),
                  0)
            << testCase.name;
        EXPECT_EQ(count("SELECT parser_version FROM source_cursors WHERE source_item_key=?", {descriptor.path.string()}),
                  1);
        EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor)) << testCase.name;
        execute("DELETE FROM sessions");
    }
}

// Rows that another file of the session gave went with the restart, so that file is read again;
// with restartDeletesSessionsOfFile, so does a session stored earlier from the restarted file.
TEST_F(IncrementalImportTest, ARestartForgetsTheOtherFilesOfTheSession) {
    const auto first = session("s", "one");
    const auto second = session("s", "two");
    const auto unrelated = session("u");
    writeFile(first.path, "a from one\n");
    writeFile(second.path, "b from two\n");
    writeFile(unrelated.path, "c unrelated\n");
    for (const auto& descriptor : {first, second, unrelated}) import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text("SELECT source_path FROM sessions WHERE source_session_id='s'"), second.path.string());

    writeFile(first.path, "d rewritten\n");
    import(first);
    EXPECT_EQ(sourceMessageIDs(), std::vector<std::string>{"d"});
    EXPECT_EQ(text("SELECT source_path FROM sessions WHERE source_session_id='s'"), first.path.string());
    EXPECT_EQ(cursorOffset(second), 0);
    EXPECT_EQ(cursorOffset(unrelated), sizeOf(unrelated));
    import(second);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"d", "b"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 3);

    // The file now names another session: with the flag, the one it named before goes too.
    import(first);  // nothing new, but the session follows the file read last
    auto renamed = first;
    renamed.sourceSessionID = "t";
    writeFile(first.path, "e renamed\n");
    auto deleting = lineSource;
    deleting.restartDeletesSessionsOfFile = true;
    import(renamed, deleting);
    EXPECT_TRUE(sourceMessageIDs("s").empty());
    EXPECT_EQ(sourceMessageIDs("t"), std::vector<std::string>{"e"});
    EXPECT_EQ(sourceMessageIDs("u"), std::vector<std::string>{"c"});
}

TEST_F(IncrementalImportTest, ArchivedAndTombstonedSessionsAreNeverRead) {
    const auto descriptor = session("s");
    writeFile(descriptor.path, "m0 Prompt\n");
    import(descriptor);
    const auto offset = cursorOffset(descriptor);

    execute("UPDATE sessions SET archived_at=0, last_indexed_at=7");
    appendFile(descriptor.path, "m1 Later\n");
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), std::vector<std::string>{"m0"});
    EXPECT_EQ(cursorOffset(descriptor), offset);
    EXPECT_EQ(count("SELECT last_indexed_at FROM sessions"), 7);

    // Unarchived, it continues from where it stopped.
    execute("UPDATE sessions SET archived_at=NULL");
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"m0", "m1"}));

    const auto deleted = session("gone");
    writeFile(deleted.path, "m0 Prompt\n");
    execute("INSERT INTO session_tombstones(source, source_session_id, deleted_at) VALUES ('claude-code', 'gone', 1)");
    import(deleted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE source_session_id='gone'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors WHERE source_item_key=?", {deleted.path.string()}), 0);
}

TEST_F(IncrementalImportTest, WritesAtMostAHundredLinesPerTransactionAndStopsWhenArchivedMeanwhile) {
    const auto descriptor = session("s");
    writeFile(descriptor.path, numberedLines("u", 250));
    execute(
        "CREATE TABLE cursor_writes(offset INTEGER);"
        "CREATE TRIGGER log_insert AFTER INSERT ON source_cursors BEGIN INSERT INTO cursor_writes VALUES (new.byte_offset); END;"
        "CREATE TRIGGER log_update AFTER UPDATE ON source_cursors BEGIN INSERT INTO cursor_writes VALUES (new.byte_offset); END;");
    import(descriptor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cursor_writes"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 250);

    // The session is archived inside the first batch's transaction: later batches write nothing.
    const auto archived = session("t");
    const std::string lines = numberedLines("v", 250);
    writeFile(archived.path, lines);
    execute("CREATE TRIGGER archive_on_first_batch AFTER INSERT ON source_cursors WHEN new.source_item_key LIKE '%t.log' "
            "BEGIN UPDATE sessions SET archived_at=1 WHERE source_session_id='t'; END;");
    EXPECT_NO_THROW(import(archived));
    EXPECT_EQ(sourceMessageIDs("t").size(), 100u);
    // The cursor stays after the first batch: the other lines wait in its partial buffer.
    EXPECT_EQ(text("SELECT CAST(partial_buffer AS TEXT) FROM source_cursors WHERE source_item_key=?",
                   {archived.path.string()}),
              lines.substr(endOfLines(lines, 100)));
}

// Quit during a large file: the import ends after the batch in flight, whose cursor the next
// import goes on from, so every line arrives once.
TEST_F(IncrementalImportTest, AStopEndsTheImportAfterTheBatchInFlightAndTheNextGoesOnFromItsCursor) {
    const auto descriptor = session("s");
    const std::string lines = numberedLines("u", 350);
    writeFile(descriptor.path, lines);
    std::stop_source quit;
    quit.request_stop();
    import(descriptor, lineSource, quit.get_token());
    EXPECT_EQ(sourceMessageIDs().size(), 100u);
    EXPECT_EQ(text("SELECT CAST(partial_buffer AS TEXT) FROM source_cursors"), lines.substr(endOfLines(lines, 100)));

    import(descriptor);
    std::vector<std::string> expected;
    for (int index = 0; index < 350; ++index) expected.push_back("u" + std::to_string(index));
    EXPECT_EQ(sourceMessageIDs(), expected);
}

TEST_F(IncrementalImportTest, AFailingBatchLeavesNothingOfItself) {
    const auto descriptor = session("s");
    writeFile(descriptor.path, "m0 fine\nm1 boom\n");
    refuseBlocksHolding("boom");
    EXPECT_THROW(import(descriptor), SQLiteFailure);
    for (const char* table : {"sessions", "messages", "search_documents", "source_cursors"}) {
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
}

// The next batch is parsed while one commits: a failed commit must stop the import before the
// next batch's cursor could skip the failed lines. The failure undoes the commit group, with the
// batches before it when they still share it: rows and cursor stay in step either way.
TEST_F(IncrementalImportTest, AFailingLaterBatchLeavesRowsAndCursorInStepAndWritesNothingAfterIt) {
    const auto descriptor = session("s");
    std::string lines = numberedLines("u", 150) + "boom boom\n" + numberedLines("w", 99);
    writeFile(descriptor.path, lines);
    refuseBlocksHolding("boom");
    EXPECT_THROW(import(descriptor), SQLiteFailure);
    const auto kept = count("SELECT COUNT(*) FROM messages");
    EXPECT_TRUE(kept == 0 || kept == 100) << kept;
    EXPECT_EQ(text("SELECT CAST(partial_buffer AS TEXT) FROM source_cursors"),
              kept == 0 ? std::nullopt : std::optional(lines.substr(endOfLines(lines, 100))));

    execute("DROP TRIGGER refuse");
    import(descriptor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 250);
}

// Another import's batch fails while this one's next batch is parsed, and undoes the commit group
// that holds this one's batch before: the next batch must not land on top of the missing rows. All
// lines fit in one chunk of the file, so the batches' cursors differ only in their partial buffers.
TEST_F(IncrementalImportTest, BatchesUndoneWithAnotherImportsFailingBatchAreReadAgain) {
    struct Case {
        const char* name;
        const char* sourceSessionID;
        int lines;
        const char* commitAt;  // parsing this line lets another job commit the group, when set
        const char* failAt;    // parsing this line lets another import's batch fail
        bool afterParserChange;  // the file was read whole by the parser before, so the import restarts
    };
    const Case cases[] = {
        {"a first import", "first", 250, nullptr, "u150 ", false},
        {"a group committed before the undone one", "committed", 350, "u150 ", "u250 ", false},
        {"a restart", "restart", 250, nullptr, "u150 ", true},
    };
    constexpr CommitGroup::Limits neverDue{.maximumAge = std::chrono::hours(1), .batchGap = std::chrono::hours(1)};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto descriptor = session(test.sourceSessionID);
        writeFile(descriptor.path, numberedLines("u", test.lines));
        IncrementalImport::Source source = lineSource;
        if (test.afterParserChange) {
            import(descriptor);
            // A read of the archive's own writer commits its group, and lets the other writer in.
            ASSERT_EQ(count("SELECT COUNT(*) FROM source_cursors WHERE source_item_key=?", {descriptor.path.string()}), 1);
            source.parserVersion = 2;
        }
        {
            auto connection = std::make_unique<SQLiteConnection>(manager.url(), SQLiteConnection::OpenMode::readWrite);
            migrateDatabase(*connection);  // the archive's connection settings
            DatabaseWriter groupingWriter(std::move(connection), neverDue);
            bool failed = false;
            const auto parseLine = [&](const std::string& line) {
                if (test.commitAt && line.starts_with(test.commitAt)) {
                    groupingWriter.performAndWait([](SQLiteConnection&) {});
                }
                if (line.starts_with(test.failAt) && !std::exchange(failed, true)) {
                    auto failing =
                        groupingWriter.performImportBatch([](SQLiteConnection&) { throw std::runtime_error("refused"); });
                    EXPECT_THROW(failing.get(), std::runtime_error);
                }
                // The second parser marks its texts.
                return LineRecords::parse(source.parserVersion == 2 ? line + "-v2" : line, descriptor.sourceSessionID);
            };
            IncrementalImport(source, descriptor, parseLine, BatchFacts::of).run(groupingWriter);
            EXPECT_TRUE(failed);
        }
        std::vector<std::string> everyLine;
        for (int index = 0; index < test.lines; ++index) everyLine.push_back("u" + std::to_string(index));
        EXPECT_EQ(sourceMessageIDs(descriptor.sourceSessionID), everyLine);
        const auto sessionID = sessionIdentifier(LineRecords::kind, descriptor.sourceSessionID);
        EXPECT_EQ(count("SELECT MAX(sequence) FROM messages WHERE session_id=?", {sessionID}), test.lines - 1);
        EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));
        if (test.afterParserChange) {
            EXPECT_EQ(count("SELECT COUNT(*) FROM blocks JOIN messages m ON m.id = blocks.message_id "
                            "WHERE m.session_id=? AND blocks.content NOT LIKE '%-v2'",
                            {sessionID}),
                      0);
        }
    }
}

TEST_F(IncrementalImportTest, ANewEmptyFileGivesASessionWithoutMessages) {
    auto descriptor = session("s");
    descriptor.createdAt = 123;
    writeFile(descriptor.path, "");
    import(descriptor);
    EXPECT_EQ(text("SELECT COALESCE(title, 'none') || '|' || created_at FROM sessions"), "none|123");
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 0);
}

TEST_F(IncrementalImportTest, AnOversizedLineIsSkippedAndAFileThatCannotBeReadFailsWithoutWriting) {
    const auto descriptor = session("s");
    writeFile(descriptor.path, "m0 good\n" + std::string(9 * 1024 * 1024, 'x') + " long\nm1 also good\n");
    import(descriptor);
    EXPECT_EQ(sourceMessageIDs(), (std::vector<std::string>{"m0", "m1"}));
    EXPECT_EQ(cursorOffset(descriptor), sizeOf(descriptor));

    const auto fifo = session("pipe");
    ASSERT_EQ(mkfifo(fifo.path.c_str(), 0600), 0);
    EXPECT_THROW(import(fifo), FileError);
    EXPECT_THROW(import(session("missing")), FileError);
    const auto directory = session("folder");
    std::filesystem::create_directories(directory.path);
    EXPECT_THROW(import(directory), FileError);
    if (geteuid() != 0) {
        const auto locked = session("locked");
        writeFile(locked.path, "m0 secret\n");
        std::filesystem::permissions(locked.path, std::filesystem::perms::none);
        EXPECT_THROW(import(locked), FileError);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors"), 1);
}

}  // namespace
}  // namespace vellowstrand
