/*
 * Shows one painted row per source and keeps the row pointers in rows_, in the model's order.
 * refresh() asks the model for the overviews and either updates the rows in place or, when their
 * number has changed, rebuilds the list. The footnote sits outside list_, so a rebuild leaves it
 * alone.
 */
#include "support/SettingsSourcesPage.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "support/SettingsModel.hpp"
#include "support/SettingsTexts.hpp"
#include "support/ToneLabel.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand {

namespace {

class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), DesignTokens::hairline(palette())); }
};

}  // namespace

SettingsSourcesPage::SettingsSourcesPage(SettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    layout->addLayout(list_);
    layout->addSpacing(18);
    auto* note = new ToneLabel(qText(SettingsTexts::sourcesFootnote), TextStyles::caption(), ToneLabel::Tone::secondary);
    note->setWordWrap(true);
    layout->addWidget(note);
    refresh();
}

void SettingsSourcesPage::refresh() {
    const std::vector<SourceOverview> overviews = model_.sourceOverviews();
    // An equal count keeps the widgets and gives each one the overview at its index. The first
    // call, from the constructor, finds rows_ empty and so builds any rows there are.
    if (overviews.size() != rows_.size()) {
        rebuildRows(overviews);
        return;
    }
    for (std::size_t index = 0; index < overviews.size(); ++index) {
        rows_[index]->setView(SourceStatusRow{overviews[index]});
    }
}

void SettingsSourcesPage::rebuildRows(const std::vector<SourceOverview>& overviews) {
    // Taking an item moves the others up, so index 0 is taken until nothing is left. takeAt() does
    // not delete the widget, hence both deletes; for spacing items widget() is null and the first
    // one does nothing.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    for (std::size_t index = 0; index < overviews.size(); ++index) {
        auto* row = new PaintedView<SourceStatusRow>(SourceStatusRow{overviews[index]});
        list_->addSpacing(8);
        list_->addWidget(row);
        list_->addSpacing(8);
        rows_.push_back(row);
        // No divider under the last source.
        if (index + 1 < overviews.size()) {
            list_->addWidget(new Divider);
        }
    }
}

}  // namespace vellowstrand
