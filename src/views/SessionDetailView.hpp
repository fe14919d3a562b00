#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/PaintedView.hpp"
#include "ui/SourceBadge.hpp"
#include "views/SessionDetailContent.hpp"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace vellowstrand {

class BusyIndicator;
class ElidedTextView;
class PlaceholderView;
class SessionDetailModel;
class SessionResumer;
class TranscriptView;

// The pane that shows one session from its detail model: "Loading conversation…", the header
// with the resume button, the gone-at-source banner and the transcript, or a placeholder. It
// scrolls to the highlighted block of a search hit, or to the end of the transcript.
class SessionDetailView : public QWidget {
    Q_OBJECT
public:
    // Shows an alert: by default a window-modal message box, without a nested event loop.
    using AlertPresenter = std::function<void(const QString& title, const QString& message)>;

    SessionDetailView(SessionDetailModel& model, SessionResumer& resumer, QWidget* parent = nullptr);
    ~SessionDetailView() override;

    void setAlertPresenter(AlertPresenter presenter) { alert_ = std::move(presenter); }

    // What tests and pictures look at.
    enum class Page { placeholder, loading, transcript };
    Page page() const;
    PlaceholderView& placeholder() { return *placeholder_; }
    TranscriptView& transcript() { return *transcript_; }
    QPushButton* resumeButton() { return resumeButton_; }
    ElidedTextView& title() { return *title_; }
    bool showsBanner() const;
    bool showsLoadingPill() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showContent();
    void highlightChanged();
    void scrollToTarget(bool animated);
    void resume();
    QWidget* buildHeader();

    SessionDetailModel& model_;
    SessionResumer& resumer_;
    AlertPresenter alert_;
    QStackedLayout* pages_ = nullptr;
    PlaceholderView* placeholder_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* transcriptPage_ = nullptr;
    TranscriptView* transcript_ = nullptr;
    QWidget* banner_ = nullptr;
    QWidget* loadingPill_ = nullptr;
    // Header parts, refilled for every session.
    PaintedView<SourceBadge>* badge_ = nullptr;
    ElidedTextView* title_ = nullptr;
    QWidget* metaLine_ = nullptr;
    QLabel* cwd_ = nullptr;
    QPushButton* resumeButton_ = nullptr;
    // The transcript and highlight shown, to tell a new session or hit from a repeated one.
    std::shared_ptr<const SessionDetailContent> shownContent_;
    std::optional<std::string> shownHighlight_;
};

}  // namespace vellowstrand
