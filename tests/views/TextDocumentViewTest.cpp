#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "ui/DesignFonts.hpp"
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

// As a tool's detail shows it: a short title over a long text. Layouts ask the text's height at
// the width their labels prefer, and at the sizes widgets have before they are placed; a long
// text is laid out only at the width it is given (and, before it is measured, at one wider than
// any screen, which costs a line per paragraph).
TEST(TextDocumentViewTest, BesideALabelALongTextIsLaidOutOnlyAtTheWidthItIsGiven) {
    std::string input;
    for (int line = 0; input.size() < 40 * 1024; ++line) input += "    let value_" + std::to_string(line) + " = compute(" + std::to_string(line) + ");\n";
    std::shared_ptr<QTextDocument> document = buildPlainDocument(input, DesignFonts::monospaced(10)).document;
    std::vector<qreal> widths;
    QObject::connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                     [&] { widths.push_back(document->textWidth()); });
    QWidget detail;
    auto* column = new QVBoxLayout(&detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Input")));
    column->addWidget(new TextDocumentView(document));
    const int height = detail.heightForWidth(600);
    detail.resize(600, height);
    detail.show();
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    ASSERT_FALSE(widths.empty());
    for (const qreal width : widths) {
        EXPECT_TRUE(width == 600 || width >= 10000) << "laid out at " << width;
    }
    EXPECT_EQ(document->textWidth(), 600);
}

}  // namespace
}  // namespace vellowstrand
