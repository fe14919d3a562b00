// The settings window's three pages and the feedback sheet in each of its states.

#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/AppCommands.hpp"
#include "app/AppModel.hpp"
#include "app/HotKeyProblem.hpp"
#include "support/FeedbackEditor.hpp"
#include "support/FeedbackFormView.hpp"
#include "support/FeedbackService.hpp"
#include "support/QtWait.hpp"
#include "support/SettingsFakes.hpp"
#include "support/SettingsView.hpp"
#include "tools/screenshots/Scene.hpp"
#include "tools/screenshots/SceneWidgets.hpp"
#include "ui/Preferences.hpp"

namespace vellowstrand::screenshots {

namespace {

const SettingsViewModel::Addresses addresses{"support@vellowstrand.example",
                                             std::string("https://vellowstrand.example/privacy")};

// The settings view with what it reads: the fixture archive's sources and fixed pickers.
class SettingsScene : public QWidget {
public:
    SettingsScene(SceneContext& context, SettingsPage page, const SettingsViewModel::Addresses& shown = addresses)
        : preferences_(testing::temporaryPreferencesFile("scene-settings.ini")) {
        model_.overviews = context.appModel().sourceOverviews();
        model_.installed = {{"terminal", "Terminal"}, {"ghostty", "Ghostty"}};
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new SettingsView(model_, preferences_, nullptr, shown);
        view_->viewModel().setSelection(page);
        layout->addWidget(view_);
        setMinimumSize(view_->minimumSize());
    }

    // As the application shows the window: with its menus, and the minimum the layout gives.
    void addMenuBar() {
        static InertTarget target;
        auto* commands = new AppCommands(target, true, this);
        layout()->setMenuBar(commands->createMenuBar(this));
        setMinimumSize(0, 0);
    }

    testing::FakeSettingsModel& model() { return model_; }
    SettingsView& view() { return *view_; }

private:
    testing::FakeSettingsModel model_;
    Preferences preferences_;
    SettingsView* view_;
};

template <SettingsPage page>
std::unique_ptr<QWidget> settingsPage(SceneContext& context) {
    return std::make_unique<SettingsScene>(context, page);
}

// The support page of a build that names no support address and no web site.
std::unique_ptr<QWidget> unconfiguredSupportPage(SceneContext& context) {
    return std::make_unique<SettingsScene>(context, SettingsPage::support, SettingsViewModel::Addresses{});
}

// The window with the application's menus, in a Wayland session where the shortcut cannot work.
std::unique_ptr<QWidget> settingsWindow(SceneContext& context) {
    auto scene = std::make_unique<SettingsScene>(context, SettingsPage::general);
    scene->addMenuBar();
    scene->model().problem = hotKeyProblemText(HotKeyProblem::waylandSession, "Super+Shift+K");
    scene->model().notify();
    return scene;
}

// Answers after `delay` with a fixed response, as the hosted endpoint would.
class CannedTransport : public HttpTransport {
public:
    CannedTransport(HttpResponse response, std::chrono::milliseconds delay) : response_(std::move(response)), delay_(delay) {}
    HttpResponse post(const HttpRequest&) override {
        std::this_thread::sleep_for(delay_);
        return response_;
    }

private:
    HttpResponse response_;
    std::chrono::milliseconds delay_;
};

// Keeps the sheet's service alive for as long as the sheet: a child goes after the sheet's own
// members, so after any request still on its way.
class ServiceHolder : public QObject {
public:
    explicit ServiceHolder(HttpResponse response, std::chrono::milliseconds delay)
        : service("https://vellowstrand.example/functions/v1/submit-feedback", "key",
                  std::make_shared<CannedTransport>(std::move(response), delay)) {}
    FeedbackService service;
};

std::unique_ptr<FeedbackFormView> sheet(FeedbackCategory category, HttpResponse response = {},
                                        std::chrono::milliseconds delay = {}) {
    auto* holder = new ServiceHolder(std::move(response), delay);
    auto view = std::make_unique<FeedbackFormView>(category, &holder->service, [] {});
    holder->setParent(view.get());
    return view;
}

void type(FeedbackFormView& view, const char* field, const QString& text) {
    view.findChild<FeedbackEditor*>(QString::fromUtf8(field))->editor()->setPlainText(text);
}

// Sends the typed report and waits until the sheet leaves `submitting`, unless `wait` is false.
void send(FeedbackFormView& view, bool wait) {
    view.model().submit();
    if (wait) {
        testing::processEventsUntil(
            [&] { return view.model().state() != FeedbackFormModel::State::submitting; });
    }
}

std::unique_ptr<QWidget> feedbackForm(SceneContext&) { return sheet(FeedbackCategory::feedback); }

std::unique_ptr<QWidget> bugForm(SceneContext&) {
    auto view = sheet(FeedbackCategory::bug);
    type(*view, "message", QStringLiteral("Searching for a word in a Codex session finds nothing."));
    type(*view, "reproductionSteps", QStringLiteral("1. Open Vellowstrand\n2. Type \"migration\""));
    return view;
}

// Past the limits: the counters and the contact hint in red, the submit button disabled.
std::unique_ptr<QWidget> overLimitForm(SceneContext&) {
    auto view = sheet(FeedbackCategory::bug);
    const QString sentence = QStringLiteral("Searching for a word in a Codex session finds nothing. ");
    type(*view, "message", sentence.repeated(6001 / sentence.size() + 1).left(6001));
    type(*view, "expectedBehavior", sentence.repeated(3001 / sentence.size() + 1).left(3001));
    view->findChild<QLineEdit*>(QStringLiteral("contactEmail"))->setText(QStringLiteral("someone@example"));
    return view;
}

std::unique_ptr<QWidget> sendingForm(SceneContext&) {
    auto view = sheet(FeedbackCategory::feedback, {201, R"({"id":"67c8770b-44f1-410a-ab9a-f9b5446f13ee"})"},
                      std::chrono::milliseconds(400));
    type(*view, "message", QStringLiteral("The transcript view reads well."));
    send(*view, false);
    return view;
}

std::unique_ptr<QWidget> failedForm(SceneContext&) {
    auto view = sheet(FeedbackCategory::feedback, {429, ""});
    type(*view, "message", QStringLiteral("The transcript view reads well."));
    send(*view, true);
    return view;
}

std::unique_ptr<QWidget> succeededForm(SceneContext&) {
    auto view = sheet(FeedbackCategory::feature, {201, R"({"id":"67C8770B-44F1-410A-AB9A-F9B5446F13EE"})"});
    type(*view, "message", QStringLiteral("Export a session as Markdown."));
    type(*view, "expectedBehavior", QStringLiteral("A menu command on the transcript."));
    send(*view, true);
    return view;
}

// A build without a feedback service: the report can only be copied, and mailed when the build
// names a support address.
template <bool withSupportAddress>
std::unique_ptr<QWidget> unavailableForm(SceneContext&) {
    auto view = std::make_unique<FeedbackFormView>(FeedbackCategory::bug, nullptr, [] {},
                                                   withSupportAddress ? addresses.supportEmail : std::string());
    type(*view, "message", QStringLiteral("Searching for a word in a Codex session finds nothing."));
    type(*view, "reproductionSteps", QStringLiteral("1. Open Vellowstrand\n2. Type \"migration\""));
    return view;
}

const QSize settingsSize(760, 540);
const QSize sheetSize(570, 640);

const SceneRegistration windowScene{{QStringLiteral("settings-window"), settingsSize, settingsWindow}};
const SceneRegistration generalScene{{QStringLiteral("settings-general"), settingsSize, settingsPage<SettingsPage::general>}};
const SceneRegistration sourcesScene{{QStringLiteral("settings-sources"), settingsSize, settingsPage<SettingsPage::sources>}};
const SceneRegistration supportScene{{QStringLiteral("settings-support"), settingsSize, settingsPage<SettingsPage::support>}};
const SceneRegistration feedbackScene{{QStringLiteral("feedback-form-feedback"), sheetSize, feedbackForm}};
const SceneRegistration bugScene{{QStringLiteral("feedback-form-bug"), sheetSize, bugForm}};
const SceneRegistration overLimitScene{{QStringLiteral("feedback-form-over-limit"), sheetSize, overLimitForm}};
const SceneRegistration sendingScene{{QStringLiteral("feedback-form-sending"), sheetSize, sendingForm}};
const SceneRegistration failureScene{{QStringLiteral("feedback-form-failure"), sheetSize, failedForm}};
const SceneRegistration successScene{{QStringLiteral("feedback-form-success"), sheetSize, succeededForm}};
const SceneRegistration unavailableScene{{QStringLiteral("feedback-form-unavailable"), sheetSize, unavailableForm<false>}};
const SceneRegistration unavailableMailScene{
    {QStringLiteral("feedback-form-unavailable-mail"), sheetSize, unavailableForm<true>}};
const SceneRegistration unconfiguredSupportScene{
    {QStringLiteral("settings-support-unconfigured"), settingsSize, unconfiguredSupportPage}};

}  // namespace

}  // namespace vellowstrand::screenshots
