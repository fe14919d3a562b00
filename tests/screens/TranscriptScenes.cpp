// Renders the transcript's scenes to PNG files, light and dark, for a person to look at:
//   transcript_scenes OUTPUT_FOLDER
// A fixture session shows user and agent messages, code with "Truncated", a table, a task list,
// the image placeholder, a highlighted hit and an expanded tool footer with a failed invocation;
// further scenes show the gone-at-source banner, the loading states and the session window.
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ResumeStandIn.hpp"
#include "app/SessionWindowController.hpp"
#include "platform/Log.hpp"
#include "ui/Scheduler.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionDetailView.hpp"
#include "views/SessionViewer.hpp"
#include "views/TranscriptTokens.hpp"
#include "views/TranscriptView.hpp"

using namespace vellowstrand;

namespace {

// Mixes markup that should take effect with markup that should not: the bold tag inside the Rust
// string and the img tag in the quote belong on screen as plain characters. The two images differ
// in place, one alone in its paragraph and one within a sentence.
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

// Makes a tool block without content, as a preview carries it; the text comes later through
// loadToolBlocks. Blocks with the same callID belong to one invocation, so k2 and e2 are the call
// and the error of c2.
PreviewBlock tool(ContentBlockType type, std::string id, std::string callID, std::string name) {
    return {.id = std::move(id), .type = type, .toolName = std::move(name), .toolCallID = std::move(callID)};
}

SessionPreview fixtureSession(bool goneAtSource) {
    SessionPreview session;
    session.id = goneAtSource ? "fixture-gone" : "fixture";
    session.source = SourceKind::codex;
    session.sourceSessionID = "0199a1b2-c3d4";
    session.title = "Stream the importer's records instead of <b>loading</b> the whole file";
    session.projectName = "vellum";
    session.cwd = "/home/someone/projects/vellum/crates/importer/src/streaming/records";
    // Times are Unix seconds. The session spans one hour (1772895909 - 1772892309 = 3600), its
    // first four messages are a minute apart, and m3 has no time.
    session.createdAt = 1772892309;
    session.updatedAt = 1772895909;
    session.isDeletedAtSource = goneAtSource;
    // The calls cover different outcomes: c1 has a result, c2 an error, c3 and c4 neither. The ids
    // are used again further down: toolContent answers for k2 and e2, and the transcript scene
    // highlights ut2 and opens the footer of a2, so rename them together.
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
          {.id = "code1", .type = ContentBlockType::code, .content = "cargo test -p importer\n   Compiling importer v0.3.0\ntest result: ok. 41 passed",
           .toolName = "Terminal output", .truncated = true}}},
        {"u2", MessageRole::user, {}, 1772892489, {{.id = "ut2", .content = "Good. Keep the offsets per file."}}},
        {"m3", MessageRole::tool, {}, {}, {tool(ContentBlockType::toolCall, "k4", "c4", "grep")}},
    };
    return session;
}

// Ids other than k2 and e2 are left out of the answer without an error, so a request for k1 alone
// gets an empty list.
std::vector<PreviewBlock> toolContent(const std::vector<std::string>& ids) {
    std::vector<PreviewBlock> blocks;
    for (const auto& id : ids) {
        if (id == "k2") blocks.push_back({.id = id, .type = ContentBlockType::toolCall, .content = "{\"command\": \"cargo build --offline\"}"});
        if (id == "e2") blocks.push_back({.id = id, .type = ContentBlockType::error,
                                          .content = "error[E0425]: cannot find value `cursor` in this scope\n --> src/reader.rs:42:9", .truncated = true});
    }
    return blocks;
}

// Answers at once: previews from the fixture, tool blocks from the table above.
class FixtureSessions : public SessionProvider {
public:
    void loadPreview(std::string sessionID, Completion<std::optional<SessionPreview>> done) override {
        // A held request is neither answered nor failed, which keeps the model waiting for as long
        // as the picture needs it.
        if (hold) {
            held.push_back(std::move(done));
            return;
        }
        // An id other than fixture-gone gets the ordinary fixture, whose own id is "fixture"
        // whatever was asked for.
        done(Outcome<std::optional<SessionPreview>>::success(fixtureSession(sessionID == "fixture-gone")));
    }
    void loadToolBlocks(std::string, std::vector<std::string> ids, Completion<std::vector<PreviewBlock>> done) override {
        done(Outcome<std::vector<PreviewBlock>>::success(toolContent(ids)));
    }
    bool hold = false;
    // Completions parked here are not called; they are kept until the provider is destroyed.
    std::vector<Completion<std::optional<SessionPreview>>> held;
};

// setColor without a colour group sets the role for active, inactive and disabled widgets alike,
// so these nine roles look the same in each state.
QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 32));
    palette.setColor(QPalette::Base, QColor(24, 24, 26));
    palette.setColor(QPalette::AlternateBase, QColor(36, 36, 38));
    palette.setColor(QPalette::WindowText, QColor(236, 236, 238));
    palette.setColor(QPalette::Text, QColor(236, 236, 238));
    palette.setColor(QPalette::Button, QColor(48, 48, 52));
    palette.setColor(QPalette::ButtonText, QColor(236, 236, 238));
    palette.setColor(QPalette::Highlight, QColor(41, 79, 107));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// Handling one event can post others, such as a layout followed by a repaint, so the queue is
// worked through several times. processEvents does not wait, so a timer that is not yet due stays
// pending.
void settle() {
    for (int turn = 0; turn < 8; ++turn) QApplication::processEvents();
}

// A named picture; render builds its widgets, brings them to the wanted state and writes the file
// it is given. It runs once for each palette, so it must not rely on state from an earlier run.
struct Scene {
    const char* name;
    QSize size;
    std::function<void(const QString& file)> render;
};

// A detail pane over the fixture provider, loaded and settled.
struct Pane {
    // The order of these members matters: the model is built from sessions and scheduler, and the
    // view from the model and resumer. Destruction runs in reverse, so the view goes first and the
    // provider last.
    FixtureSessions sessions;
    TimerScheduler scheduler;
    ResumeStandIn resumer;
    SessionDetailModel model{sessions, scheduler};
    SessionDetailView view{model, resumer};

    explicit Pane(QSize size) {
        view.resize(size);
        view.show();
    }
    // Passes a delay of zero and then settles, so that with hold off the answer is already in the
    // model when this returns.
    void open(const std::string& id, std::optional<std::string> highlight) {
        model.load(id, std::move(highlight), std::chrono::nanoseconds::zero());
        settle();
    }
    // Settles again because a scene may have changed state since open, and grab paints the widget
    // as it is at that moment.
    void save(const QString& file) {
        settle();
        view.grab().save(file);
    }
};

std::vector<Scene> scenes() {
    return {
        {"transcript", {1000, 1900},
         [](const QString& file) {
             Pane pane({1000, 1900});
             pane.open("fixture", "ut2");
             TranscriptViewState& state = pane.view.transcript().state();
             const auto& items = pane.model.content()->transcriptItems();
             // The position is fixed: a message put earlier in the fixture shifts it. std::get
             // throws if the item is of another kind, and toolActivity must be set because it is
             // dereferenced without a check.
             const auto& agent = std::get<TranscriptMessageItem>(items[2]);
             state.clickChip("a2", *agent.toolActivity, ToolActivityFilter::all());
             // Needs at least two invocations. In the fixture the second call is c2, the one that
             // ends in an error.
             state.toggleDisclosure("a2", agent.toolActivity->invocations[1]);
             settle();
             // Opening on the highlight ut2 can leave the view scrolled down; the picture is to
             // start at the top.
             pane.view.transcript().verticalScrollBar()->setValue(0);
             pane.save(file);
         }},
        {"gone-at-source", {1000, 560},
         [](const QString& file) {
             Pane pane({1000, 560});
             pane.open("fixture-gone", std::nullopt);
             pane.save(file);
         }},
        {"loading", {700, 420},
         [](const QString& file) {
             Pane pane({700, 420});
             // Must come before open, or the provider would answer at once and no loading state
             // would be left to see.
             pane.sessions.hold = true;
             pane.open("fixture", std::nullopt);
             pane.save(file);
         }},
        {"loading-over-transcript", {1000, 560},
         [](const QString& file) {
             Pane pane({1000, 560});
             pane.open("fixture", std::nullopt);
             // Set only after the first open has been answered, so the transcript is already on
             // screen when the request for "other" is left waiting.
             pane.sessions.hold = true;
             pane.open("other", std::nullopt);
             pane.save(file);
         }},
        {"select-a-session", {700, 420}, [](const QString& file) { Pane({700, 420}).save(file); }},
        {"session-window", {900, 720},
         [](const QString& file) {
             FixtureSessions sessions;
             TimerScheduler scheduler;
             ResumeStandIn resumer;
             SessionWindowController controller("fixture", sessions, resumer, scheduler);
             controller.showCentred();
             settle();
             controller.window().grab().save(file);
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: transcript_scenes OUTPUT_FOLDER\n");
        return 2;
    }
    // Qt chooses its platform plugin while QApplication is constructed, so this must come first.
    // It replaces a value set by the caller, and no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, not the folder. QApplication keeps a reference to this count,
    // so the variable must live as long as the application does.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(TranscriptTokens::body());
    // A picture taken during an animation would show a state halfway, and differ from run to run.
    TranscriptTokens::animationsEnabled = false;
    Log::setSink([](const LogRecord&) {});
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself along with missing parents, and does nothing if it is there.
    folder.mkpath(QStringLiteral("."));
    const QPalette light = QApplication::style()->standardPalette();
    for (const auto& [appearance, palette] : {std::pair{"light", light}, std::pair{"dark", darkPalette()}}) {
        // Set before the scenes build their widgets, so that colours worked out during
        // construction come from this palette too.
        QApplication::setPalette(palette);
        for (const Scene& scene : scenes()) {
            // Gives names such as transcript-light.png; six scenes in two palettes make twelve
            // files.
            const QString file = folder.filePath(QStringLiteral("%1-%2.png").arg(scene.name, appearance));
            scene.render(file);
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
