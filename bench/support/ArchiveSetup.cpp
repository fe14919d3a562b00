/*
 * Picks sessions in one call on the writer, then archives them one by one through the mutation
 * service, which shares that writer. When the database already has archived sessions, none are
 * picked, so a repeated run adds nothing.
 */
#include "support/ArchiveSetup.hpp"

#include <string>
#include <vector>

#include "store/DatabaseManager.hpp"
#include "store/SessionMutationService.hpp"

namespace vellowstrand::bench {

ArchiveSummary archiveSomeSessions(const std::filesystem::path& database) {
    DatabaseManager manager(database);
    std::vector<std::string> chosen;
    std::int64_t archived = 0;
    manager.writer().performAndWait([&](SQLiteConnection& connection) {
        archived = connection.scalarInt("SELECT COUNT(*) FROM sessions WHERE archived_at IS NOT NULL");
        if (archived > 0) return;
        auto statement = connection.prepare(
            "SELECT id FROM sessions WHERE is_subagent = 0 AND archived_at IS NULL ORDER BY id");
        // Takes rows 0, 50, 100 and so on in ID order; 101 sessions give three.
        for (std::size_t row = 0; statement.step(); ++row)
            if (row % 50 == 0) chosen.push_back(statement.columnText(0).value_or(""));
    });
    SessionMutationService mutations(manager.sharedWriter(), ProviderSessionDeleteClient());
    for (const std::string& sessionID : chosen) mutations.archive(sessionID).get();
    // At least one of the two terms is zero.
    return {static_cast<std::size_t>(archived) + chosen.size()};
}

}  // namespace vellowstrand::bench
