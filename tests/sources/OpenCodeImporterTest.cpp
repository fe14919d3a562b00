/*
 * Runs OpenCode session imports end to end: a fake command hands out a JSON export, the importer
 * parses it and writes it through the database writer, and the tests read the rows back with SQL.
 * The fixture owns the database, the fake and a project folder, and the importer() helper builds a
 * new importer for each call, so what one import knows of an earlier one comes from the database.
 * An export has to be set on the fake before the import that reads it. The fingerprint of the
 * listed session, compared with the stored one, decides whether the export is run at all. The
 * concurrent tests hold the byte budget, the writer or the export itself to fix the order in which
 * threads meet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include <sqlite3.h>

#include "ingest/Identifiers.hpp"
#include "platform/Sha256.hpp"
#include "sources/FakeOpenCode.hpp"
#include "sources/OpenCodeCommandError.hpp"
#include "sources/OpenCodeImporter.hpp"
#include "store/DatabaseManager.hpp"
#include "store/DatabaseMigrations.hpp"
#include "store/StoreTestRows.hpp"
#include "support/ImportTestDatabase.hpp"

namespace vellowstrand {
namespace {

using nlohmann::json;
using testing::FakeOpenCode;
using testing::textColumn;

// The row id is derived from the source kind and the session's own id, so a later import of
// "ses_1" finds the same row again.
const std::string sessionRowID = sessionIdentifier(SourceKind::openCode, "ses_1");

// The part carries no id, so the parser keys its block by its index within the message.
json textPart(const std::string& text) { return {{"type", "text"}, {"text", text}}; }

// Parts of one element are passed as json::array({...}): a braced list of one object is that object
// under clang, an array under g++.
json message(const std::string& id, const std::string& role, json parts, std::int64_t createdMilliseconds) {
    // Times go in as milliseconds and are stored as whole seconds: 1700000001000 becomes
    // 1700000001.
    return {{"info", {{"id", id}, {"role", role}, {"time", {{"created", createdMilliseconds}}}}},
            {"parts", std::move(parts)}};
}

// A user question and an assistant answer holding `word`, with a tool call and a file beside it.
std::string conversation(const std::string& word, const std::string& directory) {
    // Four parts give five blocks, since a tool part with both input and output becomes a call and
    // a result. The word also stands in the reasoning and the tool input, but the tests expect
    // just the text part in the search body.
    json answer = message("m2", "assistant",
                          {{{"type", "reasoning"}, {"text", "thinking about " + word}},
                           textPart("the " + word + " is here"),
                           {{"type", "tool"}, {"callID", "c1"}, {"tool", "grep"}, {"state", {{"input", word}, {"output", "1 match"}}}},
                           {{"type", "file"}, {"mime", "text/plain"}, {"filename", "src/a.c"}}},
                          1700000002000);
    answer["info"]["parentID"] = "m1";
    answer["info"]["modelID"] = "model-x";
    // For an assistant message the completion time wins over the creation time: 1700000003500 is
    // stored as 1700000003, not the 1700000002 given above.
    answer["info"]["time"]["completed"] = 1700000003500;
    // The last message holds a tool call and no text. It gets a message row but no search
    // document, and its later time of 1700000009 does not become the session's last message time.
    // That is why this conversation counts three messages but two search documents.
    const json document = {
        {"info",
         {{"title", "Find the " + word},
          {"directory", directory},
          {"time", {{"created", 1700000000000}, {"updated", 1700000500000}}}}},
        {"messages",
         {message("m1", "user", json::array({textPart("where is the " + word)}), 1700000001000), answer,
          message("m3", "assistant", json::array({{{"type", "tool"}, {"state", {{"input", "ls"}}}}}), 1700000009000)}}};
    return document.dump();
}

// The conversation with an answer long enough to make the export a large one.
std::string largeConversation(const std::string& word, const std::string& directory) {
    // Builds on the small conversation, so the same word, title and directory apply, with one
    // message more: four instead of three.
    json document = json::parse(conversation(word, directory));
    std::string answer;
    // The text alone passes the threshold when the loop ends, so the serialized document, which
    // holds it and more, passes it too.
    while (answer.size() <= OpenCodeImporter::largeExportBytes) {
        answer += "a long answer goes on about the " + word + " and more ";
    }
    document["messages"].push_back(message("m4", "assistant", json::array({textPart(answer)}), 1700000010000));
    return document.dump();
}

// The fake's limits, with room for a large export.
OpenCodeCommandLimits roomyLimits() {
    // The long answer stops just past largeExportBytes, so four times that size leaves room for
    // the rest of the document.
    auto roomy = FakeOpenCode::limits();
    roomy.exportOutputBytes = 4 * OpenCodeImporter::largeExportBytes;
    return roomy;
}

// Gives each test a new database file and fake command. Tests reach the database through the same
// writer the importers use, which is what lets a temporary trigger made by a test act on an
// import.
class OpenCodeImporterTest : public ::testing::Test {
protected:
    // Runs the job on the writer and returns its result once it is done. TEMP triggers and SQL
    // functions belong to one connection, so they must be created through here to be seen by the
    // imports.
    template <typename Job>
    auto sql(Job job) {
        return manager.writer().performAndWait(std::move(job));
    }

    void SetUp() override {
        // The tables have to exist before the first import or query of a test.
        sql([](SQLiteConnection& connection) { migrateDatabase(connection); });
    }
    std::int64_t count(const std::string& query, const std::vector<SQLiteValue>& values = {}) {
        // Capturing by reference is enough because sql() returns only after the job has run; a job
        // that outlived the call would need copies.
        return sql([&](SQLiteConnection& connection) { return connection.scalarInt(query, values); });
    }
    std::vector<std::string> column(const std::string& query, const std::vector<SQLiteValue>& values = {}) {
        return sql([&](SQLiteConnection& connection) { return textColumn(connection, query, values); });
    }
    // A stored conversation gives 2 for its word, one for the question's document and one for the
    // answer's, however often the word occurs in each.
    std::int64_t matches(const std::string& word) {
        return sql([&](SQLiteConnection& connection) { return testing::fullTextMatches(connection, word); });
    }
    // Everything stored of the session, to compare before and after a failed import.
    std::vector<std::string> storedRows() {
        // In SQL a NULL operand makes the whole concatenation NULL, hence the COALESCE around the
        // title. The archived_at column is left out on purpose of use: tests set it between two
        // snapshots and still expect them to be equal. The imported_at column is in, so a session
        // written again with equal content can still show up as a difference.
        auto rows = column(
            "SELECT id || source_fingerprint || COALESCE(title, '') || imported_at FROM sessions "
            "UNION ALL SELECT id || sequence FROM messages "
            "UNION ALL SELECT id || content FROM blocks "
            "UNION ALL SELECT id || index_text FROM search_documents "
            "UNION ALL SELECT source_item_key || fingerprint || file_size FROM source_cursors");
        // The number of full-text hits joins the rows, so a rollback that restored the tables but
        // not the index would be noticed.
        rows.push_back(std::to_string(matches("needle")));
        return rows;
    }

    // No budget is passed, so these imports are not made to wait for a share the test controls.
    OpenCodeImporter importer(OpenCodeCommandLimits limits = FakeOpenCode::limits()) {
        return OpenCodeImporter(manager.sharedWriter(), OpenCodeAdapter(fake.client(limits)), OpenCodeParser());
    }

    // The listing entry of the session; `title` changes the fingerprint.
    OpenCodeSessionDescriptor listed(const std::string& title = "Listed") const {
        // The update time is fixed, which leaves the title as the one thing that moves the
        // fingerprint: "v3:1700000500000:Listed:" against "v3:1700000500000:Renamed:", each
        // followed by the folder. The listed title also differs from the exported one, so a test
        // can tell which of them was stored.
        return {.id = "ses_1",
                .title = title,
                .directory = project.string(),
                .createdAt = std::nullopt,
                .updatedAt = OpenCodeTime(std::chrono::milliseconds(1700000500000))};
    }

    // Members are built in this order and destroyed in reverse. The database path needs the folder
    // and the project needs the fake, so moving a line up would use a member before it exists, and
    // the manager is gone before the folder it writes into.
    testing::TemporaryDirectory folder;
    DatabaseManager manager{folder / "history.sqlite"};
    FakeOpenCode fake;
    std::filesystem::path project = fake.makeProject("app");
};

// The string is stored and compared as it stands, so any change to its form makes stored sessions
// look changed and has them exported again. A missing time counts as 0 and a missing title or
// directory as empty text, which leaves "v3:0:: " with its closing space.
TEST_F(OpenCodeImporterTest, FingerprintJoinsUpdateTimeTitleAndDirectory) {
    const OpenCodeSessionDescriptor full{"ses_1", "Fix login", "/Users/me/app", std::nullopt,
                                         OpenCodeTime(std::chrono::milliseconds(123))};
    EXPECT_EQ(OpenCodeImporter::fingerprint(full), "v3:123:Fix login: /Users/me/app");
    EXPECT_EQ(OpenCodeImporter::fingerprint({"ses_1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
              "v3:0:: ");
    // A time decoded from a listing keeps its milliseconds, so two updates within one second still
    // give different fingerprints.
    const auto listed = OpenCodeSessionDescriptor::decodeListing(R"([{"id":"s","updated":1700000000123}])", std::nullopt);
    EXPECT_EQ(OpenCodeImporter::fingerprint(listed.at(0)), "v3:1700000000123:: ");
}

// Pins each stored column of one import, so a change to what is written, or to the units it is
// written in, shows here.
TEST_F(OpenCodeImporterTest, FirstImportStoresTheWholeSnapshot) {
    const std::string exported = conversation("needle", project.string());
    fake.setExport("ses_1", exported);
    importer().importSession(listed());

    // The title comes from the export and the fingerprint from the listing. Both updated_at and
    // last_message_at are the answer's 1700000003, while the export's own update time of
    // 1700000500 is kept apart in source_updated_at. Columns expected to be NULL are tested with
    // IS NULL, since joining them in would turn the whole text into NULL.
    EXPECT_EQ(column("SELECT id || '|' || source_session_id || '|' || title || '|' || agent_title || '|' || cwd || '|' || "
                     "project_name || '|' || created_at || '|' || updated_at || '|' || last_message_at || '|' || "
                     "source_updated_at || '|' || parser_version || '|' || source_fingerprint || '|' || "
                     "is_deleted_at_source || '|' || (source_path IS NULL) FROM sessions"),
              std::vector<std::string>{sessionRowID + "|ses_1|Find the needle|Find the needle|" + project.string() +
                                       "|app|1700000000|1700000003|1700000003|1700000500|3|" +
                                       OpenCodeImporter::fingerprint(listed()) + "|0|1"});
    // The order of the messages in the export is their sequence, from 0. The parent is kept as the
    // source's own message id, "m1", not as a row id.
    EXPECT_EQ(column("SELECT source_message_id || '|' || role || '|' || sequence || '|' || COALESCE(parent_id, '-') || "
                     "'|' || COALESCE(model, '-') || '|' || created_at FROM messages ORDER BY sequence"),
              (std::vector<std::string>{"m1|user|0|-|-|1700000001", "m2|assistant|1|m1|model-x|1700000003",
                                        "m3|assistant|2|-|-|1700000009"}));
    // The blocks are numbered across the parts: the tool part takes 2 and 3, which moves the file,
    // fourth in the list of parts, to 4.
    EXPECT_EQ(column("SELECT type || '|' || b.sequence || '|' || COALESCE(tool_name, '-') || '|' || "
                     "COALESCE(tool_call_id, '-') || '|' || COALESCE(file_path, '-') FROM blocks b "
                     "JOIN messages m ON m.id = b.message_id WHERE m.source_message_id = 'm2' ORDER BY b.sequence"),
              (std::vector<std::string>{"thinking|0|-|-|-", "text|1|-|-|-", "tool_call|2|grep|c1|-",
                                        "tool_result|3|grep|c1|-", "file|4|-|-|src/a.c"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM blocks WHERE language IS NOT NULL OR extra_json IS NOT NULL"), 0);
    // Reasoning, tool calls and file names stay out of the search body. The title and the project
    // name are repeated in each document.
    EXPECT_EQ(column("SELECT body_text || '|' || title_text || '|' || project_text || '|' || created_at "
                     "FROM search_documents ORDER BY id"),
              (std::vector<std::string>{"where is the needle|Find the needle|app|1700000001",
                                        "the needle is here|Find the needle|app|1700000003"}));
    EXPECT_EQ(matches("needle"), 2);
    // The word "app" is in neither message text, so these two hits come through the project name.
    EXPECT_EQ(matches("app"), 2);
    // Size and offset are both the byte length of the export, which marks it as read to its end.
    // The cursor's fingerprint is the hash of the exported bytes, unlike the session's, which is
    // made from the listing. The partial buffer is an empty blob and not NULL.
    EXPECT_EQ(column("SELECT source_item_key || '|' || file_size || '|' || byte_offset || '|' || parser_version || '|' || "
                     "fingerprint || '|' || typeof(partial_buffer) || length(partial_buffer) || '|' || "
                     "(source_path IS NULL AND inode IS NULL AND mtime IS NULL) FROM source_cursors"),
              std::vector<std::string>{"ses_1|" + std::to_string(exported.size()) + "|" +
                                       std::to_string(exported.size()) + "|3|" + sha256Hex(exported) + "|blob0|1"});
}

// The second import has the same listing as the first and must stop at the stored fingerprint,
// which leaves the count of export runs at 1.
TEST_F(OpenCodeImporterTest, AnUnchangedSessionIsSkippedAndAChangedOneReplaced) {
    fake.setExport("ses_1", conversation("needle", project.string()));
    importer().importSession(listed());
    importer().importSession(listed());
    EXPECT_EQ(fake.exportRuns().size(), 1u);

    // Sets the flag by hand so the next import has something to clear: a session that is exported
    // again exists at its source.
    sql([](SQLiteConnection& connection) { connection.execute("UPDATE sessions SET is_deleted_at_source=1"); });
    fake.setExport("ses_1", conversation("haystack", project.string()));
    importer().importSession(listed("Renamed"));
    EXPECT_EQ(fake.exportRuns().size(), 2u);
    // The old documents must leave the index along with their rows, or the replaced word would
    // still be found.
    EXPECT_EQ(matches("needle"), 0);
    EXPECT_EQ(matches("haystack"), 2);
    // The statement is run for its error alone: it throws if the index check fails.
    EXPECT_NO_THROW(sql([](SQLiteConnection& connection) { connection.execute(testing::fullTextIndexCheck); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE is_deleted_at_source=0 AND title='Find the haystack'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors"), 1);

    // A row without the current fingerprint, such as one whose import never completed, is exported again.
    sql([](SQLiteConnection& connection) { connection.execute("UPDATE sessions SET source_fingerprint=NULL"); });
    // The title equals that of the last import, so the cleared fingerprint is the one reason left
    // to export.
    importer().importSession(listed("Renamed"));
    EXPECT_EQ(fake.exportRuns().size(), 3u);
}

// What a pass imports of a listing: the sessions an import would export, told without one
// round trip to the writer for each.
TEST_F(OpenCodeImporterTest, AListingKeepsOnlyTheSessionsAnImportWouldExport) {
    const auto session = [&](const std::string& id, const std::string& title) {
        auto descriptor = listed(title);
        descriptor.id = id;
        return descriptor;
    };
    // Each session is first stored under the title "Listed", so listing one again under that title
    // gives an equal fingerprint.
    for (const std::string id : {"same", "renamed", "archived", "deleted", "unfinished"}) {
        fake.setExport(id, conversation("needle", project.string()));
        importer().importSession(session(id, "Listed"));
    }
    sql([](SQLiteConnection& connection) {
        // An archived_at of 0 still counts as archived, because what matters is that it is not
        // NULL. The tombstone for "new" belongs to another source and must not hold back the
        // OpenCode session of that id.
        connection.execute(
            "UPDATE sessions SET archived_at=0 WHERE source_session_id='archived';"
            "UPDATE sessions SET source_fingerprint=NULL WHERE source_session_id='unfinished';"
            "INSERT INTO session_tombstones(source, source_session_id, deleted_at) VALUES ('opencode', 'deleted', 1);"
            "INSERT INTO session_tombstones(source, source_session_id, deleted_at) VALUES ('claude-code', 'new', 1);");
    });
    // The archived and deleted sessions are listed under a new title, so their fingerprints differ
    // and only their state can keep them out. The unfinished one has its old title and gets in
    // through its missing fingerprint.
    const std::vector<OpenCodeSessionDescriptor> listing = {
        session("same", "Listed"),     session("renamed", "Renamed"), session("archived", "Renamed"),
        session("deleted", "Renamed"), session("unfinished", "Listed"), session("new", "Listed")};

    std::vector<std::string> kept;
    for (const auto& descriptor : importer().sessionsToImport(listing)) kept.push_back(descriptor.id);
    // The kept sessions stay in the order of the listing.
    EXPECT_EQ(kept, (std::vector<std::string>{"renamed", "unfinished", "new"}));
}

TEST_F(OpenCodeImporterTest, ArchivedAndDeletedSessionsAreNeverExported) {
    fake.setExport("ses_1", conversation("needle", project.string()));
    // The tombstone is there before any session row, so the refusal cannot depend on finding a
    // stored session.
    sql([](SQLiteConnection& connection) {
        connection.run("INSERT INTO session_tombstones(source, source_session_id, deleted_at) VALUES ('opencode', 'ses_1', 1)");
    });
    importer().importSession(listed());
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);

    sql([](SQLiteConnection& connection) { connection.execute("DELETE FROM session_tombstones"); });
    importer().importSession(listed());
    // Taken before the session is archived; the comparison below works because the snapshot does
    // not read archived_at.
    const auto archived = storedRows();
    sql([](SQLiteConnection& connection) { connection.execute("UPDATE sessions SET archived_at=0"); });
    importer().importSession(listed("Renamed"));
    // One run for three imports: none under the tombstone, one after it was removed, none once
    // archived.
    EXPECT_EQ(fake.exportRuns().size(), 1u);
    EXPECT_EQ(storedRows(), archived);
}

// The session is not yet archived when the export starts, so a check made at that point is not
// enough. The importer has to look again before it replaces the rows.
TEST_F(OpenCodeImporterTest, ASessionArchivedWhileItIsExportedIsLeftAlone) {
    fake.setExport("ses_1", conversation("needle", project.string()));
    importer().importSession(listed());
    const auto before = storedRows();

    fake.setExport("ses_1", conversation("haystack", project.string()));
    const auto release = fake.folder() / "release";
    // The fake holds its export back until the release file appears, which gives the test time to
    // change the database in between.
    fake.setMode("EXPORT", "wait:" + release.string());
    auto running = std::async(std::launch::async, [&] { importer().importSession(listed("Renamed")); });
    // The first import made one run, so a second one means that the import has passed its early
    // checks and is inside the export. Archiving before that would test the early check instead.
    while (fake.exportRuns().size() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sql([](SQLiteConnection& connection) { connection.execute("UPDATE sessions SET archived_at=5"); });
    testing::writeFile(release, "");
    // Rethrows what the import threw, so the test also shows that finding the session archived is
    // not an error.
    running.get();
    EXPECT_EQ(storedRows(), before);
    EXPECT_EQ(matches("haystack"), 0);
}

// Exports of many megabytes parsed on every lane at once took the application past its memory
// bound: an export is read, parsed and written only with its share of the importers' budget.
TEST_F(OpenCodeImporterTest, AnExportWaitsForItsShareOfTheBudgetBeforeItIsRead) {
    const std::string exported = conversation("needle", project.string());
    fake.setExport("ses_1", exported);
    // The budget is 10 bytes more than the export and the test holds 11 of them, which leaves the
    // import one byte short. It fits as soon as these are given back.
    const auto budget = std::make_shared<ByteBudget>(exported.size() + 10);
    const OpenCodeImporter sharing(manager.sharedWriter(), OpenCodeAdapter(fake.client()), OpenCodeParser(), budget);
    auto held = budget->take(11);

    auto running = std::async(std::launch::async, [&] { sharing.importSession(listed()); });
    // A waiting count of 1 shows that the import has reached the budget; checking the empty table
    // earlier would prove nothing.
    ASSERT_TRUE(testing::eventually([&] { return budget->waitingCount() == 1; }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
    // Assigning an empty share gives the held bytes back and wakes the import.
    held = {};
    running.get();
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_GT(matches("needle"), 0);
    // The import must return its share when it ends, or later imports would find the budget
    // smaller each time.
    EXPECT_EQ(budget->heldBytes(), 0u);

    // A stop while it waits ends the import with nothing stored.
    fake.setExport("ses_1", conversation("haystack", project.string()));
    held = budget->take(11);
    std::stop_source stop;
    running = std::async(std::launch::async, [&] { sharing.importSession(listed("Renamed"), stop.get_token()); });
    ASSERT_TRUE(testing::eventually([&] { return budget->waitingCount() == 1; }));
    stop.request_stop();
    // No exception comes out of the stopped import: a stop is an ordinary way to end.
    running.get();
    EXPECT_EQ(matches("haystack"), 0);
}

// An export gives its share back when its batch begins, so the next one is parsed while it is
// written; not before: exports parsed while the writer is busy would each hold a parsed session.
TEST_F(OpenCodeImporterTest, AnExportHoldsItsShareUntilItsBatchBegins) {
    const std::string first = conversation("needle", project.string());
    const std::string second = conversation("haystack", project.string());
    fake.setExport("ses_1", first);
    fake.setExport("ses_2", second);
    auto secondSession = listed();
    secondSession.id = "ses_2";
    // Either export fits alone, but not both. The word occurs five times, so the "haystack" export
    // is 10 bytes longer and sets the limit; beside the "needle" export just those 10 bytes are
    // free.
    const std::uint64_t oneAtATime = std::max(first.size(), second.size());
    const auto budget = std::make_shared<ByteBudget>(oneAtATime);
    const OpenCodeImporter sharing(manager.sharedWriter(), OpenCodeAdapter(fake.client()), OpenCodeParser(), budget);
    // The first export's batch stops at its session row until the test lets it go on.
    std::promise<void> batchFree;
    // The SQL function gets a plain pointer to this future, so it has to stay alive while a batch
    // can call the function.
    std::shared_future<void> batchFreed = batchFree.get_future().share();
    sql([&batchFreed](SQLiteConnection& connection) {
        // SQLite takes a plain function pointer, so the lambda captures nothing and reaches the
        // future through the user data. No destructor is given since the test owns the future.
        sqlite3_create_function(
            connection.handle(), "wait_in_batch", 0, SQLITE_UTF8, &batchFreed,
            [](sqlite3_context* context, int, sqlite3_value**) {
                static_cast<std::shared_future<void>*>(sqlite3_user_data(context))->wait();
            },
            nullptr, nullptr);
        // The trigger names "ses_1", so the second import's batch runs through. It fires after the
        // session row is inserted, when the batch has certainly begun.
        connection.execute(
            "CREATE TEMP TRIGGER wait_in_batch AFTER INSERT ON sessions WHEN NEW.source_session_id = 'ses_1' "
            "BEGIN SELECT wait_in_batch(); END");
    });

    // Both exports are run and wait for the share, in this order. No assertion stops the test
    // before the writer is let go, or the imports would wait for it for ever.
    auto held = budget->take(oneAtATime);
    // The second import is started only after the first is seen waiting, which settles who is
    // served first. With the whole budget held, neither can go on yet.
    auto firstImport = std::async(std::launch::async, [&] { sharing.importSession(listed()); });
    EXPECT_TRUE(testing::eventually([&] { return budget->waitingCount() == 1; }));
    auto secondImport = std::async(std::launch::async, [&] { sharing.importSession(secondSession); });
    EXPECT_TRUE(testing::eventually([&] { return budget->waitingCount() == 2; }));

    // The writer is busy: the first export is parsed and waits for it, share in hand.
    std::promise<void> writerFree;
    // Unlike performAndWait this returns at once, with the writer occupied until the promise is
    // set. It is queued only when both imports are waiting for the budget, so nothing they asked
    // of the writer before is left behind it.
    auto busy = manager.writer().perform([free = writerFree.get_future().share()](SQLiteConnection&) { free.wait(); });
    held = {};
    // The first takes the share however slow the machine; the second then has time to take it
    // too, which it must not.
    EXPECT_TRUE(testing::eventually([&] { return budget->waitingCount() == 1; }));
    // Something that must not happen cannot be waited for, so a fixed pause gives the second
    // import its chance to go wrong.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(budget->waitingCount(), 1u);

    // The first batch begins and stops at its session row: the second export takes the share.
    writerFree.set_value();
    busy.get();
    // The first batch is still stopped in its trigger here, so the second import can have got its
    // share only because a batch gives it back at its beginning and not at its end.
    EXPECT_TRUE(testing::eventually([&] { return budget->waitingCount() == 0; }));
    // Both imports need the writer that the first batch occupies, so it must be let go before
    // either is joined.
    batchFree.set_value();
    firstImport.get();
    secondImport.get();
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 2);
    EXPECT_GT(matches("needle"), 0);
    EXPECT_GT(matches("haystack"), 0);
    EXPECT_EQ(budget->heldBytes(), 0u);
}

// A large export is a batch of the catch-up too, whose cache sheds half its pages while the
// export is parsed and has its whole size again for the batch.
TEST_F(OpenCodeImporterTest, ALargeExportIsStoredWholeInTheCatchUp) {
    // Read as an import reads, which leaves a catch-up as it is.
    const auto cacheSize = [&] {
        return manager.writer().performImportReadAndWait(
            [](SQLiteConnection& connection) { return connection.scalarInt("PRAGMA cache_size"); });
    };
    fake.setExport("ses_1", conversation("needle", project.string()));
    importer().importSession(listed());
    // A negative cache_size counts KiB, not pages: 131072 KiB are 128 MiB.
    EXPECT_EQ(cacheSize(), -131072) << "a small export is a batch of the catch-up";

    fake.setExport("ses_1", largeConversation("haystack", project.string()));
    importer(roomyLimits()).importSession(listed("Renamed"));
    // The same size as before the large import: a cache left at half would slow the batches after
    // it.
    EXPECT_EQ(cacheSize(), -131072);
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 4);
    EXPECT_EQ(matches("needle"), 0);
    EXPECT_GT(matches("haystack"), 0);
}

// Each case fails at a different step, from the command to the write, and is held to the same
// snapshot of the stored session.
TEST_F(OpenCodeImporterTest, AFailedImportLeavesTheStoredSessionAsItWas) {
    fake.setExport("ses_1", conversation("needle", project.string()));
    importer().importSession(listed());
    const auto before = storedRows();

    struct Case {
        std::string name;
        std::string mode;
        std::string exported;
        std::function<void(const std::exception&)> check;
        // Being last and having a default, the limits can be left out by the cases that need no
        // special ones.
        OpenCodeCommandLimits limits = FakeOpenCode::limits();
    };
    const auto commandError = [](OpenCodeCommandError::Kind kind) {
        return [kind](const std::exception& error) {
            const auto* command = dynamic_cast<const OpenCodeCommandError*>(&error);
            // A failed ASSERT leaves just this check, so the comparison of the stored rows still
            // runs for the case.
            ASSERT_TRUE(command) << error.what();
            EXPECT_EQ(command->kind(), kind);
        };
    };
    // The message is the one raised by the trigger below, which tells the planned refusal from
    // some other database error.
    const auto refused = [](const std::exception& error) {
        const auto* failure = dynamic_cast<const SQLiteFailure*>(&error);
        ASSERT_TRUE(failure) << error.what();
        EXPECT_EQ(failure->message(), "refused");
    };
    // The first three cases fail in the command, so their export text does not matter. The fourth
    // is valid JSON whose messages are not an array, and is reported as invalid JSON all the same.
    // The last two fail while writing, when the transaction has to bring back what it had already
    // deleted.
    const std::vector<Case> cases = {
        {"tool fails", "fail:2", "{}", commandError(OpenCodeCommandError::Kind::commandFailed)},
        {"tool hangs", "hang", "{}", commandError(OpenCodeCommandError::Kind::timedOut),
         FakeOpenCode::impatientLimits()},
        {"export too large", "flood", "{}", commandError(OpenCodeCommandError::Kind::outputTooLarge)},
        {"export is not a snapshot", "", R"({"messages": "none"})", commandError(OpenCodeCommandError::Kind::invalidJSON)},
        {"a row is refused after the old ones were deleted", "", conversation("haystack", project.string()), refused},
        {"a row of a large export, in the catch-up, is refused", "", largeConversation("haystack", project.string()),
         refused, roomyLimits()},
    };
    // Created after the first import, which it would have refused as well.
    sql([](SQLiteConnection& connection) {
        connection.execute("CREATE TEMP TRIGGER refuse_blocks BEFORE INSERT ON blocks BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fake.setMode("EXPORT", testCase.mode);
        fake.setExport("ses_1", testCase.exported);
        try {
            // A failed import leaves the old fingerprint in place, so the title "Renamed" still
            // counts as a change in the next case and the export is run again.
            importer(testCase.limits).importSession(listed("Renamed"));
            ADD_FAILURE() << "imported";
        } catch (const std::exception& error) {
            testCase.check(error);
        }
        EXPECT_EQ(storedRows(), before);
    }
}

TEST_F(OpenCodeImporterTest, ARepeatedMessageOrPartKeepsItsFirstCopy) {
    json exported = json::parse(conversation("needle", project.string()));
    // Replaces the third message by a second "m1" with other text. Letting it through would give
    // two messages one row id, as the id is derived from the message's own.
    exported["messages"][2] = message("m1", "user", json::array({textPart("repeated haystack")}), 1700000009000);
    exported["messages"][0]["parts"] = {{{"type", "text"}, {"id", "p"}, {"text", "first needle"}},
                                        {{"type", "text"}, {"id", "p"}, {"text", "second haystack"}}};
    fake.setExport("ses_1", exported.dump());
    importer().importSession(listed());
    // The id and the sequence are joined without a separator: "m10" is m1 at 0 and "m21" is m2 at
    // 1.
    EXPECT_EQ(column("SELECT source_message_id || sequence FROM messages ORDER BY sequence"),
              (std::vector<std::string>{"m10", "m21"}));
    EXPECT_EQ(column("SELECT content FROM blocks b JOIN messages m ON m.id = b.message_id "
                     "WHERE m.source_message_id = 'm1'"),
              std::vector<std::string>{"first needle"});
    EXPECT_EQ(matches("haystack"), 0);
    EXPECT_EQ(matches("needle"), 2);
}

// With no facts in either the export or the listing, the columns stay NULL instead of being filled
// with made-up values.
TEST_F(OpenCodeImporterTest, ASnapshotWithoutTimesOrSearchableTextStillStoresItsSessionAndCursor) {
    const json exported = {
        {"messages", json::array({message("m1", "user", json::array({{{"type", "tool"}, {"state", {{"input", "ls"}}}}}),
                                          1700000001000)})}};
    fake.setExport("ses_1", exported.dump());
    importer().importSession({"ses_1", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // Seven dashes stand for seven NULL columns. The message has a time of 1700000001, yet
    // last_message_at stays NULL because the message has no searchable text.
    EXPECT_EQ(column("SELECT COALESCE(title, '-') || COALESCE(cwd, '-') || COALESCE(project_name, '-') || "
                     "COALESCE(created_at, '-') || COALESCE(updated_at, '-') || COALESCE(last_message_at, '-') || "
                     "COALESCE(source_updated_at, '-') || source_fingerprint FROM sessions"),
                     std::vector<std::string>{"-------v3:0:: "});
    EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM search_documents"), 0);
    // The cursor is written even though nothing could be indexed, so it does not depend on search
    // documents.
    EXPECT_EQ(count("SELECT COUNT(*) FROM source_cursors"), 1);
}

}  // namespace
}  // namespace vellowstrand
