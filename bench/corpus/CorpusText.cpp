/*
 * Produces the made-up prompts, replies, code, commands and tool output that fill the corpus. The
 * constructor builds ranked lists of words, identifiers and paths from a fixed seed, and the other
 * methods only read them. Larger texts are assembled from smaller ones: a pattern goes through
 * fill(), which calls clause(), sentence() and the pickers for its slots, and those end in a
 * weighted draw from the lists. Randomness comes from the generator the caller passes in, so the
 * number of draws in one text affects whatever that generator produces next. Sizes are minimum
 * byte counts, reached by appending whole pieces.
 */
#include "corpus/CorpusText.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace vellowstrand::bench {

namespace {

// Roughly by frequency in developers' chats; the long tail is made up below. Made with to_array:
// deducing a std::array of this many elements passes clang 14's limit on fold expressions.
constexpr auto commonWords = std::to_array<const char*>({
    "the", "to", "and", "a", "of", "in", "is", "it", "that", "for", "this", "we", "you", "with", "on", "be",
    "can", "not", "file", "function", "error", "test", "should", "now", "so", "if", "from", "are", "as", "code",
    "let", "me", "i", "will", "use", "an", "by", "which", "when", "but", "all", "there", "then", "also", "have",
    "value", "return", "data", "type", "need", "check", "first", "new", "run", "add", "fix", "update", "change",
    "call", "just", "one", "into", "because", "only", "make", "case", "see", "like", "config", "build", "issue",
    "instead", "each", "method", "class", "module", "test", "tests", "path", "string", "list", "output", "input",
    "database", "query", "table", "column", "index", "server", "client", "request", "response", "api", "handler",
    "bug", "failed", "failing", "passes", "works", "looks", "want", "how", "do", "what", "why", "where", "here",
    "still", "again", "after", "before", "without", "inside", "outside", "between", "every", "other", "same",
    "different", "correct", "wrong", "missing", "empty", "null", "undefined", "async", "await", "promise", "thread",
    "lock", "memory", "cache", "performance", "slow", "fast", "latency", "timeout", "retry", "connection", "socket",
    "parser", "token", "tokens", "schema", "migration", "migrations", "commit", "branch", "merge", "rebase", "diff",
    "patch", "review", "refactor", "rename", "delete", "remove", "insert", "select", "where", "order", "limit",
    "user", "users", "session", "sessions", "message", "messages", "event", "events", "stream", "buffer", "byte",
    "bytes", "line", "lines", "number", "count", "size", "length", "width", "height", "layout", "component",
    "props", "state", "hook", "effect", "render", "view", "model", "controller", "route", "routes", "router",
    "endpoint", "service", "worker", "queue", "job", "task", "scheduler", "loop", "iterator", "vector", "map",
    "key", "keys", "values", "object", "array", "struct", "enum", "trait", "interface", "generic", "template",
    "pointer", "reference", "lifetime", "borrow", "ownership", "compile", "compiler", "warning", "warnings",
    "linker", "library", "dependency", "dependencies", "package", "version", "release", "deploy", "docker",
    "container", "image", "volume", "network", "port", "host", "proxy", "certificate", "auth", "login", "logout",
    "password", "permission", "role", "admin", "dashboard", "chart", "report", "export", "import", "upload",
    "download", "storage", "bucket", "log", "logs", "logging", "trace", "metric", "metrics", "alert", "crash",
    "panic", "exception", "stack", "frame", "heap", "allocation", "leak", "profile", "benchmark", "flaky",
    "regression", "coverage", "mock", "fixture", "assert", "expected", "actual", "result", "results", "unit",
    "integration", "end", "script", "command", "flag", "option", "argument", "environment", "variable",
    "variables", "directory", "folder", "readme", "docs", "comment", "comments", "format", "lint", "style",
    "naming", "convention", "pattern", "regex", "match", "search", "filter", "sort", "group", "page", "pagination",
    "offset", "cursor", "snapshot", "backup", "restore", "sync", "webhook", "payload", "json", "yaml", "toml",
    "header", "body", "status", "code", "field", "fields", "default", "optional", "required", "nullable",
    "validation", "validate", "sanitize", "escape", "encode", "decode", "serialize", "deserialize", "utf",
    "unicode", "locale", "timezone", "date", "time", "duration", "interval", "cron", "daemon", "process",
    "signal", "exit", "pipe", "child", "parent", "spawn", "kill", "terminal", "shell", "bash", "zsh", "prompt",
    "cli", "gui", "window", "button", "click", "scroll", "keyboard", "shortcut", "focus", "theme", "dark",
    "light", "color", "font", "icon", "animation", "transition", "responsive", "mobile", "desktop", "browser",
    "frontend", "backend", "fullstack", "monorepo", "workspace", "crate", "gem", "pip", "npm", "yarn", "cargo",
    "gradle", "maven", "cmake", "makefile", "ninja", "clang", "gcc", "rustc", "node", "deno", "python", "rust",
    "typescript", "javascript", "golang", "kotlin", "swift", "java", "ruby", "elixir", "haskell", "sql", "sqlite",
    "postgres", "redis", "kafka", "graphql", "grpc", "rest", "http", "https", "tcp", "udp", "dns", "tls", "ssh",
    "pipeline", "ci", "workflow", "action", "actions", "matrix", "artifact", "artifacts", "secret", "secrets",
});

// Words that occur a handful of times in a whole corpus.
constexpr std::array rareWords{"quokka", "zeugma", "heliotrope", "obsidian", "lantern", "marzipan", "tessellate",
                               "fjord", "quixotic", "palimpsest"};

// 32 syllables give 1,024 words of two syllables, 32,768 of three and 1,048,576 of four. Changing
// an entry alters most of the vocabulary, and changing the count also shifts which syllable each
// draw selects.
constexpr std::array syllables{"ka", "lo", "mi", "ren", "tor", "vel", "sha", "qui", "dra", "ben", "cor", "fal",
                               "gri", "hap", "jun", "lix", "mor", "nep", "oth", "pra", "ryl", "sto", "tup", "ux",
                               "vim", "wex", "yor", "zan", "bri", "cle", "dun", "eph"};

// Entries are lowercase because patterns use them in mid-sentence; title() raises the first letter
// itself. They are drawn with equal chance, unlike words and identifiers, which are weighted by
// rank.
constexpr std::array verbs{"update", "fix", "refactor", "rename", "move", "split", "merge", "remove", "add",
                           "check", "test", "document", "simplify", "optimise", "cache", "validate", "parse",
                           "load", "wire", "extract", "inline", "debug", "profile", "migrate", "rewrite"};

constexpr std::array nouns{"parser", "config file", "database schema", "search index", "session store",
                           "webhook handler", "retry logic", "error handling", "test suite", "build script",
                           "CLI flags", "API client", "cache layer", "router", "migration", "login flow",
                           "upload path", "worker pool", "rate limiter", "log output", "release workflow",
                           "query builder", "settings page", "event loop", "connection pool"};

// Names in braces are slots that fill() replaces. Each slot is drawn separately, so the two
// {sentence} slots in one pattern give two different sentences. A pattern without slots comes out
// word for word each time it is picked, which makes its text recur often in a corpus.
constexpr std::array promptPatterns{
    "Fix the bug where {clause}.",
    "How do I {verb} the {noun} so that {clause}?",
    "The build failed with this error: {clause}. Can you look at `{path}`?",
    "Please add unit tests for `{id}` in {path}.",
    "Can you {verb} the {noun}? {sentence}",
    "{sentence} {sentence} Please {verb} `{id}`.",
    "Why does `{id}` return the wrong value when {clause}?",
    "Refactor {path} and {verb} the {noun}. {sentence}",
    "Run the tests and fix anything that fails.",
    "Where is the config file for the {noun} loaded?",
    "I get a null pointer exception in `{id}` when {clause}.",
    "Check the {noun}: {clause}. {sentence}",
    "Make `{id}` faster, it takes seconds when {clause}.",
    "Write a migration that {clause}.",
    "Explain how the {noun} works, especially `{id}`.",
};

// One of these begins each reply, and it is the whole reply when the target size is no longer than
// the opener. Those without slots use no draws beyond the one that picks them.
constexpr std::array replyOpeners{
    "Let me look at the {noun} first.",
    "I'll {verb} the {noun} in `{path}`.",
    "The problem is in `{id}`: {clause}.",
    "Found it. {sentence}",
    "Good catch. The return value of `{id}` is not checked when {clause}.",
    "The build failed because {clause}.",
    "All tests pass now.",
    "I've updated `{path}` so that {clause}.",
    "Here's what changed:",
    "Let me run the tests to confirm the fix.",
};

constexpr std::array chinesePhrases{"数据库", "性能优化", "请帮我", "修复这个错误", "查询太慢了", "我们需要",
                                    "添加测试", "配置文件", "这个函数", "返回值不对", "搜索功能", "用户会话",
                                    "重构代码", "内存泄漏", "部署失败", "索引", "为什么", "日志输出"};
constexpr std::array japanesePhrases{"検索", "テストを追加", "してください", "データベースの", "エラーが出ます",
                                     "設定ファイル", "この関数は", "遅すぎる", "リファクタリング", "修正して",
                                     "ログを確認", "セッション", "なぜ", "ビルドが失敗しました", "高速化"};
constexpr std::array koreanPhrases{"데이터베이스", "버그 수정", "해주세요", "검색 기능", "테스트 추가",
                                   "설정 파일", "이 함수가", "너무 느립니다", "오류가 발생합니다", "리팩터링",
                                   "세션 목록", "로그 확인", "성능 개선", "배포 실패"};

// Verbs start in lowercase and nouns in uppercase so that plain joining gives camel case: parse,
// Session and Index become parseSessionIndex.
constexpr std::array identifierVerbs{"parse", "handle", "load", "build", "fetch", "render", "update", "create",
                                     "validate", "resolve", "compute", "format", "sync", "apply", "merge",
                                     "flush", "read", "write", "open", "close", "register", "dispatch"};
// Also used for path stems and for the {field} slot, which lowers the first letter. Entries must
// not be empty, because that slot writes to the first character.
constexpr std::array identifierNouns{"Session", "Index", "Webhook", "Retry", "Config", "User", "Token", "Cache",
                                     "Query", "Router", "Schema", "Cursor", "Buffer", "Snapshot", "Payload",
                                     "Request", "Response", "Stream", "Event", "Batch", "Worker", "Job", "Row",
                                     "Block", "Message", "Store", "Client", "Server", "Pool", "Limit"};
// Named identifiers the benchmark queries look for, at chosen popularity ranks.
constexpr std::array<std::pair<std::size_t, const char*>, 6> namedIdentifiers{{{4, "SearchService"},
                                                                               {30, "useEffect"},
                                                                               {50, "max_connections"},
                                                                               {200, "parseSessionIndex"},
                                                                               {1500, "handle_webhook_retry"},
                                                                               {9, "ECONNREFUSED"}}};

// The order matters to shellCommand(), whose search command draws from the first four entries
// only.
constexpr std::array directories{"src", "lib", "app", "tests", "internal", "pkg", "cmd", "components", "api",
                                 "store", "utils", "services", "scripts", "docs", "web", "core"};
constexpr std::array extensions{".ts", ".rs", ".py", ".go", ".cpp", ".tsx", ".md", ".json", ".toml", ".yaml",
                                ".hpp", ".sql"};

constexpr std::array codeTemplates{
    "fn {id}(input: &str) -> Result<Vec<{Type}>, Error> {\n    let mut out = Vec::new();\n    for line in "
    "input.lines() {\n        out.push({Type}::parse(line)?);\n    }\n    Ok(out)\n}\n",
    "export async function {id}(req: Request): Promise<Response> {\n  const body = await req.json();\n  if "
    "(!body.{field}) {\n    return new Response('missing {field}', { status: 400 });\n  }\n  return "
    "Response.json(await {id2}(body));\n}\n",
    "def {id}(self, {field}: str) -> dict:\n    \"\"\"Return the {field} record.\"\"\"\n    row = "
    "self.db.execute(\"SELECT * FROM {field}s WHERE id = ?\", ({field},)).fetchone()\n    if row is None:\n        "
    "raise KeyError({field})\n    return dict(row)\n",
    "func {Id}(ctx context.Context, {field} string) error {\n\tif err := {id2}(ctx, {field}); err != nil {\n\t\t"
    "return fmt.Errorf(\"{id}: %w\", err)\n\t}\n\treturn nil\n}\n",
    "std::optional<{Type}> {id}(const std::string& {field}) {\n    auto it = cache_.find({field});\n    if (it "
    "== cache_.end()) return std::nullopt;\n    return it->second;\n}\n",
    "useEffect(() => {\n  const id = setInterval(() => {id}({field}), 1000);\n  return () => clearInterval(id);\n}, "
    "[{field}]);\n",
    "CREATE TABLE {field}s (\n  id INTEGER PRIMARY KEY,\n  {field}_name TEXT NOT NULL,\n  created_at INTEGER\n);\n"
    "CREATE INDEX idx_{field}s_created ON {field}s(created_at);\n",
    "[dependencies]\nserde = { version = \"1\", features = [\"derive\"] }\ntokio = { version = \"1\", features = "
    "[\"full\"] }\n# Cargo.toml\nmax_connections = 32\n",
};

// toolOutput() picks one of these as the main line of an output and adds the newline itself, so
// entries carry none. {n} becomes 1 to 999 and {m} becomes 1 to 80, wherever they stand in the
// line.
constexpr std::array outputLines{
    "test {id} ... ok",
    "test {id} ... FAILED",
    "{path}:{n}:{m}: error: use of undeclared identifier '{id}'",
    "{path}:{n}:{m}: warning: unused variable '{field}'",
    "error[E0308]: mismatched types --> {path}:{n}:{m}",
    "    at {Id}.{id} ({path}:{n}:{m})",
    "Error: connect ECONNREFUSED 127.0.0.1:{n}",
    "Segmentation fault (core dumped)",
    "java.lang.NullPointerException: Cannot invoke \"{Type}.{id}()\" because value is null",
    "{path}",
    "{path}:{n}:    let {field} = {id}({field});",
    "  {n}\u2192 {code}",
    "+    {code}",
    "-    {code}",
    "PASS {path} ({n} ms)",
    "FAIL {path}",
    "Compiling {field} v0.{n}.0 ({path})",
    "build failed: {n} errors",
    "{n} passed, {m} failed",
};

// Language 0 is Chinese, 1 is Japanese, and 2 falls to the default, Korean. cjkText() relies on
// the same numbering when it chooses spacing and the final mark.
std::string_view cjkPhrase(CorpusRandom& random, std::size_t language) {
    switch (language) {
        case 0: return chinesePhrases[random.below(chinesePhrases.size())];
        case 1: return japanesePhrases[random.below(japanesePhrases.size())];
        default: return koreanPhrases[random.below(koreanPhrases.size())];
    }
}

// The views cover whole string literals, so data() is NUL-terminated. Callers depend on that when
// they pass data() where a std::string is built.
template <std::size_t N>
std::string_view pickFrom(CorpusRandom& random, const std::array<const char*, N>& items) {
    return items[random.below(N)];
}

// Returns running totals of 1 / rank^exponent, with ranks counted from 1. Three items with
// exponent 1 give 1, 1.5 and about 1.83. The totals only rise, which the binary search in
// zipfIndex() needs.
std::vector<double> zipfCumulative(std::size_t count, double exponent) {
    std::vector<double> cumulative(count);
    double total = 0;
    for (std::size_t rank = 0; rank < count; ++rank) {
        total += 1.0 / std::pow(static_cast<double>(rank + 1), exponent);
        cumulative[rank] = total;
    }
    return cumulative;
}

// Scales a draw to the last total and returns the first position whose running total is greater.
// With totals 1, 1.5 and 1.83, a target of 1.2 gives index 1, so the width of each step is that
// item's share. unit() stays below 1, so the target stays below the last total and the index stays
// inside the list. The totals must not be empty.
std::size_t zipfIndex(CorpusRandom& random, const std::vector<double>& cumulative) {
    const double target = random.unit() * cumulative.back();
    return static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), target) -
                                    cumulative.begin());
}

// Changes only a leading ASCII letter from a to z. Text that starts with a backtick, a capital or
// a CJK character stays as it is.
void capitalise(std::string& text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

}  // namespace

// The three lists are drawn one after another from a single stream. A change to the number of
// common words, to a target size or to the draws in an early loop therefore changes the lists
// built after it as well.
CorpusText::CorpusText() {
    // The vocabulary comes from its own fixed stream: it is the same for every corpus.
    CorpusRandom vocabulary(0x5eed0f5eedULL);
    // Position is popularity, so the common words go in first and take the heaviest weights. The
    // made-up words behind them form the long tail.
    words_.assign(commonWords.begin(), commonWords.end());
    // Repeats are kept. About a third of the made words have two syllables, and there are only
    // 1,024 such pairs for thousands of draws, so some words stand at several positions and their
    // shares add up.
    while (words_.size() < 20000) {
        std::string made;
        const auto parts = vocabulary.between(2, 4);
        for (std::int64_t part = 0; part < parts; ++part) made += syllables[vocabulary.below(syllables.size())];
        words_.push_back(made);
    }
    // Weights are taken by position, so they must be computed once the list has its final length.
    // The identifiers below follow the same rule.
    wordWeights_ = zipfCumulative(words_.size(), 1.07);

    while (identifiers_.size() < 3000) {
        std::string verb = identifierVerbs[vocabulary.below(identifierVerbs.size())];
        std::string noun = identifierNouns[vocabulary.below(identifierNouns.size())];
        std::string second = identifierNouns[vocabulary.below(identifierNouns.size())];
        // The three kinds look like parseSessionIndex, parse_session_index and SessionIndexService
        // or SessionIndexManager. All three parts are drawn before the kind is known, so the last
        // kind uses up a verb draw without showing it.
        switch (vocabulary.below(3)) {
            case 0: identifiers_.push_back(verb + noun + second); break;
            case 1: {
                std::string snake = verb + "_" + noun + "_" + second;
                std::transform(snake.begin(), snake.end(), snake.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                identifiers_.push_back(snake);
                break;
            }
            default: identifiers_.push_back(noun + second + (vocabulary.chance(0.5) ? "Service" : "Manager"));
        }
    }
    // Each insert moves the entries behind it back by one. The entry for position 9 is inserted
    // last, so those inserted at 30, 50, 200 and 1500 end at 31, 51, 201 and 1501, while the one
    // at 4 stays. The list must already be longer than the largest position.
    for (const auto& [rank, name] : namedIdentifiers) identifiers_.insert(identifiers_.begin() + rank, name);
    // With exponent 1 the weight at index i is 1 / (i + 1). Over 3,006 entries the first gets
    // about 11.6 percent of the draws, and SearchService at index 4 gets a fifth of that, about
    // 2.3 percent.
    identifierWeights_ = zipfCumulative(identifiers_.size(), 1.0);

    while (paths_.size() < 4000) {
        std::string path = directories[vocabulary.below(directories.size())];
        // About 60 percent of the paths get a second folder. It is drawn from the same list, so it
        // can repeat the first one, as in src/src.
        if (vocabulary.chance(0.6)) path += std::string("/") + directories[vocabulary.below(directories.size())];
        std::string stem = identifierNouns[vocabulary.below(identifierNouns.size())];
        if (vocabulary.chance(0.5)) std::transform(stem.begin(), stem.end(), stem.begin(), ::tolower);
        paths_.push_back(path + "/" + stem + extensions[vocabulary.below(extensions.size())]);
    }
    // The second insert lies in front of the first, so Cargo.toml ends at index 3 and
    // src/api/routes.ts at 21. Both sit near the front, where filePath() picks most often.
    paths_.insert(paths_.begin() + 20, "src/api/routes.ts");
    paths_.insert(paths_.begin() + 3, "Cargo.toml");
}

const std::string& CorpusText::word(CorpusRandom& random) const {
    return words_[zipfIndex(random, wordWeights_)];
}

// Returns a copy that callers can change, as fill() does when it capitalises a name.
std::string CorpusText::identifier(CorpusRandom& random) const {
    return identifiers_[zipfIndex(random, identifierWeights_)];
}

std::string CorpusText::filePath(CorpusRandom& random) const {
    // Raising the draw to 2.5 pulls it towards the front of the list. A draw of 0.5 becomes about
    // 0.177, which is index 707 of 4,002, so half of all picks fall in roughly the first 18
    // percent. The list has no weights of its own.
    return paths_[static_cast<std::size_t>(std::pow(random.unit(), 2.5) * static_cast<double>(paths_.size()))];
}

// Joins 4 to 12 items with single spaces and adds no capital or final mark, so the result fits in
// the middle of a pattern. sentence() adds both.
std::string CorpusText::clause(CorpusRandom& random) const {
    std::string text;
    const auto count = random.between(4, 12);
    for (std::int64_t index = 0; index < count; ++index) {
        if (index > 0) text += ' ';
        // The rare-word chance is drawn only when the identifier chance fails. That makes it 0.96
        // * 0.00002 for each item, or about one rare word in 52,000 items, shared among all the
        // entries of that list.
        if (random.chance(0.04)) {
            text += '`' + identifier(random) + '`';
        } else if (random.chance(0.00002)) {
            text += rareWords[random.below(rareWords.size())];
        } else {
            text += word(random);
        }
    }
    return text;
}

// Copies the pattern and replaces each {name} with freshly drawn text. A name that matches no
// branch adds nothing, so a new slot needs its branch here. The inserted text is not scanned
// again. An opening brace must have a closing one after it, because the position moves on from
// there.
std::string CorpusText::fill(CorpusRandom& random, const std::string& pattern) const {
    std::string text;
    for (std::size_t at = 0; at < pattern.size();) {
        if (pattern[at] != '{') {
            text += pattern[at++];
            continue;
        }
        const auto close = pattern.find('}', at);
        // The slot is the text between the braces. For {verb} at position 0 the closing brace is
        // at 5, the slot has 5 - 0 - 1 = 4 characters, and reading goes on at 6.
        const std::string_view slot(pattern.data() + at + 1, close - at - 1);
        at = close + 1;
        if (slot == "clause") {
            text += clause(random);
        } else if (slot == "sentence") {
            text += sentence(random);
        } else if (slot == "verb") {
            text += pickFrom(random, verbs);
        } else if (slot == "noun") {
            text += pickFrom(random, nouns);
        } else if (slot == "path") {
            text += filePath(random);
        } else if (slot == "id" || slot == "id2") {
            // Both names draw independently. The second spelling only makes a template easier to
            // read, and a repeated {id} also gets a new identifier each time.
            text += identifier(random);
        } else if (slot == "Id" || slot == "Type") {
            // Type names are ordinary identifiers with a raised first letter, so parseSessionIndex
            // becomes ParseSessionIndex and a snake-case name keeps its underscores.
            std::string name = identifier(random);
            capitalise(name);
            text += name;
        } else if (slot == "field") {
            std::string field = identifierNouns[random.below(identifierNouns.size())];
            field[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(field[0])));
            text += field;
        } else if (slot == "n") {
            text += std::to_string(random.between(1, 999));
        } else if (slot == "m") {
            text += std::to_string(random.between(1, 80));
        } else if (slot == "code") {
            text += "let " + identifier(random) + " = " + identifier(random) + "(" + word(random) + ");";
        }
    }
    return text;
}

std::string CorpusText::sentence(CorpusRandom& random) const {
    std::string text = clause(random);
    capitalise(text);
    text += random.chance(0.1) ? "?" : ".";
    // One sentence in a hundred is followed by CJK text, so otherwise English paragraphs can hold
    // mixed scripts.
    if (random.chance(0.01)) text += " " + cjkText(random);
    return text;
}

// Returns at least one sentence, even for a target of 0, and stops after the sentence that reaches
// the target. Bytes are counted, not characters, so CJK text fills the target with fewer
// characters.
std::string CorpusText::paragraph(CorpusRandom& random, std::size_t targetBytes) const {
    std::string text = sentence(random);
    while (text.size() < targetBytes) text += " " + sentence(random);
    return text;
}

std::string CorpusText::cjkText(CorpusRandom& random) const {
    // The language is drawn once, before the loop, so one text never mixes two of them. Phrases
    // are drawn independently and can repeat.
    const auto language = random.below(3);
    std::string text;
    const auto count = random.between(3, 8);
    for (std::int64_t index = 0; index < count; ++index) {
        // Korean puts spaces between phrases and ends with an ASCII full stop. Chinese and
        // Japanese phrases run together and end with the ideographic one.
        if (language == 2 && index > 0) text += ' ';
        text += cjkPhrase(random, language);
    }
    text += language == 2 ? "." : "。";
    return text;
}

// About 6 percent of prompts are CJK text, half of them with an identifier in backticks, and
// return before any English is added. The others start from a pattern and may gain a paragraph, a
// fenced block of output, or both, since the two chances are independent.
std::string CorpusText::prompt(CorpusRandom& random) const {
    if (random.chance(0.06)) {
        std::string text = cjkText(random);
        if (random.chance(0.5)) text += " `" + identifier(random) + "`";
        return text;
    }
    std::string text = fill(random, pickFrom(random, promptPatterns).data());
    if (random.chance(0.25)) text += "\n\n" + paragraph(random, static_cast<std::size_t>(random.between(80, 600)));
    // toolOutput() ends each line with a newline, so the closing fence stands on a line of its
    // own.
    if (random.chance(0.1)) text += "\n\n```\n" + toolOutput(random, 300) + "```";
    return text;
}

// Adds whole blocks after the opener until the target is reached, so a reply can run over by most
// of a block.
std::string CorpusText::reply(CorpusRandom& random, std::size_t targetBytes) const {
    std::string text = fill(random, pickFrom(random, replyOpeners).data());
    while (text.size() < targetBytes) {
        // Out of ten draws, 0 to 4 give a paragraph, 5 and 6 a code block, 7 and 8 a list, and 9 a
        // heading.
        const auto kind = random.below(10);
        if (kind < 5) {
            text += "\n\n" + paragraph(random, static_cast<std::size_t>(random.between(100, 500)));
        } else if (kind < 7) {
            text += "\n\n```\n" + code(random, static_cast<std::size_t>(random.between(4, 20))) + "```";
        } else if (kind < 9) {
            // This newline and the one in front of the first item together leave a blank line
            // before the list.
            text += "\n";
            for (auto item = random.between(2, 5); item > 0; --item)
                text += "\n- " + fill(random, "`{path}`: {clause}");
        } else {
            text += "\n\n## " + title(random);
        }
    }
    return text;
}

// The target covers the paragraph only, so the result is longer than asked by the opening
// sentence.
std::string CorpusText::thinking(CorpusRandom& random, std::size_t targetBytes) const {
    std::string text = fill(random, "The user wants me to {verb} the {noun}. ");
    return text + paragraph(random, targetBytes);
}

// The line count is a minimum, because snippets are added whole. The newline after each one
// separates it from the next, and it also guarantees that every round adds a line and the loop
// ends. A count of 0 returns an empty string.
std::string CorpusText::code(CorpusRandom& random, std::size_t lines) const {
    std::string text;
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines)
        text += fill(random, pickFrom(random, codeTemplates).data()) + "\n";
    return text;
}

std::string CorpusText::shellCommand(CorpusRandom& random) const {
    switch (random.below(8)) {
        case 0: return "cargo test " + identifier(random);
        case 1: return "npm run build";
        // Searches only in src, lib, app or tests, the first four folders; the listing command
        // below can name any of them.
        case 2: return "rg -n '" + identifier(random) + "' " + std::string(directories[random.below(4)]);
        case 3: return "git diff " + filePath(random);
        case 4: return "pytest -x tests/test_" + word(random) + ".py";
        case 5: return "go test ./...";
        case 6: return "sed -n '1,120p' " + filePath(random);
        default: return "ls -la " + std::string(directories[random.below(directories.size())]);
    }
}

std::string CorpusText::toolOutput(CorpusRandom& random, std::size_t targetBytes) const {
    std::string text;
    // The main kind of line is fixed before the loop. It can also turn up in the mixed-in draws,
    // so with 19 kinds it makes up about 0.7 + 0.3 / 19, or 72 percent, of the lines.
    const auto style = random.below(outputLines.size());
    while (text.size() < targetBytes) {
        // Outputs repeat one kind of line, with others mixed in, as real logs do.
        const auto line = random.chance(0.7) ? style : random.below(outputLines.size());
        text += fill(random, outputLines[line]) + "\n";
    }
    return text;
}

// One title in twenty is CJK text. The others join a verb and a noun, such as "Fix login flow",
// and half of those also name an identifier. Capitalising comes last and touches only the first
// letter.
std::string CorpusText::title(CorpusRandom& random) const {
    if (random.chance(0.05)) return cjkText(random);
    std::string text = std::string(pickFrom(random, verbs)) + " " + std::string(pickFrom(random, nouns));
    if (random.chance(0.5)) text += " in " + identifier(random);
    capitalise(text);
    return text;
}

// Uses no randomness, so an index always maps to the same name. The first 20 indexes give the
// plain names and later ones add the round number: 20 gives atlas-1, and 45 gives pebble-2, from
// 45 % 20 = 5 and 45 / 20 = 2. No listed name ends in a number, so different indexes never share a
// name.
std::string CorpusText::projectName(std::size_t index) const {
    static constexpr std::array names{"atlas",   "billing-api", "harbor",   "lumen-web",   "orbit-cli",
                                      "pebble",  "quarry",      "relay",    "sable-ios",   "tundra",
                                      "umbra",   "vesper",      "wharf",    "zephyr-sync", "infra",
                                      "notebook", "dotfiles",   "scraper",  "ledger",      "game-jam"};
    std::string name = names[index % names.size()];
    if (index >= names.size()) name += "-" + std::to_string(index / names.size());
    return name;
}

}  // namespace vellowstrand::bench
