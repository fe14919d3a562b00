/*
 * Checks the list model behind the search results: what its roles return for a row, and which rows
 * announce a change when the selected session moves. Both tests load rows and query through
 * setResults and read them back through model indexes. A model tester attached to the same model
 * follows its signals and aborts the run if the item model contract is broken.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPoint>
#include <QSignalSpy>

#include "views/SearchResultsModel.hpp"

namespace vellowstrand {
namespace {

// Leaves the project and the time unset, so a plain result shows what their roles return without a
// value.
SearchResult result(const std::string& id, std::string snippet = "the request timeout") {
    SearchResult r;
    r.sessionID = id;
    r.title = "Title " + id;
    r.source = SourceKind::openCode;
    r.snippet = std::move(snippet);
    return r;
}

class SearchResultsModelTest : public ::testing::Test {
protected:
    SearchResultsModel model;
    // Must stay below the model: members are built in order of declaration and destroyed in
    // reverse, and the tester works on the model.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SearchResultsModelTest, RowsFollowTheResultsAndTheirRoles) {
    SearchResult archived = result("b");
    archived.isArchived = true;
    archived.projectName = "harbor";
    archived.updatedAt = 1772892309;
    model.setResults({result("a"), archived}, "timeout");
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0);
    const QModelIndex second = model.index(1);
    EXPECT_EQ(first.data(SearchResultsModel::titleRole).toString(), "Title a");
    EXPECT_EQ(first.data(SearchResultsModel::sourceRole).toInt(), static_cast<int>(SourceKind::openCode));
    EXPECT_FALSE(first.data(SearchResultsModel::projectRole).isValid());
    EXPECT_FALSE(first.data(SearchResultsModel::timeRole).isValid());
    // A hit is a point holding start and length: "the request " takes 12 characters, "timeout" 7.
    EXPECT_EQ(first.data(SearchResultsModel::emphasisRole).toList(), QVariantList{QPoint(12, 7)});
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), "Title a, OpenCode, no project");
    EXPECT_EQ(second.data(SearchResultsModel::projectRole).toString(), "harbor");
    EXPECT_TRUE(second.data(SearchResultsModel::timeRole).isValid());
    // The stored snippet does contain the query, yet the archived notice replaces it and gets no
    // emphasis.
    EXPECT_EQ(second.data(SearchResultsModel::snippetRole).toString(),
              QString::fromUtf8("Archived \u2014 content excluded from search index"));
    EXPECT_TRUE(second.data(SearchResultsModel::emphasisRole).toList().isEmpty());
    EXPECT_EQ(model.rowOf("b"), 1);
    EXPECT_EQ(model.rowOf("zz"), -1);

    model.setResults({}, "");
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(SearchResultsModelTest, ASelectionChangeRepaintsTheOldAndTheNewRowOnly) {
    model.setResults({result("a"), result("b"), result("c")}, "");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSelectedSessionID("a");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.index(0).data(SearchResultsModel::selectedRole).toBool());

    changed.clear();
    model.setSelectedSessionID("c");
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
    EXPECT_FALSE(model.index(0).data(SearchResultsModel::selectedRole).toBool());
    EXPECT_TRUE(model.index(2).data(SearchResultsModel::selectedRole).toBool());

    changed.clear();
    // The same id again emits nothing, an id without a row repaints just c, and clearing the
    // selection then has no old row left to repaint: 0 + 1 + 0.
    model.setSelectedSessionID("c");
    model.setSelectedSessionID("not listed");
    model.setSelectedSessionID(std::nullopt);
    EXPECT_EQ(changed.count(), 1) << "only leaving row c repaints";
}

}  // namespace
}  // namespace vellowstrand
