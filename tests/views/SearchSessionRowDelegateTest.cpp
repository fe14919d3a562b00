#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>

#include <string>
#include <vector>

#include "platform/Unicode.hpp"
#include "views/SearchResultsModel.hpp"
#include "views/SearchSessionRowDelegate.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {
namespace {

using Metrics = SearchSessionRowDelegate::Metrics;

// Draws rows of a list into pictures to check what marks a selected row.
class SearchSessionRowDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SearchResult first;
        first.sessionID = "a";
        first.title = std::string(300, 'W');
        first.updatedAt = 1772892309;
        SearchResult second = first;
        second.sessionID = "b";
        second.title = "Short";
        second.updatedAt.reset();
        model.setResults({first, second}, "");
        model.setSelectedSessionID("a");
        list.setModel(&model);
        list.setItemDelegate(delegate);
        // Frameless as in the search view, so that rows are as wide as the list.
        list.setFrameShape(QFrame::NoFrame);
        list.resize(360, 400);
    }

    QImage row(int index) {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = QRect(QPoint(0, 0), delegate->sizeHint(option, model.index(index)));
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate->paint(&painter, option, model.index(index));
        return image;
    }

    SearchResultsModel model;
    QListView list;
    SearchSessionRowDelegate* delegate = new SearchSessionRowDelegate(&list);
};

TEST_F(SearchSessionRowDelegateTest, OnlyTheSelectedRowHasTheTintAndTheAccentBarAndEveryRowItsBottomLine) {
    const QImage selected = row(0);
    const QImage plain = row(1);
    EXPECT_GE(selected.height(), Metrics::minimumHeight);
    EXPECT_EQ(plain.height(), Metrics::minimumHeight) << "a short row keeps the smallest height";
    const QColor accent = DesignTokens::accent();
    EXPECT_EQ(QColor(selected.pixel(1, selected.height() / 2)).rgb(), accent.rgb());
    EXPECT_NE(QColor(plain.pixel(1, plain.height() / 2)).rgb(), accent.rgb());
    // The tint darkens the white background a little; the plain row stays white there.
    const int right = selected.width() - 2;
    EXPECT_LT(QColor(selected.pixel(right, 4)).lightness(), 255);
    EXPECT_EQ(QColor(plain.pixel(right, 4)).lightness(), 255);
    for (const QImage& image : {selected, plain}) {
        EXPECT_LT(QColor(image.pixel(right, image.height() - 1)).lightness(), 255) << "the bottom line";
    }
}

TEST_F(SearchSessionRowDelegateTest, ALongTitleIsCutWhileTheTimeStaysWhole) {
    const QImage image = row(0);
    // The time's last digit sits at the right inset: something is drawn in the last pixels
    // before it, on the title line.
    const int timeRight = image.width() - Metrics::insetX;
    bool drawnNearRightEdge = false;
    for (int x = timeRight - 6; x < timeRight; ++x) {
        for (int y = Metrics::insetY; y < Metrics::insetY + 16; ++y) {
            drawnNearRightEdge |= QColor(image.pixel(x, y)).lightness() < 200;
        }
    }
    EXPECT_TRUE(drawnNearRightEdge);
}

// The search service cuts about 180 characters around the hit, 55 of them before it: more than two
// lines at every width of the list. Every word in turn is the query, so hits fall on each line, cut
// or not. Long identifiers ahead of the hit break the first line early, so that two lines hold less
// than what precedes the hit: the row then starts the snippet later to show the whole hit.
TEST_F(SearchSessionRowDelegateTest, RowsWithLongSnippetsKeepTwoSnippetLinesAndTheWholeHitWhereverItFalls) {
    struct Case {
        const char* name;
        std::string snippet;
        std::vector<std::string> phrases;  // queried as well as every word
    };
    const Case cases[] = {
        {"prose",
         "\u2026the retry loop in the upload worker keeps the connection open while the server answers with a 503, "
         "so the constitution of the request changes between attempts and the checksum no longer matches what the "
         "client sent at first\u2026",
         {}},
        {"identifiers before the hit",
         "\u2026esponseManager` in to `resolveMessageResponse` with a. Branch file wexnep to wexkafal you column to "
         "not. Of nephap linker are missing to body? The be can we. Logs renmordrator coro\u2026",
         {"Branch file wexnep"}},
    };
    const QFont caption = SearchSessionRowDelegate::captionFont(list.font());
    const int twoLineHeight = Metrics::insetY * 2 + QFontMetrics(SearchSessionRowDelegate::titleFont(list.font())).height() +
                              2 * Metrics::lineSpacing + 3 * QFontMetrics(caption).height();
    for (const Case& c : cases) {
        SearchResult result;
        result.sessionID = "long";
        result.title = "Why the upload retries never succeed";
        result.projectName = "uploader";
        result.updatedAt = 1772892309;
        result.snippet = c.snippet;
        const QString snippet = QString::fromStdString(c.snippet);
        std::vector<std::string> queries = c.phrases;
        for (const QString& word : snippet.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts)) {
            queries.push_back(word.toStdString());
        }
        // The sidebar's smallest, ideal and largest widths; the ideal one is the application window's.
        for (const int width : {330, 360, 410}) {
            list.resize(width, 400);
            list.show();
            for (const std::string& query : queries) {
                const std::string where = std::string(c.name) + ": " + query + " at " + std::to_string(width);
                model.setResults({result}, query);
                EXPECT_LE(row(0).height(), twoLineHeight + 2) << where;

                QStyleOptionViewItem option;
                option.initFrom(&list);
                const auto shown = delegate->shownSnippet(option, model.index(0));
                const QPoint hit = model.index(0).data(SearchResultsModel::emphasisRole).toList().front().toPoint();
                EXPECT_LE(shown.from, hit.x()) << where;
                EXPECT_GE(shown.to, hit.x() + hit.y()) << where;
                // The lines hold that part of the snippet, an ellipsis marking what is left out.
                const QString ellipsis(QChar(0x2026));
                EXPECT_EQ(shown.lines.join(QString()),
                          (shown.from > 0 ? ellipsis : QString()) + snippet.mid(shown.from, shown.to - shown.from) +
                              (shown.to < snippet.size() ? ellipsis : QString()))
                    << where;
            }
        }
    }
}

// A title and a first prompt whose letter carries thousands of combining marks: the row keeps the
// height of a two-line snippet, and the marks stacked on the letter paint nothing outside the row.
TEST_F(SearchSessionRowDelegateTest, ALetterWithThousandsOfMarksPaintsOnlyInsideItsRow) {
    list.show();
    for (const int marks : {10000, 50000}) {
        std::string letter = "Z";
        // Accents stacked above and below, each without width of its own.
        for (int mark = 0; mark < marks; ++mark) appendScalar(letter, mark % 2 == 0 ? U'\u0301' : U'\u0316');
        SearchResult result;
        result.sessionID = "marked";
        result.title = "Why " + letter + " breaks the list";
        result.projectName = "uploader";
        result.updatedAt = 1772892309;
        result.snippet = letter + " the parser fails on this prompt while the upload worker keeps retrying";
        model.setResults({result}, "parser");
        const std::string where = std::to_string(marks) + " marks";

        QStyleOptionViewItem option;
        option.initFrom(&list);
        const QSize size = delegate->sizeHint(option, model.index(0));
        EXPECT_LE(size.height(), 2 * Metrics::minimumHeight) << where;
        // The row between two neighbours' worth of blank space, as in the list.
        option.rect = QRect(QPoint(0, size.height()), size);
        QImage image(size.width(), 3 * size.height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            delegate->paint(&painter, option, model.index(0));
        }
        int touchedOutside = 0;
        for (int y = 0; y < image.height(); ++y) {
            if (option.rect.contains(0, y)) continue;
            for (int x = 0; x < image.width(); ++x) touchedOutside += image.pixel(x, y) != qRgb(255, 255, 255);
        }
        EXPECT_EQ(touchedOutside, 0) << where;
        const auto shown = delegate->shownSnippet(option, model.index(0));
        EXPECT_LT(shown.lines.join(QString()).size(), 200) << where;
    }
}

}  // namespace
}  // namespace vellowstrand
