/*
 * Builds seven long Markdown texts from loops and fixed strings, with no random input, so that
 * every run works on the same text. Each builder returns a name, the text and a piece of its
 * ending; the piece must be changed together with the loop count or closing sentence it comes
 * from.
 */
#include "corpus/OrdinaryAnswers.hpp"

#include <functional>

namespace vellowstrand::bench {
namespace {

// Calls the callback with 0 to count - 1 and ends each line with a newline, the last one too;
// callers that append a closing fence rely on that.
std::string lines(int count, const std::function<std::string(int)>& line) {
    std::string text;
    for (int index = 0; index < count; ++index) text += line(index) + "\n";
    return text;
}

std::string n(int value) { return std::to_string(value); }

// An answer of about 4,000 characters around a table of 60 rows and 7 columns.
OrdinaryAnswer answerWithTable() {
    std::string text = "Here is the comparison of the benchmark runs, one row per case:\n\n"
                       "| case | runs | p50 ms | p95 ms | max ms | MB | verdict |\n|---|---:|---:|---:|---:|---:|---|\n";
    // The last row, 59, reads case 60, 7 runs, then 69, 138, 217 and 5.
    text += lines(60, [](int row) {
        return "| decode case " + n(row + 1) + " | " + n(5 + row % 3) + " | " + n(10 + row) + " | " + n(20 + 2 * row) + " | " +
               n(40 + 3 * row) + " | " + n(row % 9) + " | ok, within budget |";
    });
    // The added newline makes an empty line that ends the table; without it the sentence would
    // become another row.
    return {"4 KB answer with a 60x7 table", text + "\nAll sixty cases pass.\n", "All sixty cases pass."};
}

// Minified JSON of 12,100 characters in a fence: one line without a space.
OrdinaryAnswer minifiedJson() {
    std::string json = "{\"items\":[";
    // The size is checked before each item, so the text passes 12,000 by less than one item before
    // the end marker is added.
    for (int item = 0; json.size() < 12000; ++item) {
        json += std::string(item ? "," : "") + "{\"id\":" + n(item) + ",\"name\":\"item-" + n(item) + "\",\"tags\":[\"a\",\"b\"],\"ok\":true}";
    }
    json += "],\"end\":\"last-item-marker\"}";
    return {"12 KB of minified JSON in a fence", "The response body:\n\n```json\n" + json + "\n```\n", "last-item-marker"};
}

// 50 KB of Python in a fence: 1,100 lines, 6,600 opening brackets.
OrdinaryAnswer codeWithBrackets() {
    std::string code = lines(1100, [](int line) {
        return "    r[" + n(line) + "] = [v[i][" + n(line % 7) + "] for i in g[" + n(line % 5) + "]]  # [" + n(line) + "]";
    });
    return {"50 KB of code with 6,600 brackets", "The generated table:\n\n```python\n" + code + "```\n", "# [1099]"};
}

// A listing of 750 lines with 2,250 code spans.
OrdinaryAnswer listingWithCodeSpans() {
    return {"750-line listing with 2,250 code spans",
            "Every function changed:\n\n" + lines(750, [](int line) {
                return "- `src/module" + n(line % 40) + "/file" + n(line) + ".cpp`: `update" + n(line) + "()` now returns `Result" +
                       n(line % 9) + "`";
            }),
            "`update749()`"};
}

OrdinaryAnswer checklist() {
    return {"checklist of 2,100 items",
            "The migration checklist:\n\n" + lines(2100, [](int item) {
                // Every fourth item is ticked, starting with item 0, which makes 525 of the 2,100.
                return "- [" + std::string(item % 4 ? " " : "x") + "] migrate table " + n(item);
            }),
            "migrate table 2099"};
}

// 67,700 characters of paragraphs.
OrdinaryAnswer prose() {
    static const char* words[] = {"the", "importer", "reads", "each", "session", "file", "once", "and", "keeps",
                                  "its", "messages", "in", "order", "while", "search", "finds", "them", "again"};
    std::string text;
    for (int word = 0; text.size() < 67700; ++word) {
        // The modulus must equal the size of the word table. Steps of 7 with a shift after every
        // five words vary the order: the first six indexes are 0, 7, 14, 3, 10 and 0.
        text += words[(word * 7 + word / 5) % 18];
        // Every 90th word ends a paragraph.
        text += word % 90 == 89 ? ".\n\n" : " ";
    }
    return {"67,700 characters of prose", text + "\n\nThat is the whole design, end of prose.\n", "end of prose."};
}

// A log of 1,800 lines (89 KB) pasted as it was, one line under the other.
OrdinaryAnswer pastedLog() {
    return {"pasted log of 1,800 lines (89 KB)", lines(1800, [](int line) {
                // Seconds run from 10 to 59, so they have two digits without padding and repeat
                // every 50 lines.
                return "2026-12-16T22:03:" + n(10 + line % 50) + "Z INFO worker[" + n(line % 8) + "] batch " + n(line) + " ok";
            }),
            "batch 1799 ok"};
}

}  // namespace

std::vector<OrdinaryAnswer> ordinaryAnswers() {
    return {answerWithTable(), minifiedJson(), codeWithBrackets(), listingWithCodeSpans(), checklist(), prose(), pastedLog()};
}

}  // namespace vellowstrand::bench
