/*
 * Relays application-wide requests as signals, emitted from the event loop after the posting code
 * has returned.
 */
#include "ui/AppNotifications.hpp"

#include <QTimer>

namespace vellowstrand {

AppNotifications& AppNotifications::shared() {
    // Never deleted, so no destructor runs for it during static teardown at exit.
    static AppNotifications* instance = new AppNotifications;
    return *instance;
}

void AppNotifications::postFocusMainSearch() {
    QTimer::singleShot(0, this, [this] { emit focusMainSearch(); });
}

void AppNotifications::postShowFeedbackForm(FeedbackCategory category) {
    QTimer::singleShot(0, this, [this, category] { emit showFeedbackForm(category); });
}

}  // namespace vellowstrand
