#include <gtest/gtest.h>

#include "ingest/IndexingCoordinator.hpp"
#include "ingest/IndexingTestSupport.hpp"

namespace vellowstrand {
namespace {

using namespace testing;

const SourceStatusUpdate claudeReady{SourceKind::claudeCode, SourceIndexState::ready, std::nullopt};
const SourceStatusUpdate openCodeReady{SourceKind::openCode, SourceIndexState::ready, std::nullopt};

TEST(IndexingCoordinatorTest, PassesRunAtStartAfterAChangeUnderARootAndOnRequest) {
    TestArchive archive;
    StatusLog status;
    const auto root = archive.folder / "projects";
    std::filesystem::create_directories(root);
    auto claude = std::make_unique<FakeSource>(SourceKind::claudeCode);
    claude->root = root;
    auto& claudeSource = *claude;
    std::vector<std::unique_ptr<IndexingSource>> sources;
    sources.push_back(std::move(claude));
    sources.push_back(std::make_unique<FakeSource>(SourceKind::openCode));

    IndexingCoordinator coordinator(archive.writer, std::move(sources), status.handler());
    coordinator.start();
    coordinator.start();
    ASSERT_TRUE(status.waitFor(openCodeReady));

    writeFile(root / "project" / "session.jsonl", "{}\n");
    ASSERT_TRUE(status.waitFor(openCodeReady, 2));
    coordinator.scheduleRefresh();
    ASSERT_TRUE(status.waitFor(openCodeReady, 3));

    EXPECT_GE(claudeSource.discoveries(), 3);
    const auto updates = status.updates();
    // Every pass reports the sources in order.
    for (std::size_t index = 0; index + 1 < updates.size(); index += 4) {
        EXPECT_EQ(updates[index].source, SourceKind::claudeCode);
        EXPECT_EQ(updates[index + 1], claudeReady);
        EXPECT_EQ(updates[index + 3], openCodeReady);
    }
}

}  // namespace
}  // namespace vellowstrand
