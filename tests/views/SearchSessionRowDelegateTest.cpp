#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>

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

// The search service cuts about 180 characters around the hit: more than two lines at every width of
// the list. Every word in turn is the query, so hits fall on each line, cut or not.
TEST_F(SearchSessionRowDelegateTest, RowsWithLongSnippetsKeepTwoSnippetLinesWhereverTheHitFalls) {
    SearchResult result;
    result.sessionID = "long";
    result.title = "Why the upload retries never succeed";
    result.projectName = "uploader";
    result.updatedAt = 1772892309;
    result.snippet =
        "\u2026the retry loop in the upload worker keeps the connection open while the server answers with a 503, "
        "so the constitution of the request changes between attempts and the checksum no longer matches what the "
        "client sent at first\u2026";
    const QFont caption = SearchSessionRowDelegate::captionFont(list.font());
    const int twoLineHeight = Metrics::insetY * 2 + QFontMetrics(SearchSessionRowDelegate::titleFont(list.font())).height() +
                              2 * Metrics::lineSpacing + 3 * QFontMetrics(caption).height();
    const QStringList words = QString::fromStdString(result.snippet).split(QRegularExpression(QStringLiteral("\\W+")),
                                                                          Qt::SkipEmptyParts);
    for (const int width : {330, 360, 410}) {
        list.resize(width, 400);
        list.show();
        for (const QString& word : words) {
            model.setResults({result}, word.toStdString());
            const QImage image = row(0);
            EXPECT_LE(image.height(), twoLineHeight + 2) << word.toStdString() << " at " << width;
        }
    }
}

}  // namespace
}  // namespace vellowstrand
