/*
 * Turns a conversation into an indented JSON export: session info, then messages that each have an
 * info object and a list of parts. Prompts and responses become messages, while a tool result is
 * skipped and shows only in the message of the response before it. The renderer carries the last
 * prompt's message ID forward as the parent of the responses that follow. All IDs and made-up
 * figures come from the one generator passed in, so the order of the draws shapes the output.
 */
#include "corpus/OpenCodeCorpusWriter.hpp"

#include <nlohmann/json.hpp>

namespace vellowstrand::bench {

namespace {

using Json = nlohmann::ordered_json;

const char* openCodeToolName(CorpusToolUse::Kind kind) {
    switch (kind) {
        case CorpusToolUse::Kind::shell: return "bash";
        case CorpusToolUse::Kind::read: return "read";
        case CorpusToolUse::Kind::edit: return "edit";
        case CorpusToolUse::Kind::search: return "grep";
    }
    return "bash";
}

// The search gets the working folder as its path, while reads and edits get the folder joined with
// the argument, which must therefore be relative.
Json toolInput(const CorpusToolUse& tool, const std::string& cwd) {
    switch (tool.kind) {
        case CorpusToolUse::Kind::shell: return {{"command", tool.argument}, {"description", "Run the command"}};
        case CorpusToolUse::Kind::search: return {{"pattern", tool.argument}, {"path", cwd}};
        default: return {{"filePath", cwd + "/" + tool.argument}};
    }
}

}  // namespace

std::string OpenCodeCorpusWriter::render(const CorpusConversation& conversation, const std::string& sessionID,
                                         const std::string& projectID, CorpusRandom& random) {
    Json messages = Json::array();
    // Holds the ID of the latest prompt; it stays empty until one is met, so a response before the
    // first prompt has an empty parentID.
    std::string userMessageID;
    // Starts a part with the four fields that the parts share and a fresh ID; the caller adds what
    // its type needs. Each call draws from the generator, so parts must be made in the order they
    // are listed.
    const auto part = [&](const std::string& messageID, const char* type) {
        return Json{{"id", "prt_" + random.hex(12) + random.alphanumeric(14)},
                    {"sessionID", sessionID},
                    {"messageID", messageID},
                    {"type", type}};
    };
    for (std::size_t index = 0; index < conversation.items.size(); ++index) {
        const CorpusItem& item = conversation.items[index];
        // Skipping before the message ID is drawn means that a result takes nothing from the
        // generator.
        if (item.kind == CorpusItem::Kind::toolResult) continue;  // folded into the tool part below
        const std::string messageID = "msg_" + random.hex(12) + random.alphanumeric(14);
        Json parts = Json::array();
        Json info = {{"id", messageID}, {"sessionID", sessionID}};
        if (item.kind == CorpusItem::Kind::prompt) {
            userMessageID = messageID;
            info["role"] = "user";
            info["time"] = {{"created", item.timeMs}};
            Json text = part(messageID, "text");
            text["text"] = item.text;
            parts.push_back(std::move(text));
            if (item.imageBytes > 0) {
                Json file = part(messageID, "file");
                file["mime"] = "image/png";
                file["filename"] = "screenshot.png";
                file["url"] = "data:image/png;base64," + random.base64(item.imageBytes);
                parts.push_back(std::move(file));
            }
        } else {
            // A call counts as answered only when the very next item is a tool result; the bounds
            // check comes first because the response may be the last item.
            const bool answered = index + 1 < conversation.items.size() &&
                                  conversation.items[index + 1].kind == CorpusItem::Kind::toolResult;
            // An answered message ends when its result arrives, any other 800 ms after the item. A
            // response at 10,000 with a result at 13,000 is created at 8,800 and completed at
            // 13,000; without the result it completes at 10,800.
            const std::int64_t completed = answered ? conversation.items[index + 1].timeMs : item.timeMs + 800;
            info["role"] = "assistant";
            info["time"] = {{"created", item.timeMs - 1200}, {"completed", completed}};
            info["parentID"] = userMessageID;
            info["modelID"] = "model-large";
            info["providerID"] = "local";
            info["mode"] = "build";
            info["path"] = {{"cwd", conversation.cwd}, {"root", conversation.cwd}};
            // Scales a whole number down to a small cost: a draw of 450 gives 0.045.
            info["cost"] = static_cast<double>(random.between(1, 900)) / 10000.0;
            info["tokens"] = {{"input", random.between(10, 90)}, {"output", random.between(20, 900)},
                              {"reasoning", 0}, {"cache", {{"read", random.between(1000, 90000)}, {"write", 0}}}};
            // The parts run from step-start through reasoning, text, tool and patch to
            // step-finish; those with nothing to show are left out.
            parts.push_back(part(messageID, "step-start"));
            if (!item.thinking.empty()) {
                Json reasoning = part(messageID, "reasoning");
                reasoning["text"] = item.thinking;
                parts.push_back(std::move(reasoning));
            }
            if (!item.text.empty()) {
                Json text = part(messageID, "text");
                text["text"] = item.text;
                parts.push_back(std::move(text));
            }
            if (item.hasTool) {
                const CorpusToolUse& tool = item.tool;
                Json call = part(messageID, "tool");
                call["callID"] = "toolu_" + random.alphanumeric(24);
                call["tool"] = openCodeToolName(tool.kind);
                Json state = {{"status", tool.failed ? "error" : "completed"},
                              {"input", toolInput(tool, conversation.cwd)}};
                // No result overrides the status set above, even for a failed call, and leaves out
                // both error and output. An answered call gets either the error or the output with
                // its title and metadata.
                if (!answered) {
                    state["status"] = "running";
                } else if (tool.failed) {
                    state["error"] = tool.output;
                } else {
                    state["output"] = tool.output;
                    state["title"] = tool.argument;
                    // An explicit object, since a default JSON value would be written as null.
                    state["metadata"] = Json::object();
                }
                state["time"] = {{"start", item.timeMs}, {"end", completed}};
                call["state"] = std::move(state);
                parts.push_back(std::move(call));
                // Only edits add a patch part, which names the file by the same absolute path as
                // the call's filePath.
                if (tool.kind == CorpusToolUse::Kind::edit) {
                    Json patch = part(messageID, "patch");
                    patch["hash"] = random.hex(40);
                    patch["files"] = Json::array({conversation.cwd + "/" + tool.argument});
                    parts.push_back(std::move(patch));
                }
            }
            parts.push_back(part(messageID, "step-finish"));
        }
        messages.push_back({{"info", std::move(info)}, {"parts", std::move(parts)}});
    }
    const Json exported = {{"info",
                            {{"id", sessionID},
                             {"version", "0.9.1"},
                             {"projectID", projectID},
                             {"directory", conversation.cwd},
                             {"title", conversation.title},
                             {"time", {{"created", conversation.startMs}, {"updated", conversation.endMs()}}}}},
                           {"messages", std::move(messages)}};
    return exported.dump(2);
}

}  // namespace vellowstrand::bench
