#pragma once

#include <QObject>

#include "ui/FeedbackCategory.hpp"

namespace vellowstrand {

// The application-wide notifications: one signal per notification, emitted on the UI thread.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* focusMainSearchName = "Vellowstrand.FocusMainSearch";
    static constexpr const char* showFeedbackFormName = "Vellowstrand.ShowFeedbackForm";

    // The one instance, made on first use on the UI thread.
    static AppNotifications& shared();

    // Emits focusMainSearch on the next turn of the UI thread.
    void postFocusMainSearch();
    // Emits showFeedbackForm with the category on the next turn of the UI thread.
    void postShowFeedbackForm(FeedbackCategory category);

signals:
    // Asks the main window's search field to take the keyboard focus.
    void focusMainSearch();
    // Asks the settings window to open the feedback form for the category. The category is typed,
    // so a request without one cannot be made.
    void showFeedbackForm(vellowstrand::FeedbackCategory category);

private:
    AppNotifications() = default;
};

}  // namespace vellowstrand
