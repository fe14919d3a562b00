#include "support/BenchQueries.hpp"

namespace vellowstrand::bench {

const std::vector<std::string>& benchQueries() {
    static const std::vector<std::string> queries{
        // common words and phrases
        "error", "function", "test", "database", "fix the bug", "build failed", "how do I", "the config file",
        "add unit tests for", "return value",
        // rare words
        "quokka", "zeugma", "heliotrope migration", "obsidian lantern",
        // identifiers and paths
        "parseSessionIndex", "handle_webhook_retry", "SearchService", "max_connections", "useEffect cleanup",
        "ECONNREFUSED", "src/api/routes.ts", "Cargo.toml",
        // error texts
        "null pointer exception", "segmentation fault core dumped",
        // Chinese, Japanese, Korean
        "数据库", "性能优化", "検索", "テストを追加", "데이터베이스", "버그 수정"};
    return queries;
}

}  // namespace vellowstrand::bench
