#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ingest/BatchFacts.hpp"
#include "ingest/MessageRowWriter.hpp"
#include "ingest/ParsedSourceRecord.hpp"
#include "ingest/SourceCursor.hpp"
#include "ingest/SourceRows.hpp"
#include "ingest/SourceSessionDescriptor.hpp"
#include "store/DatabaseWriter.hpp"

namespace vellowstrand {

// One import of a session file that its source only appends to, one JSON record a line: it
// resumes after the file's stored cursor and writes each batch of new lines whole, in the
// writer's commit group, together with the cursor that says how far the file has been read. When
// the reader cannot continue the cursor, the first batch discards the session and the cursors of
// its other files, and the file is read from its start. Reading and parsing run on the calling
// thread, statements on the writer; never run it from a job of that writer.
class IncrementalImport {
public:
    static constexpr std::size_t chunkSize = 262144;
    static constexpr int linesPerBatch = 100;

    // What differs between the sources that keep such files.
    struct Source {
        SourceKind kind;
        int parserVersion;
        MessageRowWriter::StoredMessage storedMessage;
        // True when a restart also deletes every other session stored from the same file.
        bool restartDeletesSessionsOfFile;
        // The source session id that a file's name gives, or nothing for a name that is no
        // session file's; it finds the session's other files without reading them.
        std::optional<std::string> (*sessionIDOfFile)(const std::filesystem::path& path);
    };

    // One record of a line, or nothing for a line that gives none.
    using LineParser = std::function<std::optional<ParsedSourceRecord>(const std::string& line)>;
    // The facts of one batch's records.
    using FactsReader = std::function<BatchFacts(const std::vector<ParsedSourceRecord>& events)>;

    IncrementalImport(Source source, const SourceSessionDescriptor& descriptor, LineParser parseLine,
                      FactsReader batchFacts);

    // Imports what is new in the descriptor's file. Returns without doing anything when the
    // session is archived or deleted, and without writing when the file was read to its end and
    // the descriptor would change nothing of the stored session. Throws the first FileError or
    // SQLiteFailure; batches of commit groups that committed before it stay, and those in the
    // failing batch's group go with it. Once `stop` is requested it ends after the batch in
    // flight: each batch commits its cursor, so the next import goes on from there.
    void run(DatabaseWriter& writer, std::stop_token stop = {}) const;

    using ImportOf = std::function<IncrementalImport(const SourceSessionDescriptor& descriptor)>;

    // The descriptors whose imports may have work, in order, decided in a few read jobs of the
    // writer: one is left out when its session is archived or deleted, or when its stored session
    // row is current and the file's attributes show it untouched since it was read to its end.
    // Files that may have changed are left to `run`'s own checks. Never from a job of the writer.
    static std::vector<SourceSessionDescriptor> sessionsToImport(DatabaseWriter& writer,
                                                                 std::vector<SourceSessionDescriptor> descriptors,
                                                                 const ImportOf& importOf);

private:
    struct Start {
        bool blocked = false;
        std::optional<SourceCursor> cursor;
        Timestamp cursorSavedAt = 0;
        // An upsert without records would leave the stored session row as it is.
        bool sessionIsCurrent = false;

        static Start ofBlockedSession() {
            Start start;
            start.blocked = true;
            return start;
        }
    };

    // A batch's records with what the writer needs of them, made before the batch reaches it.
    struct BatchRows {
        std::vector<ParsedSourceRecord> events;
        BatchFacts facts;
        // None for a subagent's session, which gets no search documents.
        std::optional<MessageRowWriter::SearchTitles> searchTitles;
        std::vector<std::string> indexTexts;
    };

    enum class BatchOutcome { written, blocked, continuesUndoneBatch };

    BatchOutcome runOnce(DatabaseWriter& writer, const std::stop_token& stop) const;
    bool isBlocked(SQLiteConnection& connection) const;
    Start loadStart(SQLiteConnection& connection) const;
    Start startWith(SQLiteConnection& connection, std::optional<StoredSourceCursor> stored) const;
    bool isUntouchedSinceRead(const Start& start) const;
    static std::vector<bool> needRuns(DatabaseWriter& writer, const std::vector<IncrementalImport>& imports);
    bool sessionRowIsCurrent(SQLiteConnection& connection) const;
    std::int64_t storedSequenceEnd(SQLiteConnection& connection) const;
    std::vector<ParsedSourceRecord> parseLines(const std::vector<std::string>& lines, std::int64_t& nextSequence) const;
    BatchRows prepareBatch(std::vector<ParsedSourceRecord> events) const;
    std::optional<MessageRowWriter::SearchTitles> searchTitles(const BatchFacts& facts) const;
    BatchOutcome commitBatch(SQLiteConnection& connection, const BatchRows& rows, const SourceCursor& cursor,
                             const std::optional<SourceCursor>& continued, bool restart) const;
    bool continuesStoredCursor(SQLiteConnection& connection, const std::optional<SourceCursor>& continued) const;
    void discardSession(SQLiteConnection& connection) const;
    void forgetOtherFilesOfSession(SQLiteConnection& connection) const;
    void writeBatch(SQLiteConnection& connection, const BatchRows& rows, const SourceCursor& cursor) const;
    void upsertSession(SQLiteConnection& connection, const BatchFacts& facts, Timestamp now) const;
    std::vector<SQLiteValue> sessionValues(const BatchFacts& facts, Timestamp now) const;

    Source source_;
    const SourceSessionDescriptor& descriptor_;
    LineParser parseLine_;
    FactsReader batchFacts_;
    std::string sessionID_;
    std::string key_;
};

}  // namespace vellowstrand
