#pragma once

#include <functional>
#include <string>

class QWidget;

namespace vellowstrand {

struct ConfirmationRequest {
    std::string title;
    std::string message;
    // The destructive button; the other one cancels.
    std::string confirmTitle;
    std::string cancelTitle;
};

struct AlertRequest {
    std::string title;
    std::string message;
    std::string buttonTitle;
};

// Shows confirmations and alerts without waiting for them: the answer arrives through the
// callback, so no caller (and no test) runs a modal loop. Texts are shown as plain text.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // `answered(true)` for the confirm button; `answered(false)` for Cancel and any other dismissal.
    virtual void confirm(QWidget* parent, const ConfirmationRequest& request, std::function<void(bool)> answered) = 0;
    // `dismissed` runs however the alert goes away.
    virtual void alert(QWidget* parent, const AlertRequest& request, std::function<void()> dismissed) = 0;
};

// Window-modal message boxes, opened without a nested event loop.
class MessageBoxPresenter : public DialogPresenter {
public:
    void confirm(QWidget* parent, const ConfirmationRequest& request, std::function<void(bool)> answered) override;
    void alert(QWidget* parent, const AlertRequest& request, std::function<void()> dismissed) override;
};

}  // namespace vellowstrand
