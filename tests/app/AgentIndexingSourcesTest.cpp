#include <gtest/gtest.h>

#include "app/AgentIndexingSources.hpp"
#include "ingest/IndexingPass.hpp"
#include "ingest/IndexingTestSupport.hpp"
#include "sources/FakeOpenCode.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

class AgentIndexingSourcesTest : public ::testing::Test {
protected:
    std::vector<std::unique_ptr<IndexingSource>> sources() {
        std::vector<std::unique_ptr<IndexingSource>> all;
        all.push_back(makeClaudeCodeIndexingSource(ClaudeCodeAdapter(claudeRoot), ClaudeCodeImporter(archive.writer)));
        all.push_back(makeCodexIndexingSource(CodexAdapter(codexRoot), CodexImporter(archive.writer)));
        all.push_back(makeGeminiCLIIndexingSource(GeminiCLIAdapter(geminiRoot), GeminiCLIImporter(archive.writer)));
        return all;
    }

    std::vector<bool> detections() {
        std::vector<bool> detected;
        for (const auto& source : sources()) {
            detected.push_back(source->isDetected());
        }
        return detected;
    }

    TestArchive archive;
    std::filesystem::path claudeRoot = archive.folder / "claude" / "projects";
    std::filesystem::path codexRoot = archive.folder / "codex";
    std::filesystem::path geminiRoot = archive.folder / "gemini" / "tmp";
};

TEST_F(AgentIndexingSourcesTest, FileSourcesWatchTheirRootsAndAreDetectedByTheirOwnRule) {
    const auto all = sources();
    std::vector<std::optional<std::filesystem::path>> roots;
    for (const auto& source : all) {
        roots.push_back(source->watchedRoot());
    }
    EXPECT_EQ(roots, (std::vector<std::optional<std::filesystem::path>>{claudeRoot, codexRoot, geminiRoot}));
    EXPECT_EQ(all[0]->kind(), SourceKind::claudeCode);
    EXPECT_EQ(all[1]->kind(), SourceKind::codex);
    EXPECT_EQ(all[2]->kind(), SourceKind::geminiCLI);

    EXPECT_EQ(detections(), (std::vector<bool>{false, false, false}));
    writeFile(claudeRoot, "a file is not a root");
    std::filesystem::create_directories(codexRoot);
    std::filesystem::create_directories(geminiRoot);
    // A Codex home without session folders is not Codex being used.
    EXPECT_EQ(detections(), (std::vector<bool>{false, false, true}));

    std::filesystem::remove(claudeRoot);
    std::filesystem::create_directories(claudeRoot);
    std::filesystem::create_directories(codexRoot / "archived_sessions");
    EXPECT_EQ(detections(), (std::vector<bool>{true, true, true}));
}

TEST_F(AgentIndexingSourcesTest, EveryDiscoveredSessionFileGetsAnImport) {
    writeFile(claudeRoot / "project" / "one.jsonl", "");
    writeFile(claudeRoot / "project" / "two.jsonl", "");
    writeFile(claudeRoot / "project" / "notes.txt", "");
    EXPECT_EQ(sources()[0]->discoverSessions().imports.size(), 2u);
}

TEST_F(AgentIndexingSourcesTest, OpenCodeWithoutItsToolIsNotDetectedAndNeverWatched) {
    const auto openCode = makeOpenCodeIndexingSource(std::nullopt, std::nullopt);
    EXPECT_EQ(openCode->kind(), SourceKind::openCode);
    EXPECT_FALSE(openCode->isDetected());
    EXPECT_FALSE(openCode->watchedRoot().has_value());
}

TEST_F(AgentIndexingSourcesTest, OpenCodeListingThatFailedInPartMarksNoUnlistedSessionGone) {
    FakeOpenCode fake;
    const auto alpha = fake.makeProject("alpha");
    const auto beta = fake.makeProject("beta");
    fake.setProjects({{{"id", "p1"}, {"worktree", alpha.string()}}, {{"id", "p2"}, {"worktree", beta.string()}}});
    fake.setSessions("alpha", {{{"id", "ses_a"}, {"title", "A"}, {"updated", 1700000000000}}});
    fake.setSessions("beta", nlohmann::json::array());
    fake.setMode("LIST", "fail:3", "beta");
    std::string listingFailure;
    try {
        fake.client().listSessions(beta);
    } catch (const std::exception& error) {
        listingFailure = error.what();
    }
    archive.insertSession("a", "opencode", "", true);
    archive.execute("UPDATE sessions SET source_session_id = 'ses_a' WHERE id = 'a'");
    archive.insertSession("b", "opencode", "");
    std::vector<std::unique_ptr<IndexingSource>> openCode;
    const OpenCodeAdapter adapter(fake.client());
    openCode.push_back(makeOpenCodeIndexingSource(adapter, OpenCodeImporter(archive.writer, adapter)));
    StatusLog status;
    const auto outcome = [&] { return status.updates().back(); };

    IndexingPass(*archive.writer, status.handler()).run(openCode);
    ASSERT_FALSE(listingFailure.empty());
    EXPECT_EQ(outcome(), (SourceStatusUpdate{SourceKind::openCode, SourceIndexState::degraded, listingFailure}));
    EXPECT_EQ(archive.goneFlag("a"), "0");
    EXPECT_EQ(archive.goneFlag("b"), "0");

    // Whole again: the unlisted session is gone, and the listed one has no export to import.
    fake.setMode("LIST", "");
    IndexingPass(*archive.writer, status.handler()).run(openCode);
    EXPECT_EQ(outcome(), (SourceStatusUpdate{SourceKind::openCode, SourceIndexState::degraded, "1 exports failed"}));
    EXPECT_EQ(archive.goneFlag("a"), "0");
    EXPECT_EQ(archive.goneFlag("b"), "1");
}

}  // namespace
}  // namespace vellowstrand
