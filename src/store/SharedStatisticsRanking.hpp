#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vellowstrand {

class SQLiteConnection;
class SQLiteStatement;

// FTS5's bm25 with its whole-table statistics gathered once and handed to every statement that
// ranks a part of the same search. FTS5's own bm25 counts the documents of every phrase in each
// statement, one walk of the phrase's whole doclist on one thread; a search ranked in parts
// would pay it once per part. Here the counts are summed from counts over rowid ranges, which
// can run at once. The score is FTS5's to the last bit: the same formula with the same
// constants, evaluated in the same order.
class SharedStatisticsRanking {
public:
    // The index's documents and their tokens, all columns together.
    struct TableTotals {
        std::int64_t documents = 0;
        std::int64_t tokens = 0;
    };

    // What the SQL function `vellowstrand_bm25(search_fts, ?statistics, weights...)` reads.
    struct Statistics {
        // `phraseDocuments[i]`: the documents holding the query's phrase i, in the order of the
        // phrases in the MATCH text.
        Statistics(TableTotals totals, const std::vector<std::int64_t>& phraseDocuments);

        double averageLength = 0.0;
        std::vector<double> inverseFrequencies;
    };

    // Registers `vellowstrand_bm25` and `vellowstrand_table_totals` on the connection, before
    // either is used. Each call adds FTS5 another entry: meant for a connection's first use.
    static void registerFunctions(SQLiteConnection& connection);

    // The totals of search_fts, or nothing when nothing matches `matchExpression`.
    static std::optional<TableTotals> tableTotals(SQLiteConnection& connection, const std::string& matchExpression);

    // The documents with rowids from `first` to `last` that hold `phrase` (one quoted phrase),
    // counted up to `atMost`.
    static std::int64_t phraseDocuments(SQLiteConnection& connection, const std::string& phrase, std::int64_t first,
                                        std::int64_t last, std::int64_t atMost);

    // Binds the statistics to a statement's parameter `index`; they must outlive its steps.
    static void bind(SQLiteStatement& statement, int index, const Statistics& statistics);
};

}  // namespace vellowstrand
