/*
 * Turns a conversation into the JSON text of one chat snapshot and gives that snapshot its file
 * name. The renderer walks the items once: a prompt becomes a user message, a response becomes an
 * assistant message that already holds its tool call and result. IDs, token counts and image data
 * come from the one generator passed in, so an added or moved draw changes the values drawn after
 * it.
 */
#include "corpus/GeminiCorpusWriter.hpp"

#include <nlohmann/json.hpp>

namespace vellowstrand::bench {

namespace {

using Json = nlohmann::ordered_json;

const char* geminiToolName(CorpusToolUse::Kind kind) {
    switch (kind) {
        case CorpusToolUse::Kind::shell: return "run_shell_command";
        case CorpusToolUse::Kind::read: return "read_file";
        case CorpusToolUse::Kind::edit: return "replace";
        case CorpusToolUse::Kind::search: return "search_file_content";
    }
    // Reached only by a value that matches no case; without a default label, the compiler can warn
    // when a new kind has no case.
    return "run_shell_command";
}

// Reads and edits share the default case, which needs an argument relative to the working folder:
// "/home/u/app" and "src/a.cpp" give "/home/u/app/src/a.cpp".
Json geminiArgs(const CorpusToolUse& tool, const std::string& cwd) {
    switch (tool.kind) {
        case CorpusToolUse::Kind::shell: return {{"command", tool.argument}, {"description", "Run the command."}};
        case CorpusToolUse::Kind::search: return {{"pattern", tool.argument}};
        default: return {{"absolute_path", cwd + "/" + tool.argument}};
    }
}

}  // namespace

// Sixteen characters keep the time down to the minute, so two conversations begun in the same
// minute differ only by the first eight characters of their IDs.
std::string GeminiCorpusWriter::fileName(const CorpusConversation& conversation, const std::string& sessionID) {
    return "session-" + fileNameTime(conversation.startMs).substr(0, 16) + "-" + sessionID.substr(0, 8) + ".json";
}

std::string GeminiCorpusWriter::render(const CorpusConversation& conversation, const std::string& sessionID,
                                       const std::string& projectHash, CorpusRandom& random) {
    // An explicit array, so that a conversation without items gives [] and not null.
    Json messages = Json::array();
    for (std::size_t index = 0; index < conversation.items.size(); ++index) {
        const CorpusItem& item = conversation.items[index];
        const std::string timestamp = isoTime(item.timeMs);
        if (item.kind == CorpusItem::Kind::prompt) {
            Json message = {{"id", random.uuid()}, {"timestamp", timestamp}, {"type", "user"}};
            // With an image the content is an array of parts, text first; without one it is a
            // plain string. A reader meets both shapes.
            if (item.imageBytes > 0)
                message["content"] = Json::array({{{"text", item.text}},
                                                  {{"inlineData", {{"mimeType", "image/png"},
                                                                   {"data", random.base64(item.imageBytes)}}}}});
            else
                message["content"] = item.text;
            messages.push_back(std::move(message));
            if (random.chance(0.01))
                messages.push_back({{"id", random.uuid()}, {"timestamp", timestamp}, {"type", "info"},
                                    {"content", "Request cancelled."}});
        } else if (item.kind == CorpusItem::Kind::response) {
            Json message = {{"id", random.uuid()}, {"timestamp", timestamp}, {"type", "gemini"}, {"content", item.text}};
            // The key is left out, not written empty, when the response has no thinking.
            if (!item.thinking.empty())
                message["thoughts"] = Json::array({{{"subject", "Planning the change"},
                                                    {"description", item.thinking},
                                                    {"timestamp", timestamp}}});
            message["tokens"] = {{"input", random.between(2000, 90000)}, {"output", random.between(20, 900)},
                                 {"cached", 0}, {"thoughts", random.between(0, 500)}, {"tool", 0},
                                 {"total", random.between(3000, 95000)}};
            message["model"] = "model-pro";
            if (item.hasTool) {
                const CorpusToolUse& tool = item.tool;
                const std::string name = geminiToolName(tool.kind);
                // The same ID goes into the call and its functionResponse, which ties the result
                // to the call.
                const std::string callID = name + "-" + std::to_string(item.timeMs) + "-" + random.hex(12);
                const std::string output = tool.failed ? "Error: " + tool.output : tool.output;
                // The functionResponse keeps the whole output and resultDisplay only a prefix. The
                // prefix must not end inside a UTF-8 character, because dump() throws on invalid
                // UTF-8.
                message["toolCalls"] = Json::array(
                    {{{"id", callID},
                      {"name", name},
                      {"args", geminiArgs(tool, conversation.cwd)},
                      {"result", Json::array({{{"functionResponse",
                                                {{"id", callID}, {"name", name}, {"response", {{"output", output}}}}}}})},
                      {"status", tool.failed ? "error" : "success"},
                      {"timestamp", timestamp},
                      {"resultDisplay", utf8Prefix(output, 2000)},
                      {"displayName", "Shell"},
                      {"description", ""},
                      {"renderOutputAsMarkdown", false}}});
            }
            messages.push_back(std::move(message));
        }
        // Tool results travel inside the assistant message that made the call.
    }
    // The ordered JSON type keeps the keys as inserted, so the session's fields come before the
    // messages.
    const Json snapshot = {{"sessionId", sessionID},
                           {"projectHash", projectHash},
                           {"startTime", isoTime(conversation.startMs)},
                           {"lastUpdated", isoTime(conversation.endMs())},
                           {"messages", std::move(messages)}};
    return snapshot.dump(2);
}

}  // namespace vellowstrand::bench
