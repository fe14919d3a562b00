/*
 * Checks that reconciling stored sessions with their source writes just the rows whose deleted
 * flag has to change. One archive is carried through a table of steps that use both ways of
 * finding out what is gone: by the file on disk for claude-code rows, and by a list of ids for
 * opencode rows. The connection's change counter measures each step, and the flags are compared
 * once at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ingest/IndexingTestSupport.hpp"
#include "ingest/SourceReconciliation.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

// Each step runs on the archive the steps before it left; a flag that is already right must not
// be written again, so a pass over an unchanged source writes nothing.
TEST(SourceReconciliationTest, OnlyRowsWhoseFlagChangesAreWritten) {
    TestArchive archive;
    const auto present = archive.folder / "present.jsonl";
    writeFile(present, "{}\n");
    // The four rows start with flags that already match their source, which is why the first two
    // steps expect no writes.
    archive.insertSession("present", "claude-code", present.string());
    archive.insertSession("missing", "claude-code", (archive.folder / "missing.jsonl").string(), true);
    archive.insertSession("listed", "opencode", "");
    archive.insertSession("unlisted", "opencode", "", true);
    const auto reconcileFiles = [](SQLiteConnection& connection) {
        reconcileDeletedSessionFiles(connection, SourceKind::claudeCode);
    };
    const auto listing = [](std::set<std::string> listed) {
        // The inner lambda is stored in a step and runs after listing() has returned, so it keeps
        // its own copy of the set.
        return [listed](SQLiteConnection& connection) { reconcileOpenCodeSessions(connection, listed, true); };
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        std::function<void(SQLiteConnection&)> reconcile;
        std::int64_t writtenRows;
    };
    // Order matters, as each count depends on the flags left before it. The last step writes two
    // rows: "listed" goes from 0 to 1 and "unlisted" from 1 to 0.
    const Step steps[] = {
        {"files as they were", [] {}, reconcileFiles, 0},
        {"the same listing", [] {}, listing({"listed"}), 0},
        {"a file removed", [&] { std::filesystem::remove(present); }, reconcileFiles, 1},
        {"the file still gone", [] {}, reconcileFiles, 0},
        {"one session no longer listed, the other listed again", [] {}, listing({"unlisted"}), 2},
    };
    for (const auto& step : steps) {
        step.change();
        const auto written = archive.writer->performAndWait([&](SQLiteConnection& connection) {
            // The counter runs on for the life of the connection, so only the difference belongs
            // to this step. Both readings share one job with the reconciliation.
            const auto before = connection.totalChanges();
            step.reconcile(connection);
            return connection.totalChanges() - before;
        });
        EXPECT_EQ(written, step.writtenRows) << step.name;
    }
    EXPECT_EQ(archive.column("SELECT id || '=' || is_deleted_at_source FROM sessions ORDER BY id"),
              (std::vector<std::string>{"listed=1", "missing=1", "present=1", "unlisted=0"}));
}

}  // namespace
}  // namespace vellowstrand
