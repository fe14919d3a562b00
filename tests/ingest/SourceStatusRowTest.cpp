/*
 * Records a series of states for one source and reads its row back as a single string, which shows
 * at once what each write changed and what it left alone. The steps share one archive and build on
 * each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "ingest/IndexingTestSupport.hpp"
#include "ingest/SourceStatusRow.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

class SourceStatusRowTest : public ::testing::Test {
protected:
    void record(SourceIndexState state, const std::optional<std::string>& error = std::nullopt) {
        archive.writer->performAndWait([&](SQLiteConnection& connection) {
            recordSourceStatus(connection, SourceKind::geminiCLI, state, error);
        });
    }

    // detected|status|last_error|enabled|created_at|whether last_success_at equals last_scan_at or its value
    std::string row() {
        // In SQL, joining NULL to text gives NULL, so a missing error is spelled out to keep the
        // whole string from vanishing.
        return archive
            .column("SELECT detected || '|' || status || '|' || COALESCE(last_error, 'NULL') || '|' || enabled || '|' || "
                    "created_at || '|' || CASE WHEN last_success_at = last_scan_at THEN 'scan' "
                    "ELSE last_success_at END FROM sources WHERE id = 'gemini-cli'")
            .at(0);
    }

    TestArchive archive;
};

TEST_F(SourceStatusRowTest, LastSuccessMovesOnlyWithTheFirstWriteOrAReadyStatus) {
    record(SourceIndexState::degraded, "first");
    // The first 17 characters end after the error; the creation time further on is not known in
    // advance.
    EXPECT_EQ(row().substr(0, 17), "1|degraded|first|");
    EXPECT_TRUE(row().ends_with("|scan"));
    EXPECT_EQ(archive.column("SELECT kind FROM sources"), std::vector<std::string>{"gemini-cli"});

    // Plants recognisable values, so that a later write that touched one of these columns would
    // show in the string.
    archive.execute("UPDATE sources SET last_success_at = 7, created_at = 5, enabled = 0");
    record(SourceIndexState::indexing);
    EXPECT_EQ(row(), "1|indexing|NULL|0|5|7");
    record(SourceIndexState::notDetected);
    EXPECT_EQ(row(), "0|not_detected|NULL|0|5|7");
    record(SourceIndexState::degraded, "second");
    EXPECT_EQ(row(), "1|degraded|second|0|5|7");
    // The 7 gives way to "scan" here, since a ready status sets the last success to the scan time;
    // the error is cleared, while enabled and created_at stay.
    record(SourceIndexState::ready);
    EXPECT_EQ(row(), "1|ready|NULL|0|5|scan");
}

}  // namespace
}  // namespace vellowstrand
