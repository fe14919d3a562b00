#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QTextDocument>

#include <atomic>
#include <memory>
#include <string>

#include "support/QtWait.hpp"
#include "views/MarkdownBuilder.hpp"

namespace vellowstrand {
namespace {

// The worker builds a message only while something still shows it: one whose watcher is gone by
// its turn ends without a document, and still says it ended, so that it can be asked for again.
TEST(MarkdownBuilderTest, TheWorkerBuildsOnlyWhatIsStillShown) {
    struct Case {
        const char* name;
        bool shown;
    };
    const Case cases[] = {{"still shown", true}, {"no longer shown", false}};
    for (const auto& item : cases) {
        auto watcher = std::make_shared<int>(0);
        std::weak_ptr<const void> watched = watcher;
        if (!item.shown) watcher.reset();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        const auto build = MarkdownBuilder::worker().start(
            "## Plan\n\nThe importer keeps its **cursor** per file.", MarkdownTheme::forBubble(QApplication::palette(), false),
            std::chrono::minutes(1), watched, [ended] { *ended = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return ended->load(); })) << item.name;
        const std::unique_ptr<QTextDocument> document = build->take(std::chrono::nanoseconds::zero());
        ASSERT_EQ(document != nullptr, item.shown) << item.name;
        if (document) {
            EXPECT_TRUE(document->toPlainText().startsWith("Plan")) << document->toPlainText().toStdString();
        }
    }
}

}  // namespace
}  // namespace vellowstrand
