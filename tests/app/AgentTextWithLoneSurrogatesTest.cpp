/*
 * Follows text with unpaired UTF-16 surrogates from the files of four agents through import and
 * search to the stored blocks. One table of cases feeds four builders, which write the same
 * messages in each agent's format with placeholders where the raw escapes belong. The fixture puts
 * the results on disk, a pass imports them all, and the test then finds each message by its own
 * word and compares its blocks with the table. A lone half must come out as the replacement
 * character, without costing the message or its neighbours.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/AgentIndexingSources.hpp"
#include "ingest/IndexingPass.hpp"
#include "ingest/IndexingTestSupport.hpp"
#include "sources/FakeOpenCode.hpp"
#include "store/SearchService.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;
using testing::writeFile;

// A text as an agent written in JavaScript stores it: "<D83D>" stands for the escape "\ud83d",
// which no JSON writer of ours would write.
std::string withRawEscapes(const std::string& text) {
    // Matches exactly four upper-case hex digits, so "<D83D>" is replaced and "<d83d>" would stay
    // as it is.
    static const std::regex placeholder("<([0-9A-F]{4})>");
    return std::regex_replace(text, placeholder, "\\u$1");
}

// Both lists run in the same order and have the same length, since each string becomes one block
// and the test compares the blocks in sequence.
struct SurrogateCase {
    const char* name;
    const char* word;                 // found in this message alone
    std::vector<std::string> texts;   // the message's strings, one block each
    std::vector<std::string> stored;  // the blocks' stored contents
};

// Each unpaired half turns into one U+FFFD, so the reversed pair gives two. A high and a low half
// join only inside one string: D83D and DE00 give U+1F600 in the last case but stay two
// replacement characters when split over two blocks. A new case needs a word that no other message
// contains.
const SurrogateCase surrogateCases[] = {
    {"a lone high", "alpha", {"alpha words cut<D83D>"}, {"alpha words cut\uFFFD"}},
    {"a lone low", "bravo", {"<DC00> bravo words"}, {"\uFFFD bravo words"}},
    {"a reversed pair", "charlie", {"charlie <DC00><D83D> words"}, {"charlie \uFFFD\uFFFD words"}},
    {"a high ending a string, its low starting the next",
     "delta",
     {"delta words <D83D>", "<DE00> echo words"},
     {"delta words \uFFFD", "\uFFFD echo words"}},
    {"a real pair", "foxtrot", {"foxtrot <D83D><DE00> words"}, {"foxtrot \U0001F600 words"}},
};

// Every message of a session: an opening one that gives the session its title where the agent
// names none, then one per case.
std::vector<std::vector<std::string>> sessionMessages() {
    // Six messages result: this one at index 0 and the five cases at 1 to 5. The builders number
    // their ids from the same order.
    std::vector<std::vector<std::string>> messages{{"Opening prompt <D83D>"}};
    for (const auto& testCase : surrogateCases) {
        messages.push_back(testCase.texts);
    }
    return messages;
}

// Writes one JSON object per line, with ids u0 to u5 and a text block for each string of the
// message. Every line carries the session id "s", which makes them one session.
std::string claudeCodeLines() {
    std::string lines;
    int index = 0;
    for (const auto& texts : sessionMessages()) {
        json content = json::array();
        for (const auto& text : texts) content.push_back({{"type", "text"}, {"text", text}});
        lines += json{{"type", "user"}, {"uuid", "u" + std::to_string(index++)}, {"sessionId", "s"},
                      {"timestamp", "2025-01-02T03:04:05Z"}, {"cwd", "/home/me/app"},
                      {"message", {{"role", "user"}, {"content", content}}}}
                     .dump() +
                 "\n";
    }
    // Replaces the placeholders in all lines at once, after the last dump().
    return withRawEscapes(lines);
}

std::string codexLines() {
    // Wraps a payload in the envelope that every line of the file shares, newline included.
    const auto record = [](const std::string& type, json payload) {
        return json{{"timestamp", "2025-01-02T03:04:05Z"}, {"type", type}, {"payload", std::move(payload)}}.dump() + "\n";
    };
    // The opening record names the session "c". The index file written by the fixture uses the
    // same id to give this session its thread name.
    std::string lines =
        record("session_meta", {{"id", "c"}, {"cwd", "/home/me/app"}, {"timestamp", "2025-01-02T03:00:00Z"}});
    int index = 0;
    for (const auto& texts : sessionMessages()) {
        json content = json::array();
        // These messages have the assistant's role and so use "output_text", which means the cases
        // also cover text that did not come from the user.
        for (const auto& text : texts) content.push_back({{"type", "output_text"}, {"text", text}});
        lines += record("response_item", {{"type", "message"}, {"id", "a" + std::to_string(index++)},
                                          {"role", "assistant"}, {"content", content}});
    }
    return withRawEscapes(lines);
}

// Unlike the two line formats, this is a single JSON document for the whole session, indented by
// two spaces and therefore spread over many lines.
std::string geminiSnapshot() {
    json messages = json::array();
    int index = 0;
    for (const auto& texts : sessionMessages()) {
        json content = json::array();
        for (const auto& text : texts) content.push_back({{"text", text}});
        messages.push_back({{"id", "m" + std::to_string(index++)}, {"type", "user"},
                            {"timestamp", "2025-01-02T03:04:05Z"}, {"content", content}});
    }
    return withRawEscapes(json{{"sessionId", "g1"}, {"messages", messages}}.dump(2));
}

// The title is a parameter so that the export and the listing can carry the same one.
std::string openCodeExport(const std::string& title) {
    json messages = json::array();
    int index = 0;
    for (const auto& texts : sessionMessages()) {
        json parts = json::array();
        for (const auto& text : texts) parts.push_back({{"type", "text"}, {"text", text}});
        // The creation times are one millisecond apart, from 1700000001000 for m0 to 1700000001005
        // for m5, so no two messages share a time.
        messages.push_back({{"info", {{"id", "m" + std::to_string(index)}, {"role", "user"},
                                      {"time", {{"created", 1700000001000 + index}}}}},
                            {"parts", parts}});
        ++index;
    }
    return withRawEscapes(
        json{{"info", {{"title", title}, {"time", {{"created", 1700000000000}, {"updated", 1700000500000}}}}},
             {"messages", messages}}
            .dump());
}

// One session of each agent holding every case, imported by a pass as the application runs it and
// searched through the search service.
class AgentTextWithLoneSurrogatesTest : public ::testing::Test {
protected:
    // The members below, titles and roots included, are initialised before this body runs, so it
    // can use them although they are declared further down.
    AgentTextWithLoneSurrogatesTest() {
        writeFile(claudeRoot / "p/s.jsonl", claudeCodeLines());
        writeFile(codexRoot / "sessions/2025/01/02/rollout-c.jsonl", codexLines());
        // Links the thread name to the session through the id "c". The name holds a lone half too,
        // because titles take another way into the archive than messages do.
        writeFile(codexRoot / "session_index.jsonl",
                  withRawEscapes(json{{"id", "c"}, {"thread_name", threadName}}.dump() + "\n"));
        writeFile(geminiRoot / "project/.project_root", "/home/me/app\n");
        writeFile(geminiRoot / "project/chats/session-2025-01-02T03-00-g1.json", geminiSnapshot());
        openCode.setProjects(json::array());
        // Written directly as the fake's "default" listing, since a lone half has to be put in as
        // a raw escape after dump(). The braces make an array with one session object.
        writeFile(openCode.folder() / "data/sessions/default.json",
                  withRawEscapes(json{{{"id", "ses_1"}, {"title", openCodeTitle}, {"updated", 1700000500000}}}.dump()));
        openCode.setExport("ses_1", openCodeExport(openCodeTitle));
    }

    // Runs all four sources in one pass over the shared archive. A degraded update would mean that
    // a source stumbled over some text, so its detail is printed as the failure.
    void pass() {
        std::vector<std::unique_ptr<IndexingSource>> sources;
        sources.push_back(makeClaudeCodeIndexingSource(ClaudeCodeAdapter(claudeRoot), ClaudeCodeImporter(archive.writer)));
        sources.push_back(makeCodexIndexingSource(CodexAdapter(codexRoot), CodexImporter(archive.writer)));
        sources.push_back(makeGeminiCLIIndexingSource(GeminiCLIAdapter(geminiRoot), GeminiCLIImporter(archive.writer)));
        const OpenCodeAdapter adapter(openCode.client());
        sources.push_back(makeOpenCodeIndexingSource(adapter, OpenCodeImporter(archive.writer, adapter)));
        testing::StatusLog status;
        IndexingPass(*archive.writer, status.handler()).run(sources);
        for (const auto& update : status.updates()) {
            EXPECT_NE(update.state, SourceIndexState::degraded) << update.detail.value_or("");
        }
    }

    // The stored contents of the blocks of the one message of `source` that `word` finds.
    std::vector<std::string> foundMessage(SearchService& search, const std::string& word, SourceKind source) {
        // Each agent has one session here, so a word that is found gives exactly one result.
        // Anything else returns an empty list, which equals no case's blocks, so the comparison
        // fails with the case's name instead of reading a result that is not there.
        const auto results = search.search(word, source, SessionLifecycleFilter::active).get();
        if (results.size() != 1 || !results.front().matchedMessageID) {
            return {};
        }
        // Sorted by sequence so that the two blocks of the split pair come back in the order of
        // the table.
        return archive.column("SELECT content FROM blocks WHERE message_id = ? ORDER BY sequence",
                              {*results.front().matchedMessageID});
    }

    testing::TestArchive archive;
    testing::FakeOpenCode openCode;
    std::filesystem::path claudeRoot = archive.folder / "claude/projects";
    std::filesystem::path codexRoot = archive.folder / "codex";
    std::filesystem::path geminiRoot = archive.folder / "gemini/tmp";
    std::string threadName = "Thread <D83D> name";
    std::string openCodeTitle = "Listed <DC00> title";
};

TEST_F(AgentTextWithLoneSurrogatesTest, EveryMessageIsKeptFoundAndShowsTheReplacementCharacter) {
    pass();
    SearchService search(archive.folder / "history.sqlite");
    // Searches one agent at a time, because the same words occur in the session of every agent.
    for (const SourceKind source : agentSourceKinds) {
        for (const auto& testCase : surrogateCases) {
            EXPECT_EQ(foundMessage(search, testCase.word, source), testCase.stored)
                << rawValue(source) << ": " << testCase.name;
        }
    }
    // The titles, Codex's from its index and OpenCode's from its listing.
    EXPECT_EQ(archive.column("SELECT source || ':' || COALESCE(agent_title, title) FROM sessions ORDER BY source"),
              (std::vector<std::string>{"claude-code:Opening prompt \uFFFD", "codex:Thread \uFFFD name",
                                        "gemini-cli:Opening prompt \uFFFD", "opencode:Listed \uFFFD title"}));
}

}  // namespace
}  // namespace vellowstrand
