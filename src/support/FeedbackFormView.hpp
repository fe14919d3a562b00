#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "support/FeedbackFormModel.hpp"

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace vellowstrand {

class FeedbackEditor;
class ToneLabel;

// The sheet in which the user writes one report: the category's fields with their counters and
// hints, sending with its progress, a failure with "Copy Feedback", and the reference after a
// success. Nothing typed is kept when it closes. It cannot be dismissed while a report is sent.
// Without a configured service it says so at the top, asks only for what the copied report holds
// and offers "Copy Feedback" in place of sending. UI thread only.
class FeedbackFormView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 570;
    static constexpr int sheetMinimumHeight = 560;

    // `service` may be null (sending unavailable); it must outlive the sheet. Without a way to open
    // the privacy page the footer has no link. `supportEmail`, when the build names one, is where
    // a copied report can go from a build that cannot send.
    FeedbackFormView(FeedbackCategory category, const FeedbackService* service,
                     std::function<void()> openPrivacyPolicy, std::string supportEmail = {},
                     QWidget* parent = nullptr);

    FeedbackFormModel& model() { return model_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildHeader();
    QWidget* buildFields();
    // The parts only a sending form has: the reply address, the consent and the agreement.
    void addSendingFields(QVBoxLayout& layout);
    QWidget* buildNotice();
    QWidget* buildFooter();
    void addSendButton(QHBoxLayout& row);
    QWidget* buildSuccess();
    void fieldsChanged();
    void showState();

    FeedbackFormModel model_;
    std::function<void()> openPrivacyPolicy_;
    const std::string supportEmail_;
    QStackedLayout* pages_ = nullptr;
    QPushButton* cancel_ = nullptr;
    FeedbackEditor* message_ = nullptr;
    FeedbackEditor* expectedBehavior_ = nullptr;
    FeedbackEditor* reproductionSteps_ = nullptr;
    QComboBox* source_ = nullptr;
    // Only a form that can send has these; they stay null in one that can only copy.
    QPushButton* submit_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLineEdit* contactEmail_ = nullptr;
    ToneLabel* contactHint_ = nullptr;
    QCheckBox* includeSystemInformation_ = nullptr;
    QWidget* noticeBlock_ = nullptr;
    ToneLabel* noticeText_ = nullptr;
    ToneLabel* reference_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace vellowstrand
