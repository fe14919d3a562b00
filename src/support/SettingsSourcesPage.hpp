#pragma once

#include <QWidget>

#include <vector>

#include "ui/PaintedView.hpp"
#include "ui/SourceStatusRow.hpp"

class QVBoxLayout;

namespace vellowstrand {

class SettingsModel;

// The second settings page: each agent source with its indexing state and session count, a
// divider between rows, and a note that the page only shows. refresh() follows the model.
class SettingsSourcesPage : public QWidget {
public:
    explicit SettingsSourcesPage(SettingsModel& model, QWidget* parent = nullptr);

    void refresh();
    const std::vector<PaintedView<SourceStatusRow>*>& rows() const { return rows_; }

private:
    void rebuildRows(const std::vector<SourceOverview>& overviews);

    SettingsModel& model_;
    QVBoxLayout* list_;
    std::vector<PaintedView<SourceStatusRow>*> rows_;
};

}  // namespace vellowstrand
