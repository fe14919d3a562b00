// The transcript: the detail pane in each of its states, and the session window, over one fixture
// session that shows user and agent messages, code with "Truncated", a table, a task list, the image
// placeholder, a highlighted hit and an expanded tool footer with a failed invocation; and single
// answers, among them ordinary long ones shown whole.

#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/SessionWindowController.hpp"
#include "app/TerminalResumer.hpp"
#include "corpus/OrdinaryAnswers.hpp"
#include "support/QtWait.hpp"
#include "tools/screenshots/Scene.hpp"
#include "ui/Scheduler.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionDetailView.hpp"
#include "views/SessionProvider.hpp"
#include "views/SessionViewer.hpp"
#include "views/TranscriptView.hpp"

namespace vellowstrand::screenshots {

namespace {

const char* const agentMarkdown =
    "## Plan\n\n"
    "The parser reads **one record per line** and keeps `cursor` offsets; see "
    "[the notes](https://example.org/notes) or www.example.org.\n\n"
    "```rust\nfn main() {\n    println!(\"<b>not bold</b>\");\n}\n```\n\n"
    "| Step | State | Time |\n|:-----|:-----:|-----:|\n| parse | done | 12 ms |\n| index | ~~queued~~ running | 48 ms |\n\n"
    "- [x] read the file\n- [ ] write the tests\n  1. tables\n  2. lists\n\n"
    "> A quoted remark with <img src=/etc/passwd> kept as text.\n\n"
    "![diagram](file:///etc/hostname)\n\n"
    "Inline image ![x](https://example.org/x.png) inside a sentence.";

const std::string fixtureID = "fixture";
const std::string goneFixtureID = "fixture-gone";
// The fixture under a Japanese title longer than the header's two lines.
const std::string japaneseFixtureID = "fixture-ja";
const std::string japaneseTitle =
    "\u30ed\u30b0\u30a4\u30f3\u753b\u9762\u304c\u9045\u3044\u56de\u7dda\u3067\u30bf\u30a4\u30e0\u30a2\u30a6"
    "\u30c8\u3057\u307e\u3059\u3002\u30ea\u30af\u30a8\u30b9\u30c8\u306e\u30bf\u30a4\u30e0\u30a2\u30a6\u30c8"
    "\u304c\u3069\u3053\u3067\u8a2d\u5b9a\u3055\u308c\u3066\u3044\u308b\u304b\u63a2\u3057\u3066\u304f\u3060"
    "\u3055\u3044\u3002\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb\u3068\u74b0\u5883\u5909\u6570\u306e\u4e21\u65b9"
    "\u3092\u78ba\u8a8d\u3057\u3066\u3001\u9045\u3044\u56de\u7dda\u3067\u3082\u5207\u308c\u306a\u3044\u5024"
    "\u3092\u63d0\u6848\u3057\u3066\u304f\u3060\u3055\u3044\u3002";
// The block a search hit points at: the user's second message.
const std::string hitBlockID = "ut2";

PreviewBlock tool(ContentBlockType type, std::string id, std::string callID, std::string name) {
    return {.id = std::move(id), .type = type, .toolName = std::move(name), .toolCallID = std::move(callID)};
}

SessionPreview fixtureSession(bool goneAtSource) {
    SessionPreview session;
    session.id = goneAtSource ? goneFixtureID : fixtureID;
    session.source = SourceKind::codex;
    session.sourceSessionID = "0199a1b2-c3d4";
    session.title = "Stream the importer's records instead of <b>loading</b> the whole file";
    session.projectName = "vellum";
    session.cwd = "/home/someone/projects/vellum/crates/importer/src/streaming/records";
    session.createdAt = 1772892309;
    session.updatedAt = 1772895909;
    session.isDeletedAtSource = goneAtSource;
    session.messages = {
        {"u1", MessageRole::user, {}, 1772892309,
         {{.id = "ut1", .content = "Why does the importer read the **whole** file? <img src=/etc/passwd>"}}},
        {"a1", MessageRole::assistant, {}, 1772892369,
         {{.id = "at1", .content = "Let me look at the reader first."},
          tool(ContentBlockType::toolCall, "k1", "c1", "Read"), tool(ContentBlockType::toolResult, "r1", "c1", "Read"),
          tool(ContentBlockType::toolCall, "k2", "c2", "shell"), tool(ContentBlockType::error, "e2", "c2", "shell"),
          tool(ContentBlockType::toolCall, "k3", "c3", "apply_patch")}},
        {"a2", MessageRole::assistant, {}, 1772892429,
         {{.id = "at2", .content = agentMarkdown},
          {.id = "code1",
           .type = ContentBlockType::code,
           .content = "cargo test -p importer\n   Compiling importer v0.3.0\ntest result: ok. 41 passed",
           .toolName = "Terminal output",
           .truncated = true}}},
        {"u2", MessageRole::user, {}, 1772892489, {{.id = hitBlockID, .content = "Good. Keep the offsets per file."}}},
        {"m3", MessageRole::tool, {}, {}, {tool(ContentBlockType::toolCall, "k4", "c4", "grep")}},
    };
    return session;
}

// Sessions of one question and one answer, each answer a shape that once held the transcript.
const std::map<std::string, std::string>& singleAnswers() {
    static const std::map<std::string, std::string> answers = [] {
        std::map<std::string, std::string> texts;
        texts["list-after-code"] = "Steps:\n\n1. ```bash\n   npm i\n   ```\n\nDone.\n";
        std::string steps = "Here is the whole release, step by step:\n\n";
        const char* commands[] = {"git pull --rebase", "npm ci", "npm run lint", "npm test -- --coverage", "npm run build",
                                  "npm version minor", "git push --follow-tags", "npm publish --access public"};
        for (int step = 0; step < 8; ++step) {
            steps += std::to_string(step + 1) + ". Run the " + (step % 2 ? "next" : "following") + " command from the "
                     "repository's root and wait until it ends without errors:\n\n```bash\n" + commands[step] + "\n```\n\n";
        }
        texts["numbered-steps"] = steps + "That is all.\n";
        std::string giant = "The pasted bundle follows:\n\n";
        for (int index = 0; giant.size() < 600 * 1024; ++index) giant += static_cast<char>('A' + index * 7 % 26);
        texts["giant-block"] = giant;
        // Ordinary long answers, shown whole: the end of the table, and of the code.
        for (const auto& answer : bench::ordinaryAnswers()) {
            if (answer.markdown.find("| decode case") != std::string::npos) texts["ordinary-table"] = answer.markdown;
            if (answer.markdown.find("```python") != std::string::npos) texts["ordinary-code"] = answer.markdown;
        }
        return texts;
    }();
    return answers;
}

SessionPreview singleAnswerSession(const std::string& id, const std::string& answer) {
    SessionPreview session;
    session.id = id;
    session.source = SourceKind::claudeCode;
    session.title = "How do I release it?";
    session.projectName = "vellum";
    session.createdAt = 1772892309;
    session.updatedAt = 1772892369;
    session.messages = {
        {"u1", MessageRole::user, {}, 1772892309, {{.id = "ut1", .content = "How do I release it?"}}},
        {"a1", MessageRole::assistant, {}, 1772892369, {{.id = "at1", .content = answer}}},
    };
    return session;
}

std::vector<PreviewBlock> toolContent(const std::vector<std::string>& ids) {
    std::vector<PreviewBlock> blocks;
    for (const auto& id : ids) {
        if (id == "k2") {
            blocks.push_back({.id = id, .type = ContentBlockType::toolCall, .content = "{\"command\": \"cargo build --offline\"}"});
        }
        if (id == "e2") {
            blocks.push_back({.id = id,
                              .type = ContentBlockType::error,
                              .content = "error[E0425]: cannot find value `cursor` in this scope\n --> src/reader.rs:42:9",
                              .truncated = true});
        }
    }
    return blocks;
}

// Answers at once from the fixture, or holds previews back to show a load that never ends.
class FixtureSessions : public SessionProvider {
public:
    void loadPreview(std::string sessionID, Abandoned, Completion<std::optional<SessionPreview>> done) override {
        if (hold) {
            held.push_back(std::move(done));
            return;
        }
        const auto answer = singleAnswers().find(sessionID);
        if (answer != singleAnswers().end()) {
            done(Outcome<std::optional<SessionPreview>>::success(singleAnswerSession(sessionID, answer->second)));
            return;
        }
        SessionPreview session = fixtureSession(sessionID == goneFixtureID);
        if (sessionID == japaneseFixtureID) {
            session.id = japaneseFixtureID;
            session.title = japaneseTitle;
        }
        done(Outcome<std::optional<SessionPreview>>::success(std::move(session)));
    }
    void loadToolBlocks(std::string, std::vector<std::string> ids, Completion<std::vector<PreviewBlock>> done) override {
        done(Outcome<std::vector<PreviewBlock>>::success(toolContent(ids)));
    }

    bool hold = false;
    std::vector<Completion<std::optional<SessionPreview>>> held;
};

void waitFor(const std::function<bool()>& done) { testing::processEventsUntil(done, std::chrono::seconds(10)); }

// The detail pane as the main window shows it beside the result list: 920 wide in the 1280 by 800
// window, at least 560 wide in the 1000 by 640 one.
class DetailPane : public QWidget {
public:
    DetailPane() {
        view_ = std::make_unique<SessionDetailView>(model_, resumer_, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_.get());
        setMinimumSize(560, 640);
    }

    // Loads a session and waits until it shows (or, while previews are held, until it loads).
    void open(const std::string& sessionID, std::optional<std::string> highlight) {
        model_.load(sessionID, std::move(highlight), std::chrono::nanoseconds::zero());
        if (!sessions_.hold) {
            waitFor([this, sessionID] { return model_.content() && model_.content()->session().id == sessionID; });
        }
    }

    void holdPreviews() { sessions_.hold = true; }

    // Opens the agent's tool footer and the failed invocation in it, and waits for its blocks.
    void expandFailedInvocation() {
        const auto& items = model_.content()->transcriptItems();
        for (const TranscriptItem& item : items) {
            const auto* message = std::get_if<TranscriptMessageItem>(&item);
            if (!message || !message->toolActivity) {
                continue;
            }
            TranscriptViewState& state = view_->transcript().state();
            state.clickChip(message->message.id, *message->toolActivity, ToolActivityFilter::all());
            for (const ToolInvocation& invocation : message->toolActivity->invocations) {
                if (invocation.failed()) {
                    state.toggleDisclosure(message->message.id, invocation);
                    waitFor([&] { return state.disclosure(message->message.id, invocation.id).loadedBlocks.has_value(); });
                }
            }
            return;
        }
    }

protected:
    // The pane scrolled while it had another size; the picture shows it as a pane of its final size
    // would show a freshly opened session.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        QTimer::singleShot(0, view_.get(), [this] {
            if (!model_.content()) {
                return;
            }
            if (const auto& highlight = model_.highlightedBlockID()) {
                view_->transcript().scrollToBlock(*highlight, false);
            } else {
                view_->transcript().scrollToBottom();
            }
        });
    }

private:
    FixtureSessions sessions_;
    TimerScheduler scheduler_;
    TerminalResumer resumer_;
    SessionDetailModel model_{sessions_, scheduler_};
    // Goes before the model it observes.
    std::unique_ptr<SessionDetailView> view_;
};

std::unique_ptr<QWidget> transcriptWithHit(SceneContext&) {
    auto pane = std::make_unique<DetailPane>();
    pane->open(fixtureID, hitBlockID);
    pane->expandFailedInvocation();
    return pane;
}

std::function<std::unique_ptr<QWidget>(SceneContext&)> singleAnswer(std::string sessionID) {
    return [sessionID](SceneContext&) -> std::unique_ptr<QWidget> {
        auto pane = std::make_unique<DetailPane>();
        pane->open(sessionID, std::nullopt);
        return pane;
    };
}

std::unique_ptr<QWidget> goneAtSource(SceneContext&) {
    auto pane = std::make_unique<DetailPane>();
    pane->open(goneFixtureID, std::nullopt);
    return pane;
}

std::unique_ptr<QWidget> loading(SceneContext&) {
    auto pane = std::make_unique<DetailPane>();
    pane->holdPreviews();
    pane->open(fixtureID, std::nullopt);
    return pane;
}

std::unique_ptr<QWidget> loadingOverTranscript(SceneContext&) {
    auto pane = std::make_unique<DetailPane>();
    pane->open(fixtureID, std::nullopt);
    pane->holdPreviews();
    pane->open("another-session", std::nullopt);
    return pane;
}

std::unique_ptr<QWidget> japaneseTitleScene(SceneContext&) {
    auto pane = std::make_unique<DetailPane>();
    pane->open(japaneseFixtureID, std::nullopt);
    return pane;
}

std::unique_ptr<QWidget> selectASession(SceneContext&) { return std::make_unique<DetailPane>(); }

// The session window's content as its controller builds it, held in a plain widget for the picture.
class SessionWindowPicture : public QWidget {
public:
    SessionWindowPicture() : controller_(fixtureID, sessions_, resumer_, scheduler_) {
        QWidget& window = controller_.window();
        window.setParent(this, Qt::Widget);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&window);
        setMinimumSize(SessionWindowController::minimumWidth, SessionWindowController::minimumHeight);
        // The viewer loads when it comes on screen; loading now keeps the picture from catching
        // it half way. The load it starts when shown then finds the transcript in place.
        SessionDetailModel& model = controller_.viewer().model();
        model.load(fixtureID, std::nullopt, std::chrono::nanoseconds::zero());
        waitFor([&model] { return model.content() != nullptr; });
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        QTimer::singleShot(0, this, [this] { controller_.viewer().detailView().transcript().scrollToBottom(); });
    }

private:
    FixtureSessions sessions_;
    TimerScheduler scheduler_;
    TerminalResumer resumer_;
    // Deletes the window before this widget would.
    SessionWindowController controller_;
};

std::unique_ptr<QWidget> sessionWindow(SceneContext&) { return std::make_unique<SessionWindowPicture>(); }

// The pane is tall in its first picture, so that the whole fixture transcript shows at once.
const SceneRegistration transcriptScene{{QStringLiteral("transcript-hit"), QSize(920, 1440), transcriptWithHit}};
const SceneRegistration japaneseTitleRegistration{
    {QStringLiteral("transcript-japanese-title"), QSize(920, 800), japaneseTitleScene}};
const SceneRegistration listAfterCodeScene{{QStringLiteral("transcript-list-after-code"), QSize(920, 800), singleAnswer("list-after-code")}};
const SceneRegistration numberedStepsScene{{QStringLiteral("transcript-numbered-steps"), QSize(920, 1440), singleAnswer("numbered-steps")}};
const SceneRegistration ordinaryTableScene{{QStringLiteral("transcript-ordinary-table"), QSize(920, 1100), singleAnswer("ordinary-table")}};
const SceneRegistration ordinaryCodeScene{{QStringLiteral("transcript-ordinary-code"), QSize(920, 800), singleAnswer("ordinary-code")}};
const SceneRegistration giantBlockScene{{QStringLiteral("transcript-truncated-giant-block"), QSize(920, 800), singleAnswer("giant-block")}};
const SceneRegistration goneScene{{QStringLiteral("transcript-gone-at-source"), QSize(920, 800), goneAtSource}};
const SceneRegistration loadingScene{{QStringLiteral("transcript-loading"), QSize(920, 800), loading}};
const SceneRegistration loadingOverScene{
    {QStringLiteral("transcript-loading-over-transcript"), QSize(920, 800), loadingOverTranscript}};
const SceneRegistration placeholderScene{{QStringLiteral("transcript-select-a-session"), QSize(920, 800), selectASession}};
const SceneRegistration sessionWindowScene{
    {QStringLiteral("session-window"),
     QSize(SessionWindowController::initialWidth, SessionWindowController::initialHeight), sessionWindow}};

}  // namespace

}  // namespace vellowstrand::screenshots
