#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "views/MarkdownDocument.hpp"
#include "views/TextDocumentView.hpp"

namespace vellowstrand {
namespace {

// Every width given to a document lays all of it out again: only the row's measurement may set it.
TEST(TextDocumentViewTest, LaysItsDocumentOutOnlyAtTheWidthItIsMeasuredAt) {
    std::string answer;
    for (int paragraph = 0; paragraph < 40; ++paragraph) {
        answer += "The importer reads each session file once and keeps its messages in order, so that a search "
                  "finds them again with `rg` or the archive's own index.\n\n";
    }
    std::shared_ptr<QTextDocument> document = buildMarkdownDocument(answer, MarkdownTheme::forBubble(QApplication::palette(), false));
    TextDocumentView view(document);
    const int height = view.heightForWidth(640);
    EXPECT_GT(height, 0);

    // What layouts ask before the view has its place, at widths it never gets.
    EXPECT_EQ(view.sizeHint(), QSize(640, height));
    EXPECT_EQ(view.heightForWidth(0), height);
    view.resize(100, 30);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(document->textWidth(), 640);

    view.resize(640, height);
    QApplication::processEvents();
    EXPECT_EQ(document->textWidth(), 640);
    EXPECT_EQ(view.heightForWidth(640), height);
}

}  // namespace
}  // namespace vellowstrand
