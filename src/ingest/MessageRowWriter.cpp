/*
 * Turns normalized messages into database rows: a message goes in first, its blocks follow only if
 * that insert changed a row, and a new searchable block also gets a search document. The texts for
 * those documents are either built block by block during the write or prepared earlier by the
 * static functions and consumed by position. Both ways use the same searchable test and the same
 * order, which is what keeps a prepared text with its block. The prepared statements are shared by
 * all writes of one instance.
 */
#include "ingest/MessageRowWriter.hpp"

#include <algorithm>

#include "ingest/SessionTitle.hpp"
#include "store/SearchDocument.hpp"
#include "store/SearchTokenizer.hpp"

namespace vellowstrand {

namespace {

// Shared by both insert forms, so the eight placeholders keep one order and insertMessage can bind
// its values without knowing which form is in use.
constexpr const char* messageColumns =
    "messages(id, session_id, source_message_id, role, model, sequence, parent_id, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

std::string messageInsert(MessageRowWriter::StoredMessage storedMessage) {
    if (storedMessage == MessageRowWriter::StoredMessage::keep) {
        return std::string("INSERT OR IGNORE INTO ") + messageColumns;
    }
    // The second conflict clause covers the unique source message id: a record id that a file
    // repeats under another session id keeps the message stored first.
    return std::string("INSERT INTO ") + messageColumns +
           " ON CONFLICT(id) DO UPDATE SET "
           "model = COALESCE(excluded.model, messages.model), "
           "created_at = NULLIF(MAX(COALESCE(messages.created_at, 0), COALESCE(excluded.created_at, 0)), 0) "
           "ON CONFLICT DO NOTHING";
}

// A block whose id is stored already stays exactly as it is: Codex may meet a stored block id
// under a message re-keyed by its user turn, and two tool calls of one Gemini CLI message may
// share an id.
constexpr const char* blockInsert =
    "INSERT OR IGNORE INTO blocks(id, message_id, sequence, type, content, language, tool_name, tool_call_id, "
    "file_path, original_size, truncated, content_hash, extra_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The text that the full-text index holds for a block: the titles' words and the block's.
std::string indexTextOf(const MessageRowWriter::SearchTitles& titles, const NormalizedBlock& block) {
    return makeSearchIndexText(
        makeSearchDocumentText({titles.titleText, titles.projectText, block.toolName, block.filePath, block.content}));
}

// Gives the length of a message's slice of prepared texts, so it must apply the same test as
// appendIndexTexts; a difference would shift the texts of all later messages.
std::size_t searchableBlockCount(const NormalizedMessage& message) {
    return static_cast<std::size_t>(std::ranges::count_if(
        message.blocks, [&](const NormalizedBlock& block) { return isSearchableBlock(message.role, block.type); }));
}

}  // namespace

MessageRowWriter::SearchTitles MessageRowWriter::SearchTitles::of(const std::optional<std::string>& title,
                                                                  std::optional<std::string> projectText) {
    return {title.value_or(std::string(SessionTitle::untitled)), std::move(projectText)};
}

MessageRowWriter::MessageRowWriter(SQLiteConnection& connection, SourceKind source, std::string sessionID,
                                   StoredMessage storedMessage, std::optional<SearchTitles> searchTitles)
    : connection_(connection),
      source_(source),
      sessionID_(std::move(sessionID)),
      storedMessage_(storedMessage),
      searchTitles_(std::move(searchTitles)) {}

// The empty span means that no texts were prepared, so each one is built when its block is
// inserted.
void MessageRowWriter::write(const NormalizedMessage& message) { write(message, {}); }

void MessageRowWriter::write(const NormalizedMessage& message, std::span<const std::string> indexTexts) {
    // Stops before the blocks when the message is left as stored, or when its source message id
    // belongs to a row with another id: its blocks would otherwise refer to a message id that was
    // not written.
    if (!insertMessage(message)) {
        return;
    }
    std::size_t searchable = 0;
    for (size_t position = 0; position < message.blocks.size(); ++position) {
        const auto& block = message.blocks[position];
        // The block is stored before the searchable test, so blocks that search ignores still get
        // their row. Its index in the message becomes its sequence.
        const bool inserted = insertBlock(message, block, static_cast<std::int64_t>(position));
        if (!searchTitles_ || !isSearchableBlock(message.role, block.type)) {
            continue;
        }
        // A block that was stored already gets no second document.
        if (inserted) {
            insertSearchDocument(message, block,
                                 indexTexts.empty() ? indexTextOf(*searchTitles_, block) : indexTexts[searchable]);
        }
        // Counts stored blocks too, since a text was prepared for each searchable block. With
        // blocks A, B and C where B is stored already, C must take text 2; counting only inserted
        // blocks would give it text 1, which is B's.
        ++searchable;
    }
}

void MessageRowWriter::write(const std::vector<NormalizedMessage>& messages) {
    for (const auto& message : messages) {
        write(message);
    }
}

void MessageRowWriter::write(const std::vector<ParsedSourceRecord>& events) {
    for (const auto& event : events) {
        if (event.message) {
            write(*event.message);
        }
    }
}

// Appends one text for each searchable block, in block order, without asking whether the block is
// stored: that is known only once the insert has run.
void MessageRowWriter::appendIndexTexts(const NormalizedMessage& message, const SearchTitles& titles,
                                        std::vector<std::string>& texts) {
    for (const auto& block : message.blocks) {
        if (isSearchableBlock(message.role, block.type)) {
            texts.push_back(indexTextOf(titles, block));
        }
    }
}

std::vector<std::string> MessageRowWriter::indexTexts(const std::vector<NormalizedMessage>& messages,
                                                      const SearchTitles& titles) {
    std::vector<std::string> texts;
    for (const auto& message : messages) {
        appendIndexTexts(message, titles, texts);
    }
    return texts;
}

std::vector<std::string> MessageRowWriter::indexTexts(const std::vector<ParsedSourceRecord>& events,
                                                      const SearchTitles& titles) {
    std::vector<std::string> texts;
    for (const auto& event : events) {
        // Records without a message add no text here and take no slice in the matching write, so
        // the two walks stay in step.
        if (event.message) {
            appendIndexTexts(*event.message, titles, texts);
        }
    }
    return texts;
}

// The texts must reach at least to `next` plus this message's count, as subspan does not check its
// bounds. Messages with 2, 0 and 3 searchable blocks take slices starting at 0, 2 and 2, and the
// last call returns 5. The empty slice of the second reads as "nothing prepared", which is
// harmless because that message needs no text.
std::size_t MessageRowWriter::write(const NormalizedMessage& message, std::span<const std::string> indexTexts,
                                    std::size_t next) {
    const auto count = searchableBlockCount(message);
    write(message, indexTexts.subspan(next, count));
    return next + count;
}

void MessageRowWriter::write(const std::vector<NormalizedMessage>& messages,
                             const std::vector<std::string>& indexTexts) {
    // No texts made beforehand (a session without search documents): there is nothing to slice.
    if (indexTexts.empty()) {
        write(messages);
        return;
    }
    std::size_t next = 0;
    for (const auto& message : messages) {
        // Advances even when the message is skipped as already stored; otherwise the next message
        // would take the skipped one's texts.
        next = write(message, indexTexts, next);
    }
}

void MessageRowWriter::write(const std::vector<ParsedSourceRecord>& events, const std::vector<std::string>& indexTexts) {
    if (indexTexts.empty()) {
        write(events);
        return;
    }
    std::size_t next = 0;
    for (const auto& event : events) {
        if (event.message) {
            next = write(*event.message, indexTexts, next);
        }
    }
}

// Prepared on first use: a batch without messages, as an unchanged file writes on every pass,
// prepares nothing.
MessageRowWriter::Statements& MessageRowWriter::statements() {
    if (!statements_) {
        // The insert form is chosen here once from storedMessage_, which holds for all messages of
        // this writer.
        statements_.emplace(Statements{connection_.cachedStatement(messageInsert(storedMessage_)),
                                       connection_.cachedStatement(blockInsert), SearchDocumentWriter(connection_)});
    }
    return *statements_;
}

// True when the message row was written; its blocks are written only then.
bool MessageRowWriter::insertMessage(const NormalizedMessage& message) {
    // Values are bound by position and must follow the column order of messageColumns.
    statements().messages.run({message.id, sessionID_, message.sourceMessageID, std::string(rawValue(message.role)),
                               message.model, message.sequence, message.parentID, message.createdAt});
    // Reads the count of the statement just run, so no other statement may come between the two.
    return connection_.changes() > 0;
}

// True when the block was new.
bool MessageRowWriter::insertBlock(const NormalizedMessage& message, const NormalizedBlock& block,
                                   std::int64_t position) {
    // Thirteen values in the column order of blockInsert. `position` comes from the caller because
    // a block does not know its place in the message.
    statements().blocks.run({block.id, message.id, position, std::string(rawValue(block.type)), block.content,
                             block.language, block.toolName, block.toolCallID, block.filePath, block.originalSize,
                             block.truncated, block.contentHash, block.extraJSON});
    return connection_.changes() > 0;
}

// Requires searchTitles_ to be set; write checks this before it calls. The body keeps the block's
// content as it is, while indexText holds the form made for full-text matching.
void MessageRowWriter::insertSearchDocument(const NormalizedMessage& message, const NormalizedBlock& block,
                                            std::string indexText) {
    SearchDocument document;
    document.sessionID = sessionID_;
    document.messageID = message.id;
    document.blockID = block.id;
    document.source = std::string(rawValue(source_));
    document.titleText = searchTitles_->titleText;
    document.projectText = searchTitles_->projectText;
    document.bodyText = block.content;
    document.indexText = std::move(indexText);
    document.createdAt = message.createdAt;
    // A message carries no separate update time, so its creation time serves for both.
    document.updatedAt = message.createdAt;
    statements().documents.insert(document);
}

}  // namespace vellowstrand
