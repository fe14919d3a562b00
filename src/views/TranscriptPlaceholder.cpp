/*
 * Loads a session preview after a delay and shows its title and text in two read-only widgets. A
 * load passes through two stages that can each be overtaken: the scheduled wait, held in pending_,
 * and the fetch, guarded by a ticket from latest_. Both load and clear must therefore deal with
 * both stages.
 */
#include "views/TranscriptPlaceholder.hpp"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "store/SessionService.hpp"
#include "ui/ErrorDescription.hpp"
#include "ui/ResultDelivery.hpp"

namespace vellowstrand {

namespace {

// Each message becomes its role in capitals and then its non-empty blocks, one per line, with a
// blank line between messages. A message whose blocks are all empty is left out, heading included.
QString transcriptText(const SessionPreview& preview) {
    QStringList parts;
    for (const PreviewMessage& message : preview.messages) {
        QStringList blocks;
        for (const PreviewBlock& block : message.blocks) {
            if (!block.content.empty()) {
                blocks << QString::fromStdString(block.content);
            }
        }
        if (!blocks.isEmpty()) {
            // Only a pointer is handed to fromUtf8, so the role's text has to end in a null
            // character.
            parts << QString::fromUtf8(rawValue(message.role).data()).toUpper() + QStringLiteral("\n") +
                         blocks.join(QStringLiteral("\n"));
        }
    }
    return parts.join(QStringLiteral("\n\n"));
}

}  // namespace

TranscriptPlaceholder::TranscriptPlaceholder(SessionService& sessionService, Scheduler& scheduler, QWidget* parent)
    : SessionDetailPane(parent),
      sessionService_(sessionService),
      scheduler_(scheduler),
      title_(new QLabel(this)),
      transcript_(new QPlainTextEdit(this)) {
    // Without this QLabel guesses the format, and a title that looks like markup would be rendered
    // as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    transcript_->setReadOnly(true);
    transcript_->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(title_);
    layout->addWidget(transcript_, 1);
}

// The highlighted block is ignored here. The previous session stays on screen until the new result
// arrives.
void TranscriptPlaceholder::load(const std::string& sessionID, const std::optional<std::string>&,
                                 std::chrono::nanoseconds delay) {
    if (pending_) {
        scheduler_.cancel(*pending_);
    }
    // Taking the ticket now, not when the delay ends, already makes a fetch in flight outdated
    // during the wait.
    const LatestRequest::Ticket ticket = latest_.next();
    pending_ = scheduler_.schedule(delay, [this, ticket, sessionID] {
        // The handle is spent once the callback runs, so it is dropped before a later load or
        // clear could try to cancel it.
        pending_.reset();
        fetch(ticket, sessionID);
    });
}

void TranscriptPlaceholder::fetch(LatestRequest::Ticket ticket, const std::string& sessionID) {
    sessionService_.loadPreview(
        sessionID, onResultReady<std::optional<SessionPreview>>(
                       this, [this, ticket, sessionID](Outcome<std::optional<SessionPreview>> outcome) {
                           // A newer load or a clear has happened since; this result must not
                           // overwrite what they show.
                           if (!latest_.isCurrent(ticket)) {
                               return;
                           }
                           if (!outcome.hasValue()) {
                               title_->setText(QString::fromStdString(describeError(outcome.error())));
                               transcript_->clear();
                           } else if (const auto& preview = outcome.value()) {
                               title_->setText(QString::fromStdString(preview->title));
                               transcript_->setPlainText(transcriptText(*preview));
                           } else {
                               title_->setText(QStringLiteral("Session not found"));
                               transcript_->clear();
                           }
                           // Set for errors and missing sessions too: it names the session the
                           // pane last answered for, not one that was found.
                           shownSessionID_ = sessionID;
                           emit shownSessionChanged();
                       }));
}

void TranscriptPlaceholder::clear() {
    if (pending_) {
        scheduler_.cancel(*pending_);
        pending_.reset();
    }
    // Cancelling the timer covers only the wait; this turns away the result of a fetch already
    // started.
    latest_.cancel();
    title_->clear();
    transcript_->clear();
    shownSessionID_.reset();
    emit shownSessionChanged();
}

}  // namespace vellowstrand
