#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ingest/NormalizedMessage.hpp"
#include "ingest/ParsedSourceRecord.hpp"
#include "store/DomainTypes.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SearchDocumentWriter.hpp"

namespace vellowstrand {

// Writes the messages of one session inside an open transaction: each message row, its blocks,
// and a search document with its full-text row for every new searchable block. Its statements are
// the connection's kept ones, looked up at the first message, so it lives for one batch on one
// connection and must not outlive that transaction.
class MessageRowWriter {
public:
    // What becomes of a message whose id, or whose source message id in the session, is stored already.
    enum class StoredMessage {
        // Left as it is, and its blocks are not written.
        keep,
        // A stored message of the same id takes the new model when there is one and the later
        // creation time, and its new blocks are added; one stored under another id is kept.
        mergeModelAndTime,
    };

    // The texts that every search document of the rows carries besides those of its block.
    struct SearchTitles {
        std::string titleText;
        std::optional<std::string> projectText;

        // The title text is the title, or "Untitled Session" without one.
        static SearchTitles of(const std::optional<std::string>& title, std::optional<std::string> projectText);
    };

    // Without search titles the rows get no search documents.
    MessageRowWriter(SQLiteConnection& connection, SourceKind source, std::string sessionID,
                     StoredMessage storedMessage, std::optional<SearchTitles> searchTitles);

    void write(const NormalizedMessage& message);
    void write(const std::vector<NormalizedMessage>& messages);

    // Writes the message of every record that has one, in order.
    void write(const std::vector<ParsedSourceRecord>& events);

    // The full-text index texts of the messages' (or the records') searchable blocks, in order.
    // Pure text work: an importer makes them on its own thread, so that the writer's thread only
    // writes.
    static std::vector<std::string> indexTexts(const std::vector<NormalizedMessage>& messages,
                                               const SearchTitles& titles);
    static std::vector<std::string> indexTexts(const std::vector<ParsedSourceRecord>& events, const SearchTitles& titles);

    // As above, with the texts that indexTexts made of the same messages or records and these
    // search titles.
    void write(const std::vector<NormalizedMessage>& messages, const std::vector<std::string>& indexTexts);
    void write(const std::vector<ParsedSourceRecord>& events, const std::vector<std::string>& indexTexts);

private:
    struct Statements {
        SQLiteStatement& messages;
        SQLiteStatement& blocks;
        SearchDocumentWriter documents;
    };

    // With prepared texts, one for each searchable block of the message, or none.
    void write(const NormalizedMessage& message, std::span<const std::string> indexTexts);
    // Writes the message with its slice of the texts from `next` on; returns where the next
    // message's slice begins.
    std::size_t write(const NormalizedMessage& message, std::span<const std::string> indexTexts, std::size_t next);
    static void appendIndexTexts(const NormalizedMessage& message, const SearchTitles& titles,
                                 std::vector<std::string>& texts);
    Statements& statements();
    bool insertMessage(const NormalizedMessage& message);
    bool insertBlock(const NormalizedMessage& message, const NormalizedBlock& block, std::int64_t position);
    void insertSearchDocument(const NormalizedMessage& message, const NormalizedBlock& block, std::string indexText);

    SQLiteConnection& connection_;
    SourceKind source_;
    std::string sessionID_;
    StoredMessage storedMessage_;
    std::optional<SearchTitles> searchTitles_;
    std::optional<Statements> statements_;
};

}  // namespace vellowstrand
