/*
 * Checks the SQLite wrapper on real database files in a temporary folder: opening, running,
 * reading, cached and prepared statements, and transactions. Most tests create a small table
 * through the fixture's connection, provoke one success or failure, and then count rows to see
 * what really reached the database. Errors are told apart by the kind they carry, which names the
 * stage that failed. Several tests use the connection again after an error, because a failed call
 * must leave it and its statements usable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "store/SQLiteConnection.hpp"
#include "support/TestSupport.hpp"

namespace vellowstrand {
namespace {

using testing::TemporaryDirectory;

// Gives each test a fresh database file and an open connection to it. The folder is declared first
// because the file lies in it. Members are destroyed in reverse order, so the connection is closed
// before the folder goes.
class SQLiteConnectionTest : public ::testing::Test {
protected:
    TemporaryDirectory folder;
    SQLiteConnection connection{folder / "test.sqlite", SQLiteConnection::OpenMode::readWrite};
};

TEST_F(SQLiteConnectionTest, ReadOnlyOpenOfMissingFileFailsAndReadWriteCreatesIt) {
    const auto path = folder / "missing.sqlite";
    try {
        SQLiteConnection readOnly(path, SQLiteConnection::OpenMode::readOnly);
        FAIL() << "read-only open of a missing file succeeded";
    } catch (const SQLiteFailure& failure) {
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::open);
        // The description is put together from the path and SQLite's own message, so the wording
        // of SQLite may change without breaking this test.
        EXPECT_EQ(failure.description(), "Unable to open SQLite database at " + path.string() + ": " + failure.message());
        EXPECT_FALSE(failure.message().empty());
    }
    // A failed read-only open must not leave an empty file behind, or a later open would take it
    // for a database.
    EXPECT_FALSE(std::filesystem::exists(path));
    SQLiteConnection readWrite(path, SQLiteConnection::OpenMode::readWrite);
    EXPECT_TRUE(std::filesystem::exists(path));
    // Both kinds wait up to two seconds for a lock held by another connection.
    SQLiteConnection readOnly(path, SQLiteConnection::OpenMode::readOnly);
    EXPECT_EQ(readWrite.scalarInt("PRAGMA busy_timeout"), 2000);
    EXPECT_EQ(readOnly.scalarInt("PRAGMA busy_timeout"), 2000);
}

TEST_F(SQLiteConnectionTest, FailureDescriptionsHaveTheirFixedForm) {
    // The statement text is handed over with execution and preparation errors but does not appear
    // in their descriptions.
    EXPECT_EQ(SQLiteFailure::execute("SELECT 1", "boom").description(), "SQLite execution failed: boom");
    EXPECT_EQ(SQLiteFailure::prepare("SELECT 1", "boom").description(), "SQLite statement preparation failed: boom");
    EXPECT_EQ(SQLiteFailure::bind("boom").description(), "SQLite binding failed: boom");
    EXPECT_EQ(SQLiteFailure::step("boom").description(), "SQLite statement failed: boom");
    EXPECT_EQ(SQLiteFailure::open("/x.sqlite", "boom").description(), "Unable to open SQLite database at /x.sqlite: boom");
}

TEST_F(SQLiteConnectionTest, RunRequiresDoneAndScalarIntTakesFirstRow) {
    connection.execute("CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (3); INSERT INTO t VALUES (7);");
    EXPECT_NO_THROW(connection.run("INSERT INTO t VALUES (?)", {SQLiteValue(9)}));
    // A statement that yields a row is an error for run: the first step must report that it is
    // done. Queries go through scalarInt or a prepared statement.
    try {
        connection.run("SELECT v FROM t");
        FAIL() << "run accepted a row";
    } catch (const SQLiteFailure& failure) {
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::step);
    }
    EXPECT_EQ(connection.scalarInt("SELECT v FROM t ORDER BY rowid"), 3);
    // Zero stands for two different things: here the query has no row, while MAX over no rows
    // below gives one row holding NULL. A caller cannot tell either from a stored 0.
    EXPECT_EQ(connection.scalarInt("SELECT v FROM t WHERE v > 100"), 0);
    EXPECT_EQ(connection.scalarInt("SELECT MAX(v) FROM t WHERE v > 100"), 0);
}

TEST_F(SQLiteConnectionTest, AKeptStatementTakesNewValuesAndHoldsNoSnapshotBetweenUses) {
    // In WAL mode a reader does not block a writer, so a snapshot that was left open would show up
    // only as an old count or a blocked checkpoint, the two things checked at the end.
    connection.execute("PRAGMA journal_mode = WAL; CREATE TABLE t(v INTEGER); INSERT INTO t VALUES (1), (2);");
    const std::string count = "SELECT COUNT(*) FROM t WHERE v > ?";
    // The same SQL text is passed with different values: of the rows 1 and 2, both exceed 0 and
    // one exceeds 1. A binding kept from the first call would give 2 again.
    EXPECT_EQ(connection.cachedScalarInt(count, {0}), 2);
    EXPECT_EQ(connection.cachedScalarInt(count, {1}), 1);

    // abs() of the smallest integer fails at the step; the statement is reset all the same.
    const std::string magnitude = "SELECT abs(?)";
    // The magnitude of the smallest 64-bit integer is one more than the largest, so SQLite reports
    // an overflow. The next call uses the same text and succeeds only if the failed statement was
    // reset.
    EXPECT_THROW(connection.cachedScalarInt(magnitude, {std::numeric_limits<std::int64_t>::min()}), SQLiteFailure);
    EXPECT_EQ(connection.cachedScalarInt(magnitude, {-4}), 4);

    // A write of another connection is seen, and a full checkpoint finds no reader in its way.
    SQLiteConnection other(folder / "test.sqlite", SQLiteConnection::OpenMode::readWrite);
    other.run("INSERT INTO t VALUES (3)");
    // A statement that had not been reset after its last use would still hold its read snapshot
    // and count 2.
    EXPECT_EQ(connection.cachedScalarInt(count, {0}), 3);
    EXPECT_EQ(other.scalarInt("PRAGMA wal_checkpoint(TRUNCATE)"), 0);  // 0: not blocked
}

TEST_F(SQLiteConnectionTest, PrepareCompilesOnlyTheFirstStatementWhileExecuteRunsAll) {
    connection.execute("CREATE TABLE t(v INTEGER)");
    const std::string script = "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);";
    auto statement = connection.prepare(script);
    // False means done without a row. The insert takes place in this step, not when the statement
    // is prepared.
    EXPECT_FALSE(statement.step());
    statement.finalize();
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t"), 1);
    connection.execute(script);
    // One row from the prepared first statement plus two from the whole script.
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t"), 3);
}

TEST_F(SQLiteConnectionTest, APreparedStatementRunsAgainAfterAFailedRun) {
    connection.execute("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT)");
    auto insert = connection.prepare("INSERT INTO t VALUES (?, ?)");
    insert.run({SQLiteValue(1), SQLiteValue("one")});
    EXPECT_EQ(connection.changes(), 1);
    // The key 1 is taken, so the insert fails. Its values stay bound in the statement unless the
    // next run clears them.
    EXPECT_THROW(insert.run({SQLiteValue(1), SQLiteValue("again")}), SQLiteFailure);
    // Values of an earlier run never leak into a later one.
    insert.run({SQLiteValue(2)});
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t WHERE k = 2 AND v IS NULL"), 1);
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t"), 2);
}

TEST_F(SQLiteConnectionTest, BindsAndReadsTextWithItsFullLengthAndEmptyBlobAsBlob) {
    connection.execute("CREATE TABLE t(a TEXT, b BLOB)");
    // The explicit length is needed because a string made from the bare literal would end at the
    // NUL after "ab".
    const std::string withNul("ab\0cd", 5);
    connection.run("INSERT INTO t VALUES (?, ?)", {SQLiteValue(withNul), SQLiteValue(Bytes{})});
    // SQLite's length() of a text stops at the first NUL, so the text is cast to a blob to count
    // all 5 bytes. The type of b is asked for because binding a null pointer as a blob stores
    // NULL, and an empty byte vector may well have one.
    auto statement = connection.prepare("SELECT a, typeof(b), length(b), length(CAST(a AS BLOB)) FROM t");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), withNul);
    EXPECT_EQ(statement.columnText(1), "blob");
    EXPECT_EQ(statement.columnInt64(2), 0);
    EXPECT_EQ(statement.columnInt64(3), 5);
}

TEST_F(SQLiteConnectionTest, NullColumnsReadAsDefaultsAndIllFormedTextIsRepaired) {
    auto statement = connection.prepare("SELECT NULL, NULL, NULL, NULL, CAST(x'61FF62E282' AS TEXT)");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), std::nullopt);
    EXPECT_EQ(statement.columnInt64(1), 0);
    EXPECT_EQ(statement.columnDouble(2), 0.0);
    EXPECT_TRUE(statement.columnBlob(3).empty());
    // The stray byte and the cut-off two-byte sequence at the end each become one replacement
    // character. The literal is split before "b" because "b" is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(statement.columnText(4), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST_F(SQLiteConnectionTest, TransactionRollsBackAndKeepsTheBodysError) {
    connection.execute("CREATE TABLE t(v INTEGER)");
    EXPECT_THROW(connection.transaction([&] {
        connection.run("INSERT INTO t VALUES (1)");
        // The body ends the transaction itself, so the ROLLBACK fails too; the body's error still wins.
        connection.execute("COMMIT");
        throw SQLiteFailure::step("body failed");
    }),
                 SQLiteFailure);
    try {
        connection.transaction([&] {
            connection.execute("ROLLBACK");
            throw SQLiteFailure::step("body failed");
        });
    } catch (const SQLiteFailure& failure) {
        // The ROLLBACK that follows finds no open transaction and fails. Its error must not take
        // the place of the one that explains what went wrong.
        EXPECT_EQ(failure.message(), "body failed");
    }
    connection.transaction([&] { connection.run("INSERT INTO t VALUES (2)"); });
    // One row was committed by the first body itself before it threw, the other by the transaction
    // that succeeded.
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t"), 2);

    // A COMMIT that fails (a deferred constraint) is rolled back too, and its error thrown.
    connection.execute("PRAGMA foreign_keys = ON; CREATE TABLE parent(id INTEGER PRIMARY KEY); "
                       "CREATE TABLE child(p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    try {
        connection.transaction([&] {
            connection.run("INSERT INTO t VALUES (3)");
            // No parent has the id 42, but the deferred constraint lets the insert pass and is
            // checked at the COMMIT, so the body ends without an error.
            connection.run("INSERT INTO child VALUES (42)");
        });
        FAIL() << "the COMMIT succeeded";
    } catch (const SQLiteFailure& failure) {
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::execute);
    }
    // The valid row 3 is gone as well: the failed COMMIT undid the whole transaction, not just the
    // row that broke the constraint.
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t"), 2);
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM child"), 0);
    EXPECT_NO_THROW(connection.execute("BEGIN; ROLLBACK"));  // no transaction was left open
}

TEST_F(SQLiteConnectionTest, FailedBeginIsRethrownWithoutRollback) {
    connection.execute("CREATE TABLE t(v INTEGER)");
    connection.execute("BEGIN");
    connection.run("INSERT INTO t VALUES (1)");
    bool bodyRan = false;
    try {
        // SQLite does not nest BEGIN, so this fails before the body is called. A ROLLBACK in
        // answer would undo the row inserted above, which belongs to the transaction already open.
        connection.transaction([&] { bodyRan = true; });
        FAIL() << "nested BEGIN succeeded";
    } catch (const SQLiteFailure& failure) {
        EXPECT_EQ(failure.kind(), SQLiteFailure::Kind::execute);
    }
    EXPECT_FALSE(bodyRan);
    // The outer transaction was not rolled back by the failed BEGIN.
    connection.execute("COMMIT");
    EXPECT_EQ(connection.scalarInt("SELECT COUNT(*) FROM t"), 1);
}

}  // namespace
}  // namespace vellowstrand
