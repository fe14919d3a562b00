/*
 * Checks the indexing sources for Claude Code, Codex and Gemini CLI over folders inside a
 * temporary archive: which root they watch, when they count as in use, and which files they offer
 * for import. The helpers build new sources on each call, so a test can change the folders between
 * two calls and see what is detected from the disk as it is then.
 */
#include <gtest/gtest.h>

#include "ingest/AgentIndexingSources.hpp"
#include "ingest/IndexingTestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

class AgentIndexingSourcesTest : public ::testing::Test {
protected:
    // The tests rely on this order: index 0 is Claude Code, 1 Codex and 2 Gemini CLI. The
    // importers share the archive's one writer.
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

    // Declared first, because the roots below take their initial values from its folder.
    TestArchive archive;
    // These are only paths; the folders appear when a test makes them.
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
    // Something exists at the path now, but only a folder counts as a root.
    writeFile(claudeRoot, "a file is not a root");
    std::filesystem::create_directories(codexRoot);
    std::filesystem::create_directories(geminiRoot);
    // A Codex home without session folders is not Codex being used.
    EXPECT_EQ(detections(), (std::vector<bool>{false, false, true}));

    // The file has to go first, as a folder cannot be created where a file of that name stands.
    std::filesystem::remove(claudeRoot);
    std::filesystem::create_directories(claudeRoot);
    // The archived folder alone is enough for Codex to be detected; there is no folder for current
    // sessions here.
    std::filesystem::create_directories(codexRoot / "archived_sessions");
    EXPECT_EQ(detections(), (std::vector<bool>{true, true, true}));
}

TEST_F(AgentIndexingSourcesTest, EveryDiscoveredSessionFileGetsAnImport) {
    writeFile(claudeRoot / "project" / "one.jsonl", "");
    writeFile(claudeRoot / "project" / "two.jsonl", "");
    writeFile(claudeRoot / "project" / "notes.txt", "");
    // Two of the three files count: the name ending decides, so the empty .jsonl files are taken
    // and the .txt file is left out.
    EXPECT_EQ(sources()[0]->discoverSessions().imports.size(), 2u);
}

}  // namespace
}  // namespace vellowstrand
