/*
 * Adds two auxiliary functions to FTS5 and hands them C++ objects through tagged SQLite pointers,
 * so that rows are scored with statistics worked out beforehand. registerFunctions comes first on
 * a connection, since the statements that name the functions cannot be prepared without it.
 * tableTotals and phraseDocuments then supply the counts, Statistics turns them into an average
 * length and one weight per phrase, and bind attaches it to the ranking statement. For each row
 * that statement ranks, rankFunction checks the pointer and rowScore computes the score.
 */
#include "store/SharedStatisticsRanking.hpp"

#include <sqlite3.h>

#include <cmath>
#include <vector>

#include "store/SQLiteConnection.hpp"

namespace vellowstrand {

namespace {

// The type tag of the pointer the functions share; SQL cannot forge it.
constexpr const char* statisticsPointerType = "vellowstrand_ranking_statistics";

// FTS5's constants.
constexpr double k1 = 1.2;
constexpr double b = 0.75;

using Statistics = SharedStatisticsRanking::Statistics;
using TableTotals = SharedStatisticsRanking::TableTotals;

// SQLite compares the tag's text when the pointer is read back, so bound statistics passed here by
// mistake read as null, not as totals.
constexpr const char* totalsPointerType = "vellowstrand_table_totals";

// vellowstrand_table_totals(table, ?totals): fills the bound totals from the index's own record.
void totalsFunction(const Fts5ExtensionApi* api, Fts5Context* context, sqlite3_context* result, int count,
                    sqlite3_value** values) {
    // FTS5 takes the table argument for itself, so values[0] is the second argument written in the
    // SQL.
    auto* totals = count >= 1 ? static_cast<TableTotals*>(sqlite3_value_pointer(values[0], totalsPointerType)) : nullptr;
    if (totals == nullptr) {
        sqlite3_result_error(result, "vellowstrand_table_totals needs its totals", -1);
        return;
    }
    sqlite3_int64 documents = 0;
    sqlite3_int64 tokens = 0;
    int code = api->xRowCount(context, &documents);
    if (code == SQLITE_OK) {
        // Column -1 asks for the tokens of all columns together.
        code = api->xColumnTotalSize(context, -1, &tokens);
    }
    if (code != SQLITE_OK) {
        sqlite3_result_error_code(result, code);
        return;
    }
    *totals = {documents, tokens};
    // The 1 only gives the row a value; the totals travel through the pointer.
    sqlite3_result_int(result, 1);
}

// The phrase frequencies of the current row, kept by the statement between rows; nothing when
// FTS5 could not keep it (it has then freed it).
std::vector<double>* frequencyBuffer(const Fts5ExtensionApi* api, Fts5Context* context, std::size_t phrases) {
    auto* buffer = static_cast<std::vector<double>*>(api->xGetAuxdata(context, 0));
    // Null on the query's first row; later rows get the same vector back, which saves an
    // allocation per row. FTS5 owns it once it is set and frees it through the lambda.
    if (buffer == nullptr) {
        buffer = new std::vector<double>(phrases);
        if (api->xSetAuxdata(context, buffer, [](void* data) { delete static_cast<std::vector<double>*>(data); }) !=
            SQLITE_OK) {
            return nullptr;
        }
    }
    // Clears the previous row's sums, which would otherwise carry over into this row's score.
    buffer->assign(phrases, 0.0);
    return buffer;
}

// Sums each phrase's weighted hits over the columns, then relates them to the row's length.
// Returns an SQLite code, and score holds a result only with SQLITE_OK.
int rowScore(const Fts5ExtensionApi* api, Fts5Context* context, const Statistics& statistics, int weightCount,
             sqlite3_value** weights, double& score) {
    std::vector<double>* buffer = frequencyBuffer(api, context, statistics.inverseFrequencies.size());
    if (buffer == nullptr) {
        return SQLITE_NOMEM;
    }
    std::vector<double>& frequencies = *buffer;
    int instances = 0;
    int result = api->xInstCount(context, &instances);
    for (int instance = 0; result == SQLITE_OK && instance < instances; ++instance) {
        int phrase = 0;
        int column = 0;
        int offset = 0;
        result = api->xInst(context, instance, &phrase, &column, &offset);
        if (result == SQLITE_OK) {
            // A column without a weight counts as 1.0. With weights 5 and 1, two hits in column 0
            // and one in column 2 give 5 + 5 + 1 = 11.
            frequencies[static_cast<std::size_t>(phrase)] +=
                weightCount > column ? sqlite3_value_double(weights[column]) : 1.0;
        }
    }
    int tokens = 0;
    if (result == SQLITE_OK) {
        result = api->xColumnSize(context, -1, &tokens);
    }
    if (result != SQLITE_OK) {
        return result;
    }
    const double length = tokens;
    score = 0.0;
    for (std::size_t phrase = 0; phrase < frequencies.size(); ++phrase) {
        const double frequency = frequencies[phrase];
        // In a row of average length, one hit gives 2.2 / (1 + 1.2) = 1, so the phrase adds
        // exactly its weight, and three hits give 6.6 / 4.2, about 1.57. At twice the average
        // length one hit gives 2.2 / 3.1, about 0.71. Regrouping the terms can change the last bit
        // of the result.
        score += statistics.inverseFrequencies[phrase] *
                 ((frequency * (k1 + 1.0)) / (frequency + k1 * (1 - b + b * length / statistics.averageLength)));
    }
    return SQLITE_OK;
}

// vellowstrand_bm25(table, ?statistics, weight...): bm25(table, weight...) with the bound statistics.
void rankFunction(const Fts5ExtensionApi* api, Fts5Context* context, sqlite3_context* result, int count,
                  sqlite3_value** values) {
    const auto* statistics =
        count >= 1 ? static_cast<const Statistics*>(sqlite3_value_pointer(values[0], statisticsPointerType)) : nullptr;
    // rowScore indexes its buffer by the query's phrase numbers, so statistics made for fewer
    // phrases would let it write past the end.
    if (statistics == nullptr ||
        statistics->inverseFrequencies.size() != static_cast<std::size_t>(api->xPhraseCount(context))) {
        sqlite3_result_error(result, "vellowstrand_bm25 needs the statistics of its own query", -1);
        return;
    }
    double score = 0.0;
    // Skips the statistics argument, so that weights[0] belongs to column 0.
    const int code = rowScore(api, context, *statistics, count - 1, values + 1, score);
    if (code != SQLITE_OK) {
        sqlite3_result_error_code(result, code);
        return;
    }
    // Negated so that a better match is the smaller number and an ascending sort puts it first:
    // 3.2 becomes -3.2.
    sqlite3_result_double(result, -1.0 * score);
}

fts5_api* fullTextApi(SQLiteConnection& connection) {
    fts5_api* api = nullptr;
    auto statement = connection.prepare("SELECT fts5(?1)");
    // FTS5 writes its API pointer to the bound address when the function runs, so api is filled by
    // the step below and not by this call.
    if (sqlite3_bind_pointer(statement.handle(), 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr) != SQLITE_OK) {
        throw SQLiteFailure::bind(connection.errorMessage());
    }
    statement.step();
    if (api == nullptr) {
        throw SQLiteFailure::prepare("SELECT fts5(?1)", "FTS5 is not available");
    }
    return api;
}

// Registers no user data, as the functions get what they need from the pointer bound to each
// statement.
void createFunction(SQLiteConnection& connection, fts5_api* api, const char* name, fts5_extension_function function) {
    if (api->xCreateFunction(api, name, nullptr, function, nullptr) != SQLITE_OK) {
        throw SQLiteFailure::prepare(name, connection.errorMessage());
    }
}

}  // namespace

void SharedStatisticsRanking::registerFunctions(SQLiteConnection& connection) {
    fts5_api* api = fullTextApi(connection);
    createFunction(connection, api, "vellowstrand_table_totals", totalsFunction);
    createFunction(connection, api, "vellowstrand_bm25", rankFunction);
}

// Needs at least one document, as the count divides. Totals returned by tableTotals meet this,
// because they come from a matching row.
SharedStatisticsRanking::Statistics::Statistics(TableTotals totals, const std::vector<std::int64_t>& phraseDocuments)
    : averageLength(static_cast<double>(totals.tokens) / static_cast<double>(totals.documents)) {
    const std::int64_t rows = totals.documents;
    for (const std::int64_t documents : phraseDocuments) {
        // As FTS5: a phrase in more than half the documents would weigh less than nothing.
        double idf = std::log((rows - documents + 0.5) / (documents + 0.5));
        // Of 100 documents, a phrase in 10 weighs log(90.5 / 10.5), about 2.15. One in 50 gives 0
        // and one in 60 about -0.4, and both become 1e-6, so counting further than half the
        // documents changes nothing.
        if (idf <= 0.0) {
            idf = 1e-6;
        }
        inverseFrequencies.push_back(idf);
    }
}

// An auxiliary function can run only inside a full-text query, hence the match expression. One row
// is enough, since the totals describe the whole table whichever row is matched.
std::optional<SharedStatisticsRanking::TableTotals> SharedStatisticsRanking::tableTotals(
    SQLiteConnection& connection, const std::string& matchExpression) {
    TableTotals totals;
    auto statement = connection.prepare(
        "SELECT vellowstrand_table_totals(search_fts, ?2) FROM search_fts WHERE search_fts MATCH ?1 LIMIT 1");
    statement.bind({matchExpression});
    // The function writes into totals during the step; being declared before the statement, totals
    // also outlives it.
    if (sqlite3_bind_pointer(statement.handle(), 2, &totals, totalsPointerType, nullptr) != SQLITE_OK) {
        throw SQLiteFailure::bind("table totals");
    }
    if (!statement.step()) {
        return std::nullopt;
    }
    return totals;
}

// The inner LIMIT ends the walk at `atMost`, so a result equal to it means that many or more. Both
// ends of the range are included: counts for 1 to 500 and 501 to 1000 add up, while ranges sharing
// an end would count that row twice.
std::int64_t SharedStatisticsRanking::phraseDocuments(SQLiteConnection& connection, const std::string& phrase,
                                                      std::int64_t first, std::int64_t last, std::int64_t atMost) {
    return connection.scalarInt(
        "SELECT count(*) FROM (SELECT 1 FROM search_fts WHERE search_fts MATCH ?1 AND rowid BETWEEN ?2 AND ?3 LIMIT ?4)",
        {phrase, first, last, atMost});
}

void SharedStatisticsRanking::bind(SQLiteStatement& statement, int index, const Statistics& statistics) {
    // The cast is there because SQLite takes a plain void pointer; rankFunction reads it as const.
    // Without a destructor the caller keeps ownership.
    if (sqlite3_bind_pointer(statement.handle(), index, const_cast<Statistics*>(&statistics), statisticsPointerType,
                             nullptr) != SQLITE_OK) {
        throw SQLiteFailure::bind("ranking statistics");
    }
}

}  // namespace vellowstrand
