#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/FeedbackEditor.hpp"
#include "support/FeedbackFormView.hpp"
#include "support/FeedbackService.hpp"
#include "support/QtWait.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

// Answers each request with the next scripted response, once the test lets it go.
class GatedTransport : public HttpTransport {
public:
    HttpResponse post(const HttpRequest&) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return allowed_ > 0; });
        --allowed_;
        HttpResponse response = responses.front();
        responses.erase(responses.begin());
        return response;
    }
    void release() {
        const std::lock_guard lock(mutex_);
        ++allowed_;
        released_.notify_all();
    }

    std::vector<HttpResponse> responses;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int allowed_ = 0;
};

struct Sheet {
    explicit Sheet(FeedbackCategory category, bool configured = true)
        : service("https://example.org/functions/v1/submit-feedback", "key", transport),
          view(category, configured ? &service : nullptr, [] {}) {
        view.show();
    }
    ~Sheet() {
        // A request still held by the gate ends before the service goes.
        transport->release();
    }

    template <typename T = QWidget>
    T* find(const char* name) {
        return view.findChild<T*>(QString::fromUtf8(name));
    }
    FeedbackEditor* editor(const char* name) { return find<FeedbackEditor>(name); }
    void type(const char* name, const QString& text) { editor(name)->editor()->setPlainText(text); }
    QPushButton* submit() { return find<QPushButton>("submit"); }
    bool noticeShown() { return find("noticeBlock")->isVisibleTo(&view); }
    QString notice() { return find<QLabel>("noticeText")->text(); }

    std::shared_ptr<GatedTransport> transport = std::make_shared<GatedTransport>();
    FeedbackService service;
    FeedbackFormView view;
};

TEST(FeedbackFormViewTest, ANewSheetShowsTheCategoryWithEmptyFieldsAndNothingToSend) {
    struct Case {
        FeedbackCategory category;
        const char* title;
        const char* submit;
        bool steps;
    };
    const Case cases[] = {{FeedbackCategory::feedback, "Share Feedback", "Send Feedback", false},
                          {FeedbackCategory::bug, "Report a Bug", "Submit Bug", true},
                          {FeedbackCategory::feature, "Request a Feature", "Submit Request", false}};
    for (const Case& c : cases) {
        Sheet sheet(c.category);
        EXPECT_EQ(sheet.find<QLabel>("title")->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(sheet.submit()->text(), QString::fromUtf8(c.submit));
        EXPECT_EQ(sheet.editor("message")->counterText(), "0/6000");
        EXPECT_EQ(sheet.editor("expectedBehavior")->counterText(), "0/3000");
        ASSERT_EQ(sheet.editor("reproductionSteps") != nullptr, c.steps) << c.title;
        if (c.steps) {
            EXPECT_EQ(sheet.editor("reproductionSteps")->counterText(), "0/4000");
        }
        EXPECT_EQ(sheet.find<QComboBox>("source")->currentText(), "Not sure / Not applicable");
        EXPECT_TRUE(sheet.find<QCheckBox>("includeSystemInformation")->isChecked());
        EXPECT_FALSE(sheet.submit()->isEnabled());
        EXPECT_FALSE(sheet.noticeShown());
        EXPECT_FALSE(sheet.find("contactHint")->isVisibleTo(&sheet.view));
        EXPECT_EQ(sheet.view.width(), FeedbackFormView::sheetWidth);
    }
}

TEST(FeedbackFormViewTest, TypingUpdatesCountersHintsAndTheSubmitButton) {
    Sheet sheet(FeedbackCategory::feedback);
    sheet.type("message", QStringLiteral("ab"));
    EXPECT_FALSE(sheet.submit()->isEnabled());
    sheet.type("message", QStringLiteral("abc"));
    EXPECT_TRUE(sheet.submit()->isEnabled());
    EXPECT_EQ(sheet.editor("message")->counterText(), "3/6000");

    sheet.type("message", QString(6000, QLatin1Char('a')) + QLatin1Char(' '));
    EXPECT_EQ(sheet.editor("message")->counterText(), "6001/6000");
    EXPECT_TRUE(sheet.editor("message")->counterIsRed());
    EXPECT_TRUE(sheet.submit()->isEnabled()) << "the excess is white space at the end";

    sheet.find<QLineEdit>("contactEmail")->setText(QStringLiteral("@example.org"));
    EXPECT_TRUE(sheet.find("contactHint")->isVisibleTo(&sheet.view));
    EXPECT_FALSE(sheet.submit()->isEnabled());
    sheet.find<QLineEdit>("contactEmail")->setText(QStringLiteral(" me@example.org "));
    EXPECT_FALSE(sheet.find("contactHint")->isVisibleTo(&sheet.view));
    EXPECT_TRUE(sheet.submit()->isEnabled());
}

TEST(FeedbackFormViewTest, SendingBlocksDismissalAndASuccessShowsTheLowerCaseReference) {
    Sheet sheet(FeedbackCategory::bug);
    sheet.transport->responses = {{201, R"({"id":"67C8770B-44F1-410A-AB9A-F9B5446F13EE"})"}};
    sheet.type("message", QStringLiteral("Search shows nothing"));
    sheet.submit()->click();

    EXPECT_EQ(sheet.view.model().state(), FeedbackFormModel::State::submitting);
    EXPECT_FALSE(sheet.submit()->isEnabled());
    EXPECT_FALSE(sheet.find<QPushButton>("cancel")->isEnabled());
    EXPECT_TRUE(sheet.find("spinner")->isVisibleTo(&sheet.view));
    sheet.view.reject();
    EXPECT_TRUE(sheet.view.isVisible()) << "no dismissal while a report is sent";

    sheet.transport->release();
    ASSERT_TRUE(processEventsUntil([&] { return sheet.view.model().state() == FeedbackFormModel::State::success; }));
    QLabel* reference = sheet.find<QLabel>("reference");
    EXPECT_TRUE(reference->isVisible());
    EXPECT_EQ(reference->text(), "Reference 67c8770b-44f1-410a-ab9a-f9b5446f13ee");
    EXPECT_FALSE(sheet.submit()->isVisible()) << "the success view replaces the form";
    sheet.find<QPushButton>("done")->click();
    EXPECT_FALSE(sheet.view.isVisible());
    EXPECT_EQ(sheet.view.result(), QDialog::Accepted);
}

TEST(FeedbackFormViewTest, AFailureOffersTheCopiedReportUntilTheNextSubmission) {
    Sheet sheet(FeedbackCategory::feedback);
    sheet.transport->responses = {{500, R"({"error":"rate_limit_exceeded"})"}, {500, ""}};
    sheet.type("message", QStringLiteral("Works well"));
    sheet.find<QComboBox>("source")->setCurrentText(QStringLiteral("Codex"));
    sheet.submit()->click();
    sheet.transport->release();
    ASSERT_TRUE(processEventsUntil([&] { return sheet.view.model().state() == FeedbackFormModel::State::failure; }));
    EXPECT_TRUE(sheet.noticeShown());
    EXPECT_EQ(sheet.notice(), "Too many submissions were sent recently. Please try again later.");
    EXPECT_TRUE(sheet.find<QPushButton>("cancel")->isEnabled());

    sheet.find<QPushButton>("copyFeedback")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Share Feedback\n\nWhat works well, or what would you change?\nWorks well\n\n"
              "What feels confusing or incomplete? (optional)\n\n\nSteps to reproduce:\n\n\nAffected source: Codex");
    EXPECT_EQ(sheet.view.model().state(), FeedbackFormModel::State::failure);

    sheet.submit()->click();
    EXPECT_FALSE(sheet.noticeShown()) << "the failure block goes when the next report starts";
}

TEST(FeedbackFormViewTest, WithoutAConfiguredServiceTheSheetSaysSoAndStillCopies) {
    Sheet sheet(FeedbackCategory::feature, false);
    sheet.type("message", QStringLiteral("Export to Markdown"));
    sheet.type("expectedBehavior", QStringLiteral("A menu command"));
    EXPECT_FALSE(sheet.submit()->isEnabled());
    EXPECT_TRUE(sheet.noticeShown());
    EXPECT_EQ(sheet.notice(),
              "Sending feedback is not available in this build. Copy the report to send it another way.");
    sheet.find<QPushButton>("copyFeedback")->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Request a Feature\n\n")));
    sheet.view.reject();
    EXPECT_FALSE(sheet.view.isVisible());
}

}  // namespace
}  // namespace vellowstrand
