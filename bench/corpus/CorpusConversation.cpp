/*
 * Invents whole agent sessions of a wanted size and offers the time, text and tool-name helpers
 * for writing them out. makeConversation builds turn after turn, each a prompt, a run of tool
 * calls with their results, and a final answer, and moves one clock forward as it goes. A call's
 * output is stored in the response that makes it, and the result item after it is only a
 * placeholder with a time. The random draws come from the caller's generator, so adding or
 * reordering one changes what follows.
 */
#include "corpus/CorpusConversation.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vellowstrand::bench {

namespace {

std::size_t toolOutputSize(CorpusRandom& random) {
    // A few outputs exceed the 64 KiB that is kept whole, as real test runs and file dumps do.
    if (random.chance(0.01)) return static_cast<std::size_t>(random.between(70'000, 180'000));
    // The clamp keeps ordinary outputs well below the large ones above: a draw of 5 becomes 20 and
    // one of 90,000 becomes 40,000.
    return std::clamp<std::size_t>(static_cast<std::size_t>(random.logNormal(700, 1.3)), 20, 40'000);
}

CorpusToolUse makeToolUse(CorpusRandom& random, const CorpusText& text) {
    CorpusToolUse tool;
    const auto choice = random.below(10);
    // The thresholds are tested in turn, so a draw of 5 fails the first and becomes a read. Of the
    // values 0 to 9, four give shell, three read, two edit and one search.
    tool.kind = choice < 4   ? CorpusToolUse::Kind::shell
                : choice < 7 ? CorpusToolUse::Kind::read
                : choice < 9 ? CorpusToolUse::Kind::edit
                             : CorpusToolUse::Kind::search;
    switch (tool.kind) {
        case CorpusToolUse::Kind::shell: tool.argument = text.shellCommand(random); break;
        case CorpusToolUse::Kind::search: tool.argument = text.identifier(random); break;
        default: tool.argument = text.filePath(random);
    }
    tool.failed = random.chance(0.06);
    tool.output = tool.kind == CorpusToolUse::Kind::edit
                      ? "The file " + tool.argument + " has been updated.\n" + text.code(random, 6)
                      : text.toolOutput(random, toolOutputSize(random));
    return tool;
}

// A toolResult item adds nothing here, as its output was already counted with the response that
// made the call.
std::size_t contentBytes(const CorpusItem& item) {
    return item.text.size() + item.thinking.size() + item.tool.argument.size() + item.tool.output.size() +
           item.imageBytes;
}

}  // namespace

CorpusConversation makeConversation(CorpusRandom& random, const CorpusText& text, std::string cwd,
                                    std::int64_t startMs, std::size_t targetBytes, std::size_t minimumItems) {
    CorpusConversation conversation;
    conversation.title = text.title(random);
    conversation.cwd = std::move(cwd);
    conversation.branch = random.chance(0.5) ? "main" : "feature/" + text.identifier(random);
    conversation.startMs = startMs;
    std::int64_t now = startMs;
    std::size_t bytes = 0;
    // The size is taken before the item is moved, because its strings may be empty afterwards.
    const auto add = [&](CorpusItem item) {
        bytes += contentBytes(item);
        conversation.items.push_back(std::move(item));
    };
    // Both limits must be met, and they are checked only between whole turns, so a conversation
    // can overshoot. With targetBytes 0 the message count alone decides; with both at 0 the result
    // is empty.
    while (bytes < targetBytes || conversation.items.size() < minimumItems) {
        now += conversation.items.empty() ? 0 : random.between(20'000, 1'200'000);
        CorpusItem prompt;
        prompt.timeMs = now;
        prompt.text = text.prompt(random);
        if (random.chance(0.005)) prompt.imageBytes = static_cast<std::size_t>(random.between(20'000, 90'000));
        add(std::move(prompt));
        // Each prompt gets a run of tool calls, then a final answer.
        const auto calls = std::min<std::int64_t>(random.between(0, 3) + random.between(0, 4), 12);
        // Runs calls + 1 times, and the last pass gives the answer without a tool. With calls = 2
        // a turn is prompt, response, result, response, result, response: six items.
        for (std::int64_t call = 0; call <= calls; ++call) {
            now += random.between(1'500, 45'000);
            CorpusItem response;
            response.kind = CorpusItem::Kind::response;
            response.timeMs = now;
            if (random.chance(0.45)) response.thinking = text.thinking(random, static_cast<std::size_t>(random.between(80, 900)));
            const bool last = call == calls;
            if (last || random.chance(0.4))
                response.text = text.reply(random, last ? static_cast<std::size_t>(random.logNormal(700, 0.8))
                                                        : static_cast<std::size_t>(random.between(40, 200)));
            if (!last) {
                response.hasTool = true;
                response.tool = makeToolUse(random, text);
            }
            const bool hasTool = response.hasTool;
            add(std::move(response));
            if (hasTool) {
                now += random.between(100, 20'000);
                // toolBefore looks exactly one item back, so nothing may be added between a
                // response with a tool and this result.
                CorpusItem result;
                result.kind = CorpusItem::Kind::toolResult;
                result.timeMs = now;
                add(std::move(result));
            }
        }
    }
    return conversation;
}

// Formats in UTC. gmtime_r fills a local struct, which matters because the generator's workers
// call this at the same time. The time must not be negative, or the milliseconds would be too.
// 1735689600123 gives 2025-01-01T00:00:00.123Z.
std::string isoTime(std::int64_t timeMs) {
    const std::time_t seconds = static_cast<std::time_t>(timeMs / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(timeMs % 1000));
    return buffer;
}

std::string fileNameTime(std::int64_t timeMs) {
    // The first 19 characters end at the seconds, which drops the milliseconds and the Z.
    std::string text = isoTime(timeMs).substr(0, 19);
    std::replace(text.begin() + 10, text.end(), ':', '-');
    return text;
}

std::string utf8Prefix(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[end] is the first byte to be cut off, and it exists because the text is longer than
    // maxBytes. While it is a continuation byte the cut moves back. For a two-byte character and
    // maxBytes 1, end goes from 1 to 0 and the result is empty.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

const char* claudeToolName(CorpusToolUse::Kind kind) {
    switch (kind) {
        case CorpusToolUse::Kind::shell: return "Bash";
        case CorpusToolUse::Kind::read: return "Read";
        case CorpusToolUse::Kind::edit: return "Edit";
        case CorpusToolUse::Kind::search: return "Grep";
    }
    return "Bash";
}

}  // namespace vellowstrand::bench
