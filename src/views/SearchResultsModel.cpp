/*
 * Presents search results and the selected session to a list view. The model copies its state from
 * the view model whenever that signals a change, and answers each role from the stored results,
 * computing row texts and emphasis on request. New results reset the whole list, while a new
 * selection touches at most two rows.
 */
#include "views/SearchResultsModel.hpp"

#include <QPoint>

#include <algorithm>

#include "views/SearchRowText.hpp"
#include "views/SearchViewModel.hpp"

namespace vellowstrand {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractListModel(parent) {}

void SearchResultsModel::follow(SearchViewModel& viewModel) {
    // The results arrive for the query as it stands when they are published: the view model
    // drops every answer but the newest, so that query is the one they answer (or, while a
    // keystroke waits, its emphasis is a step ahead, which is what the user reads anyway).
    connect(&viewModel, &SearchViewModel::resultsChanged, this,
            [this, &viewModel] { setResults(viewModel.results(), viewModel.query()); });
    connect(&viewModel, &SearchViewModel::selectedSessionIDChanged, this,
            [this, &viewModel] { setSelectedSessionID(viewModel.selectedSessionID()); });
    // Signals report only later changes, so the present state is copied once here; a model
    // attached after a search still shows its results.
    setResults(viewModel.results(), viewModel.query());
    setSelectedSessionID(viewModel.selectedSessionID());
}

// Results and query change within one reset, so a view never draws new rows with the emphasis of
// the old query. The selected ID is kept, and its row shows as selected again if the new results
// contain it.
void SearchResultsModel::setResults(std::vector<SearchResult> results, std::string query) {
    beginResetModel();
    results_ = std::move(results);
    query_ = std::move(query);
    endResetModel();
}

void SearchResultsModel::setSelectedSessionID(std::optional<std::string> sessionID) {
    if (sessionID == selectedSessionID_) {
        return;
    }
    // The new value is stored before either row is announced, because a view may read the role
    // again during the signal: the old row must then answer false and the new one true.
    const std::optional<std::string> previous = std::exchange(selectedSessionID_, std::move(sessionID));
    notifySelectionRow(previous);
    notifySelectionRow(selectedSessionID_);
}

void SearchResultsModel::notifySelectionRow(const std::optional<std::string>& sessionID) {
    if (!sessionID) {
        return;
    }
    // A selected session need not be among the results; then there is no row to repaint.
    const int row = rowOf(*sessionID);
    if (row >= 0) {
        emit dataChanged(index(row), index(row), {selectedRole});
    }
}

// A linear search that returns the first match.
int SearchResultsModel::rowOf(const std::string& sessionID) const {
    const auto found = std::find_if(results_.begin(), results_.end(),
                                    [&](const SearchResult& result) { return result.sessionID == sessionID; });
    return found == results_.end() ? -1 : static_cast<int>(found - results_.begin());
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row of this list, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(results_.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes, those of another model and rows out of range, so the unchecked
    // access below stays within the results.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const SearchResult& result = results_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case titleRole:
            return text(result.title);
        case Qt::AccessibleTextRole:
            return text(searchRowAccessibilityLabel(result));
        case sourceRole:
            return static_cast<int>(result.source);
        case projectRole:
            return result.projectName ? QVariant(text(*result.projectName)) : QVariant();
        case snippetRole:
            return text(searchRowSnippetLine(result));
        case emphasisRole: {
            QVariantList ranges;
            // Each range travels as a point, start in x and length in y: a range starting at 4
            // with length 3 becomes QPoint(4, 3).
            for (const EmphasisRange& range : snippetEmphasis(result, query_)) {
                ranges.append(QPoint(range.start, range.length));
            }
            return ranges;
        }
        case timeRole: {
            const auto time = searchRowTimeText(result);
            return time ? QVariant(text(*time)) : QVariant();
        }
        case selectedRole:
            // With nothing selected the empty optional equals no string, so every row answers
            // false.
            return selectedSessionID_ == result.sessionID;
        case sessionIDRole:
            return text(result.sessionID);
        case archivedRole:
            return result.isArchived;
        default:
            return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const {
    // Starts from the base names so that the standard roles keep theirs.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(titleRole, "title");
    names.insert(sourceRole, "source");
    names.insert(projectRole, "project");
    names.insert(snippetRole, "snippet");
    names.insert(emphasisRole, "emphasis");
    names.insert(timeRole, "time");
    names.insert(selectedRole, "selected");
    names.insert(sessionIDRole, "sessionID");
    names.insert(archivedRole, "archived");
    return names;
}

}  // namespace vellowstrand
