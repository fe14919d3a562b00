/*
 * Turns an agent-neutral conversation into the text of a Codex rollout file, one JSON record per
 * line, and builds that file's name. render writes the session's metadata, then walks the items in
 * order and sets the shared timestamp before it emits an item's records. A tool call's ID is
 * carried from the response that makes the call to the result that follows, so items must keep the
 * order makeConversation gives them. Random IDs and filler come from the caller's generator, so
 * the order of the draws affects the output.
 */
#include "corpus/CodexCorpusWriter.hpp"

#include <nlohmann/json.hpp>

namespace vellowstrand::bench {

namespace {

using Json = nlohmann::ordered_json;

// Only cwd varies. The approval and sandbox values repeat those that render puts into
// turn_context, so change both together.
std::string environmentContext(const std::string& cwd) {
    return "<environment_context>\n  <cwd>" + cwd +
           "</cwd>\n  <approval_policy>on-request</approval_policy>\n  <sandbox_mode>workspace-write</sandbox_mode>\n"
           "  <network_access>restricted</network_access>\n  <shell>zsh</shell>\n</environment_context>";
}

}  // namespace

// Built from the conversation's start, as the first record's timestamp is, but only to the second.
// Pass the same session ID here and to render, or the name and the metadata will disagree.
std::string CodexCorpusWriter::fileName(const CorpusConversation& conversation, const std::string& sessionID) {
    return "rollout-" + fileNameTime(conversation.startMs) + "-" + sessionID + ".jsonl";
}

std::string CodexCorpusWriter::render(const CorpusConversation& conversation, const std::string& sessionID,
                                      const std::optional<std::string>& parentThreadID, CorpusRandom& random) {
    std::string out;
    std::string timestamp;
    // Reads timestamp by reference, so a record carries the time last assigned and the records of
    // one item share it. dump() without an indent escapes line breaks inside strings, which keeps
    // a record on one line; it throws on text that isn't valid UTF-8.
    const auto emit = [&](const char* type, Json payload) {
        out += Json{{"timestamp", timestamp}, {"type", type}, {"payload", std::move(payload)}}.dump();
        out += '\n';
    };
    timestamp = isoTime(conversation.startMs);
    Json meta = {{"id", sessionID},
                 {"timestamp", timestamp},
                 {"cwd", conversation.cwd},
                 {"originator", "codex_cli_rs"},
                 {"cli_version", "0.46.0"},
                 {"instructions", nullptr}};
    // A subagent's source is an object where a main session has a plain string, and only a
    // subagent gets the parent field.
    if (parentThreadID) {
        meta["source"] = {{"subagent", {{"review", Json::object()}}}};
        meta["parent_thread_id"] = *parentThreadID;
    } else {
        meta["source"] = "cli";
    }
    meta["git"] = {{"commit_hash", random.hex(40)}, {"branch", conversation.branch},
                   {"repository_url", "git@example.com:me/project.git"}};
    emit("session_meta", std::move(meta));

    // Declared outside the loop because a call and its result are separate items: the response
    // sets it and the toolResult after it reads it.
    std::string callID;
    std::int64_t totalTokens = 0;
    for (std::size_t index = 0; index < conversation.items.size(); ++index) {
        const CorpusItem& item = conversation.items[index];
        timestamp = isoTime(item.timeMs);
        switch (item.kind) {
            case CorpusItem::Kind::prompt:
                // The environment goes out once, ahead of the first prompt. makeConversation puts
                // a prompt at index 0; with another kind of item there, no environment record
                // would be written.
                if (index == 0)
                    emit("response_item", {{"type", "message"}, {"role", "user"},
                                           {"content", Json::array({{{"type", "input_text"},
                                                                     {"text", environmentContext(conversation.cwd)}}})}});
                emit("turn_context", {{"cwd", conversation.cwd}, {"approval_policy", "on-request"},
                                      {"sandbox_policy", {{"mode", "workspace-write"}}}, {"model", "model-large"},
                                      {"effort", "medium"}, {"summary", "auto"}});
                emit("response_item", {{"type", "message"}, {"role", "user"},
                                       {"content", Json::array({{{"type", "input_text"}, {"text", item.text}}})}});
                emit("event_msg", {{"type", "user_message"}, {"message", item.text}, {"images", Json::array()}});
                break;
            case CorpusItem::Kind::response:
                // Thinking, text and tool call are tested separately, so a response may have any
                // mix of them. Its token count is written in each case.
                if (!item.thinking.empty()) {
                    emit("response_item", {{"type", "reasoning"},
                                           {"summary", Json::array({{{"type", "summary_text"}, {"text", item.thinking}}})},
                                           {"content", nullptr},
                                           {"encrypted_content", "gAAAAAB" + random.base64(600)}});
                    emit("event_msg", {{"type", "agent_reasoning"}, {"text", item.thinking}});
                }
                if (!item.text.empty()) {
                    emit("event_msg", {{"type", "agent_message"}, {"message", item.text}});
                    emit("response_item", {{"type", "message"}, {"role", "assistant"},
                                           {"content", Json::array({{{"type", "output_text"}, {"text", item.text}}})}});
                }
                if (item.hasTool) {
                    callID = "call_" + random.alphanumeric(24);
                    // Edits use the custom tool form with the patch as plain text; the other kinds
                    // become calls of the shell function. The toolResult case makes the same
                    // split, and the two must agree for an output's type to fit its call.
                    if (item.tool.kind == CorpusToolUse::Kind::edit) {
                        emit("response_item", {{"type", "custom_tool_call"}, {"status", "completed"}, {"call_id", callID},
                                               {"name", "apply_patch"},
                                               {"input", "*** Begin Patch\n*** Update File: " + item.tool.argument +
                                                             "\n@@\n+" + item.tool.output + "\n*** End Patch"}});
                    } else {
                        const std::string command = item.tool.kind == CorpusToolUse::Kind::shell
                                                        ? item.tool.argument
                                                        : item.tool.kind == CorpusToolUse::Kind::read
                                                              ? "sed -n '1,200p' " + item.tool.argument
                                                              : "rg -n " + item.tool.argument;
                        // The arguments field is a string that holds JSON, hence the inner dump();
                        // emit then escapes its quotes when it dumps the whole record.
                        emit("response_item",
                             {{"type", "function_call"}, {"name", "shell"},
                              {"arguments", Json{{"command", Json::array({"bash", "-lc", command})},
                                                 {"workdir", conversation.cwd},
                                                 {"timeout_ms", 120000}}.dump()},
                              {"call_id", callID}});
                    }
                }
                // The count is a running total for the session, not the cost of one response. At
                // 12,345 tokens the integer divisions give 6,172 cached and 1,234 output tokens.
                totalTokens += random.between(500, 20000);
                emit("event_msg", {{"type", "token_count"},
                                   {"info", {{"total_token_usage", {{"input_tokens", totalTokens},
                                                                    {"cached_input_tokens", totalTokens / 2},
                                                                    {"output_tokens", totalTokens / 10},
                                                                    {"total_tokens", totalTokens}}}}},
                                   {"rate_limits", nullptr}});
                break;
            case CorpusItem::Kind::toolResult: {
                // The result item holds no output of its own; the text and the failed flag sit in
                // the response before it. Failure shows up only as exit_code 1.
                const CorpusToolUse& tool = conversation.toolBefore(index);
                const std::string output =
                    Json{{"output", tool.output},
                         {"metadata", {{"exit_code", tool.failed ? 1 : 0}, {"duration_seconds", 0.4}}}}.dump();
                emit("response_item", {{"type", tool.kind == CorpusToolUse::Kind::edit ? "custom_tool_call_output"
                                                                                       : "function_call_output"},
                                       {"call_id", callID},
                                       {"output", output}});
                break;
            }
        }
    }
    return out;
}

}  // namespace vellowstrand::bench
