#pragma once

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <vector>

#include "store/SharedRecords.hpp"

namespace vellowstrand {

class SearchViewModel;

// The results of the search view model as a list for the results view: one row per result, in
// the order the search returned them. Selection is data (a role), not the view's own selection,
// so that the view model alone decides it. UI thread only.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        titleRole = Qt::UserRole + 1,
        sourceRole,       // the SourceKind as an int
        projectRole,      // the project name, or an invalid variant when there is none
        snippetRole,      // the snippet line as the row shows it
        emphasisRole,     // QVariantList of QPoint(start, length) within the snippet line
        timeRole,         // the time text, or an invalid variant
        selectedRole,     // bool
        sessionIDRole,
        archivedRole,
    };

    explicit SearchResultsModel(QObject* parent = nullptr);

    // Follows the view model: results, query (for emphasis) and selection.
    void follow(SearchViewModel& viewModel);

    void setResults(std::vector<SearchResult> results, std::string query);
    void setSelectedSessionID(std::optional<std::string> sessionID);

    const SearchResult& result(int row) const { return results_.at(static_cast<size_t>(row)); }
    // The row of a session, or -1.
    int rowOf(const std::string& sessionID) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void notifySelectionRow(const std::optional<std::string>& sessionID);

    std::vector<SearchResult> results_;
    // The query the results answered, for the snippet's emphasis.
    std::string query_;
    std::optional<std::string> selectedSessionID_;
};

}  // namespace vellowstrand
