/*
 * Drives the feedback sheet as a user would: widgets are found by object name, filled in and
 * clicked, and the tests check what is then shown, painted or copied. Sheet joins a view to a
 * service whose transport holds each request at a gate. That lets a test look at the sheet while a
 * report is being sent, then call release and process events until the model changes state. The
 * last test builds the view without a service, where copying is the way to get a report out.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/FeedbackEditor.hpp"
#include "support/FeedbackFormView.hpp"
#include "support/FeedbackService.hpp"
#include "support/Pictures.hpp"
#include "support/QtWait.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

// Answers each request with the next scripted response, once the test lets it go.
class GatedTransport : public HttpTransport {
public:
    // Blocks the calling thread until release is called, so it must not run on the test's thread,
    // which is the one that opens the gate.
    HttpResponse post(const HttpRequest&) override {
        std::unique_lock lock(mutex_);
        // The condition looks at the count, so a release that comes before the request is not
        // lost: allowed_ is already 1 and the wait ends at once.
        released_.wait(lock, [this] { return allowed_ > 0; });
        --allowed_;
        // Needs a scripted response for each request let through, since front on an empty vector
        // is undefined.
        HttpResponse response = responses.front();
        responses.erase(responses.begin());
        return response;
    }
    // Lets one request through. Two calls allow two, whether the requests are already waiting or
    // come later.
    void release() {
        const std::lock_guard lock(mutex_);
        ++allowed_;
        released_.notify_all();
    }

    // Filled by the test before it clicks submit, without the lock, so it must not be changed
    // while a request may be taking from it.
    std::vector<HttpResponse> responses;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int allowed_ = 0;
};

// The order of the members matters. They are built as declared, so the transport exists when the
// service takes it and the service exists when the view takes its address. Destruction runs the
// other way, and the view goes before the service it points to.
struct Sheet {
    explicit Sheet(FeedbackCategory category)
        : service("https://example.org/functions/v1/submit-feedback", "key", transport), view(category, &service, [] {}) {
        view.show();
    }
    // This body runs before any member is destroyed, so a held request can still finish. If none
    // is waiting, the extra permit is simply left unused.
    ~Sheet() {
        // A request still held by the gate ends before the service goes.
        transport->release();
    }

    template <typename T = QWidget>
    T* find(const char* name) {
        // Gives null when there is no child of that name and type. The test of a new sheet uses
        // this to see that the steps editor is absent.
        return view.findChild<T*>(QString::fromUtf8(name));
    }
    FeedbackEditor* editor(const char* name) { return find<FeedbackEditor>(name); }
    // Replaces the whole text, so repeated calls do not add up.
    void type(const char* name, const QString& text) { editor(name)->editor()->setPlainText(text); }
    QPushButton* submit() { return find<QPushButton>("submit"); }
    // isVisibleTo asks whether the block would show if the view did, so the answer depends on the
    // form's own hiding and not on the state of the window.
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
        // Just the bug sheet has an editor for steps. A mismatch ends the test here, before the
        // null pointer would be used for the counter.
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

    // 6000 letters and a space: the counter shows 6001 and turns red, but the button stays enabled
    // because the message is trimmed before it is judged.
    sheet.type("message", QString(6000, QLatin1Char('a')) + QLatin1Char(' '));
    EXPECT_EQ(sheet.editor("message")->counterText(), "6001/6000");
    EXPECT_TRUE(sheet.editor("message")->counterIsRed());
    EXPECT_TRUE(sheet.submit()->isEnabled()) << "the excess is white space at the end";

    // Nothing stands before the @, so the hint appears and the button is disabled, although the
    // message alone would pass. The next address has spaces around it, which are ignored.
    sheet.find<QLineEdit>("contactEmail")->setText(QStringLiteral("@example.org"));
    EXPECT_TRUE(sheet.find("contactHint")->isVisibleTo(&sheet.view));
    EXPECT_FALSE(sheet.submit()->isEnabled());
    sheet.find<QLineEdit>("contactEmail")->setText(QStringLiteral(" me@example.org "));
    EXPECT_FALSE(sheet.find("contactHint")->isVisibleTo(&sheet.view));
    EXPECT_TRUE(sheet.submit()->isEnabled());
}

// Whether the label as painted shows the red of an over-limit or invalid field: a saturated red
// stroke of its text, not the grey of an ordinary caption.
bool paintsRed(QWidget& label) {
    // Handles pending events first, so that a style change made just before is in the grabbed
    // picture.
    QCoreApplication::processEvents();
    const QImage image = label.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Red must be strong and also lead green and blue by more than 80. A pixel of (200,
            // 40, 40) passes with a lead of 160; a grey of (160, 160, 160) is bright enough but
            // has a lead of 0. One such pixel is enough.
            if (colour.red() > 150 && colour.red() - colour.green() > 80 && colour.red() - colour.blue() > 80) {
                return true;
            }
        }
    }
    return false;
}

TEST(FeedbackFormViewTest, OverLimitCountersAndTheContactHintArePaintedRed) {
    Sheet sheet(FeedbackCategory::bug);
    // The counter's object name is the field's name with a suffix, as in "message.counter".
    const auto counter = [&](const char* field) {
        return sheet.find(field)->findChild<QLabel*>(QString::fromUtf8(field) + ".counter");
    };
    struct Case {
        const char* field;
        int limit;
    };
    for (const Case& c : {Case{"message", 6000}, Case{"expectedBehavior", 3000}, Case{"reproductionSteps", 4000}}) {
        // Tests both sides of the boundary: exactly the limit is not red, one more is, and
        // clearing the text takes the red away again.
        sheet.type(c.field, QString(c.limit, QLatin1Char('a')));
        EXPECT_FALSE(paintsRed(*counter(c.field))) << c.field << " at its limit";
        sheet.type(c.field, QString(c.limit + 1, QLatin1Char('a')));
        EXPECT_TRUE(paintsRed(*counter(c.field))) << c.field << " past its limit";
        sheet.type(c.field, QString());
        EXPECT_FALSE(paintsRed(*counter(c.field))) << c.field << " back under its limit";
    }
    // Complete except for a dot after the @, which is enough to bring up the hint.
    sheet.find<QLineEdit>("contactEmail")->setText(QStringLiteral("me@example"));
    auto* hint = sheet.find("contactHint");
    ASSERT_TRUE(hint->isVisibleTo(&sheet.view));
    EXPECT_TRUE(paintsRed(*hint));
}

TEST(FeedbackFormViewTest, ALongWordWrapsInsteadOfScrollingSideways) {
    Sheet sheet(FeedbackCategory::bug);
    // A pasted token has no place to break: a digest, twice over, like a log line's request id.
    const QString token = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
                                         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
                                         "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    for (const char* field : {"message", "expectedBehavior", "reproductionSteps"}) {
        // Types the 12 characters of the opening words and the 192 of the token key by key, so the
        // layout is updated as it would be for a user.
        QTest::keyClicks(sheet.editor(field)->editor(), QStringLiteral("It fails on ") + token);
        QCoreApplication::processEvents();
        QTextEdit* editor = sheet.editor(field)->editor();
        // A maximum of 0 means the scroll bar has nowhere to go sideways.
        EXPECT_EQ(editor->horizontalScrollBar()->maximum(), 0) << field;
        EXPECT_LE(editor->document()->size().width(), editor->viewport()->width()) << field << ": nothing hidden at the right";
        // Breaking at the last space alone would give two lines, the words and then the token. A
        // third line shows that the token itself was split.
        EXPECT_GE(editor->document()->firstBlock().layout()->lineCount(), 3) << field << ": the token breaks where it must";
    }
}

TEST(FeedbackFormViewTest, SendingBlocksDismissalAndASuccessShowsTheLowerCaseReference) {
    Sheet sheet(FeedbackCategory::bug);
    sheet.transport->responses = {{201, R"({"id":"67C8770B-44F1-410A-AB9A-F9B5446F13EE"})"}};
    sheet.type("message", QStringLiteral("Search shows nothing"));
    // The gate is still closed, so the sheet stays in the submitting state for all the checks up
    // to release.
    sheet.submit()->click();

    EXPECT_EQ(sheet.view.model().state(), FeedbackFormModel::State::submitting);
    EXPECT_FALSE(sheet.submit()->isEnabled());
    EXPECT_FALSE(sheet.find<QPushButton>("cancel")->isEnabled());
    EXPECT_TRUE(sheet.find("spinner")->isVisibleTo(&sheet.view));
    // QDialog calls reject for the Escape key too, so disabling the cancel button would not be
    // enough to keep the sheet open.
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
    // Closing with the done button counts as accepted, so a caller can tell it from a cancelled
    // sheet.
    EXPECT_EQ(sheet.view.result(), QDialog::Accepted);
}

TEST(FeedbackFormViewTest, AFailureOffersTheCopiedReportUntilTheNextSubmission) {
    Sheet sheet(FeedbackCategory::feedback);
    // The error code in the first body decides the text of the notice: the status is 500, yet the
    // message is the one for too many submissions. The second response is for the report sent at
    // the end, which stays held until the sheet's destructor opens the gate.
    sheet.transport->responses = {{500, R"({"error":"rate_limit_exceeded"})"}, {500, ""}};
    sheet.type("message", QStringLiteral("Works well"));
    sheet.find<QComboBox>("source")->setCurrentText(QStringLiteral("Codex"));
    sheet.submit()->click();
    sheet.transport->release();
    ASSERT_TRUE(processEventsUntil([&] { return sheet.view.model().state() == FeedbackFormModel::State::failure; }));
    EXPECT_TRUE(sheet.noticeShown());
    EXPECT_EQ(sheet.notice(), "Too many submissions were sent recently. Please try again later.");
    EXPECT_TRUE(paintsRed(*sheet.find("noticeText")));
    EXPECT_TRUE(sheet.find<QPushButton>("cancel")->isEnabled());

    // Copying leaves the model in the failure state, so the notice and its button stay available.
    sheet.find<QPushButton>("copyFeedback")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "Share Feedback\n\nWhat works well, or what would you change?\nWorks well\n\n"
              "What feels confusing or incomplete? (optional)\n\n\nSteps to reproduce:\n\n\nAffected source: Codex");
    EXPECT_EQ(sheet.view.model().state(), FeedbackFormModel::State::failure);

    // There is no release after this click. The notice must go as soon as sending starts, not when
    // the answer comes.
    sheet.submit()->click();
    EXPECT_FALSE(sheet.noticeShown()) << "the failure block goes when the next report starts";
}

TEST(FeedbackFormViewTest, WithoutAServiceTheSheetSaysSoAtTheTopAndAsksOnlyForTheCopiedReport) {
    struct Case {
        std::string supportEmail;
        const char* notice;
    };
    // The support address is optional: with an empty one the notice speaks of copying and leaves
    // out the part about email.
    const Case cases[] = {
        {"", "This build cannot send reports. You can write one here and copy it."},
        {"help@example.org",
         "This build cannot send reports. You can write one here, copy it and email it to help@example.org."},
    };
    for (const Case& c : cases) {
        // Built directly because Sheet always supplies a service.
        FeedbackFormView view(FeedbackCategory::feature, nullptr, [] {}, c.supportEmail);
        view.show();
        // A widget that was not created and one that is hidden both count as not shown, so the
        // test does not depend on how the view leaves out a control.
        const auto shown = [&](const char* name) {
            QWidget* widget = view.findChild<QWidget*>(QString::fromUtf8(name));
            return widget != nullptr && widget->isVisibleTo(&view);
        };
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("sendNotice"))->text(), QString::fromUtf8(c.notice));
        for (const char* sendingOnly : {"contactEmail", "includeSystemInformation", "submit", "noticeBlock"}) {
            EXPECT_FALSE(shown(sendingOnly)) << sendingOnly;
        }
        // findChildren returns hidden labels as well, so the word must be missing from those too,
        // in upper or lower case.
        for (const QLabel* label : view.findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains(QStringLiteral("submit"), Qt::CaseInsensitive)) << label->text().toStdString();
        }
        // Stops the test if the button is missing, since it is clicked below without another
        // check.
        ASSERT_TRUE(shown("copyFeedback"));
        view.findChild<FeedbackEditor*>(QStringLiteral("message"))->editor()->setPlainText(QStringLiteral("Export to Markdown"));
        view.findChild<FeedbackEditor*>(QStringLiteral("expectedBehavior"))->editor()->setPlainText(QStringLiteral("A menu command"));
        view.findChild<QComboBox*>(QStringLiteral("source"))->setCurrentText(QStringLiteral("OpenCode"));
        view.findChild<QPushButton*>(QStringLiteral("copyFeedback"))->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  "Request a Feature\n\nWhat are you trying to accomplish?\nExport to Markdown\n\n"
                  "What would you like Vellowstrand to do?\nA menu command\n\nSteps to reproduce:\n\n\n"
                  "Affected source: OpenCode");
        // No report is being sent, so the same call that the submitting sheet ignores closes this
        // one.
        view.reject();
        EXPECT_FALSE(view.isVisible());
    }
}

}  // namespace
}  // namespace vellowstrand
