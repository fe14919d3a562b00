// The transcript pane on the largest session and on a short one: from selecting the session to
// the first painted frame of its transcript, and from asking for a highlighted block near the
// end (scrolled to the top first) to the painted frame that shows it centred. Then transcripts of
// one large message each (a 5 MB word, 5 MB of prose, many links, a big table, ...): the time
// to their first frame and the longest stretch the UI thread spent without returning to its event
// loop. Runs on the offscreen platform; scrolling is not animated here, so the figure is the work,
// not the 0.14 s animation.
//
// `bench_transcript_view --messages [NAME]` runs only the one-message transcripts (no corpus), a
// title of 50,000 combining marks in the pane's header and in the result list, and, in this mode
// only, an ordinary session opened after one whose message cost the Markdown parser a minute and
// a session of 300,000 messages opened and reloaded.
#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QScrollBar>
#include <QTextBrowser>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corpus/OrdinaryAnswers.hpp"
#include "platform/Log.hpp"
#include "platform/SerialExecutor.hpp"
#include "platform/Unicode.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SessionService.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/LatencySummary.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/Scheduler.hpp"
#include "views/SearchResultsModel.hpp"
#include "views/SearchSessionRowDelegate.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionDetailView.hpp"
#include "views/SessionProvider.hpp"
#include "views/SessionResumer.hpp"
#include "views/TranscriptView.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

constexpr int rounds = 10;

class NoResume : public SessionResumer {
public:
    bool canResume(const SessionPreview&) const override { return false; }
    void resume(const SessionPreview&, Completion<void>) override {}
    bool isLaunching() const override { return false; }
};

// Notes when the transcript's viewport has painted a frame.
class PaintProbe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
    bool painted = false;
};

constexpr std::chrono::milliseconds patience = std::chrono::minutes(10);

// Runs the event loop until `done` holds or `patience` runs out (then returns false), noting the
// longest single turn of the loop: the longest the UI thread held on to one piece of work.
bool runUntil(const std::function<bool()>& done, double* longestTurn = nullptr,
              std::chrono::milliseconds limit = patience) {
    const Stopwatch overall;
    while (!done()) {
        if (overall.milliseconds() > static_cast<double>(limit.count())) return false;
        const Stopwatch turn;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (longestTurn) *longestTurn = std::max(*longestTurn, turn.milliseconds());
    }
    return true;
}

// The detail pane at the main window's size, shown, with a probe on its transcript's frames.
struct ShownPane {
    ShownPane(SessionProvider& provider, TimerScheduler& scheduler, SessionResumer& resumer)
        : model(provider, scheduler), view(model, resumer) {
        view.resize(1100, 800);
        view.show();
        runUntil([] { return true; });
        view.transcript().viewport()->installEventFilter(&probe);
    }
    SessionDetailModel model;
    SessionDetailView view;
    PaintProbe probe;
};

struct Session {
    std::string id;
    long long messages = 0;
};

// The largest session, and the one closest to 50 messages.
std::pair<Session, Session> chooseSessions(const std::filesystem::path& database) {
    SQLiteConnection connection(database, SQLiteConnection::OpenMode::readOnly);
    auto statement = connection.prepare(
        "SELECT m.session_id, COUNT(*) AS count FROM messages m JOIN sessions s ON s.id = m.session_id "
        "WHERE s.is_subagent = 0 GROUP BY m.session_id ORDER BY count DESC");
    Session largest, small;
    long long bestDistance = -1;
    while (statement.step()) {
        const Session session{statement.columnText(0).value_or(""), statement.columnInt64(1)};
        if (largest.id.empty()) largest = session;
        const long long distance = std::llabs(session.messages - 50);
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            small = session;
        }
    }
    return {largest, small};
}

// A text block about twenty rows from the end of the transcript.
std::optional<std::string> blockNearEnd(const SessionDetailContent& content) {
    const auto& items = content.transcriptItems();
    for (size_t index = items.size() > 20 ? items.size() - 20 : 0; index < items.size(); ++index) {
        if (const auto* row = std::get_if<TranscriptMessageItem>(&items[index])) return row->message.blocks.front().id;
    }
    return std::nullopt;
}

void measure(const char* label, const Session& session, const std::filesystem::path& database) {
    std::vector<double> firstFrames, firstFramesOpen, scrolls;
    NoResume resumer;
    TimerScheduler scheduler;
    SessionService openService(database);
    SessionServiceProvider openProvider(openService);
    size_t rowsBuilt = 0;
    size_t items = 0;
    for (int round = 0; round < 2 * rounds; ++round) {
        // Even rounds open a new service (the first selection), odd ones reuse an open connection.
        std::unique_ptr<SessionService> freshService;
        std::unique_ptr<SessionServiceProvider> freshProvider;
        SessionProvider* provider = &openProvider;
        if (round % 2 == 0) {
            freshService = std::make_unique<SessionService>(database);
            freshProvider = std::make_unique<SessionServiceProvider>(*freshService);
            provider = freshProvider.get();
        }
        ShownPane pane(*provider, scheduler, resumer);
        SessionDetailModel& model = pane.model;
        SessionDetailView& view = pane.view;
        PaintProbe& probe = pane.probe;

        const Stopwatch selection;
        model.load(session.id, std::nullopt, std::chrono::nanoseconds::zero());
        runUntil([&] { return model.content() && probe.painted; });
        (round % 2 == 0 ? firstFrames : firstFramesOpen).push_back(selection.milliseconds());
        items = model.content()->transcriptItems().size();

        const auto target = blockNearEnd(*model.content());
        if (!target) continue;
        const int targetRow = model.content()->itemIndexOfBlock(*target);
        view.transcript().verticalScrollBar()->setValue(0);
        runUntil([] { return true; });
        probe.painted = false;
        const int madeBefore = view.transcript().rowsMade();
        const Stopwatch scroll;
        model.load(session.id, target, std::chrono::nanoseconds::zero());
        // A short session may show its target without scrolling: the frame with the row is the end.
        runUntil([&] { return probe.painted && view.transcript().builtRows().count(targetRow) > 0; });
        scrolls.push_back(scroll.milliseconds());
        rowsBuilt = std::max<size_t>(rowsBuilt, view.transcript().rowsMade() - madeBefore);
    }
    std::printf("%s: %lld messages, %zu transcript rows\n", label, session.messages, items);
    std::printf("  selection to first frame, new connection   %s\n", LatencySummary::of(firstFrames).text().c_str());
    std::printf("  selection to first frame, open connection  %s\n", LatencySummary::of(firstFramesOpen).text().c_str());
    std::printf("  highlighted block near the end, from the top, to its frame  %s (at most %zu rows built)\n",
                LatencySummary::of(scrolls).text().c_str(), rowsBuilt);
}

// Serves one session of one assistant message made of one text block; with a tool input, the
// message is short and calls one tool whose input is that text.
class OneMessage : public SessionProvider {
public:
    explicit OneMessage(std::string text, std::string toolInput = {}) : toolInput_(std::move(toolInput)) {
        session_.id = "one";
        session_.title = "One large message";
        std::vector<PreviewBlock> blocks{{.id = "b", .content = std::move(text)}};
        if (!toolInput_.empty()) {
            blocks.push_back({.id = "k", .type = ContentBlockType::toolCall, .toolName = "Write", .toolCallID = "c"});
            blocks.push_back({.id = "r", .type = ContentBlockType::toolResult, .toolName = "Write", .toolCallID = "c"});
        }
        session_.messages.push_back({"m", MessageRole::assistant, {}, {}, std::move(blocks)});
    }
    void loadPreview(std::string, Abandoned, Completion<std::optional<SessionPreview>> done) override {
        done(Outcome<std::optional<SessionPreview>>::success(session_));
    }
    void loadToolBlocks(std::string, std::vector<std::string>, Completion<std::vector<PreviewBlock>> done) override {
        if (toolInput_.empty()) return done(Outcome<std::vector<PreviewBlock>>::success({}));
        done(Outcome<std::vector<PreviewBlock>>::success(
            {{.id = "k", .type = ContentBlockType::toolCall, .content = toolInput_, .toolName = "Write", .toolCallID = "c"},
             {.id = "r", .type = ContentBlockType::toolResult, .content = "File written.", .toolName = "Write", .toolCallID = "c"}}));
    }

private:
    SessionPreview session_;
    std::string toolInput_;
};

std::string repeated(int count, const std::function<std::string(int)>& piece, const char* separator) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        if (index > 0) text += separator;
        text += piece(index);
    }
    return text;
}

std::string fiveMegabyteWord() {
    std::string word(5 * 1024 * 1024, 'a');
    for (size_t index = 0; index < word.size(); ++index) word[index] = static_cast<char>('a' + index * 7 % 26);
    return word;
}

// About 5 MB of paragraphs of ordinary words.
std::string fiveMegabytesOfProse() {
    static const char* words[] = {"the", "importer", "reads", "each", "session", "file", "once", "and", "keeps",
                                  "its", "messages", "in", "order", "while", "search", "finds", "them", "again"};
    std::string text;
    for (int word = 0; text.size() < 5u * 1024 * 1024; ++word) {
        text += words[(word * 7 + word / 5) % 18];
        text += word % 90 == 89 ? ".\n\n" : " ";
    }
    return text;
}

std::string pastedLog() {
    return repeated(4000, [](int line) {
        return "2026-12-16T22:03:" + std::to_string(10 + line % 50) + ".123Z INFO worker[" + std::to_string(line % 8) +
               "] processed batch " + std::to_string(line) + " in " + std::to_string(line % 97) + " ms";
    }, "\n");
}

std::string bigTable() {
    const auto row = [](const std::function<std::string(int)>& cell) { return "| " + repeated(50, cell, " | ") + " |\n"; };
    std::string table = row([](int column) { return "col" + std::to_string(column); });
    table += row([](int) { return std::string("---"); });
    for (int line = 0; line < 2000; ++line) table += row([line](int column) { return std::to_string(line * 50 + column); });
    return table;
}

std::string bigCodeFence() {
    return "```rust\n" + repeated(200000, [](int line) { return "    let value_" + std::to_string(line) + " = compute(" + std::to_string(line) + ");"; }, "\n") +
           "\n```\n";
}

// A Write call's input as stored: JSON whose file content is one line, its line ends escaped.
std::string writeInput(size_t size) {
    std::string content;
    for (int line = 0; content.size() < size; ++line) {
        content += "    let value_" + std::to_string(line) + " = compute(" + std::to_string(line) + ", \\\"label\\\");\\n";
    }
    return R"({"file_path":"/home/someone/projects/app/src/generated.rs","content":")" + content + "\"}";
}

std::string tableWithWideHeader(int columns, int rows) {
    std::string text = "|" + repeated(columns, [](int) { return std::string("a"); }, "|") + "|\n";
    text += "|" + repeated(columns, [](int) { return std::string("-"); }, "|") + "|\n";
    for (int row = 0; row < rows; ++row) text += "|x|\n";
    return text;
}

struct LargeMessage {
    const char* name;
    std::function<std::string()> text;
    // When set, the message calls a tool with this input, and the case opens it.
    std::function<std::string()> toolInput = {};
};

const std::vector<LargeMessage>& largeMessages() {
    static const std::vector<LargeMessage> messages = [] {
        std::vector<LargeMessage> list = {
            {"5 MB word", fiveMegabyteWord},
            {"5 MB of prose", fiveMegabytesOfProse},
            {"20,000 links", [] { return repeated(20000, [](int n) { return "[page " + std::to_string(n) + "](https://example.org/docs/" + std::to_string(n) + ")"; }, " "); }},
            {"25,000 emphasis marks", [] { return repeated(25000, [](int n) { return "*word" + std::to_string(n) + "*"; }, " "); }},
            {"4,000-line pasted log", pastedLog},
            {"2,000x50 table", bigTable},
            {"200,000-line code fence", bigCodeFence},
            // Shapes agents produce that cost Qt or the Markdown parser more than their size.
            {"2.4 MB tool input opened", [] { return std::string("Writing the generated file."); }, [] { return writeInput(2400 * 1000); }},
            {"200,000 empty bullets", [] { return repeated(200000, [](int) { return std::string("-"); }, "\n"); }},
            {"22,000 task items", [] { return repeated(22000, [](int n) { return "- [" + std::string(n % 3 ? " " : "x") + "] task " + std::to_string(n); }, "\n"); }},
            {"9,522 numbered items", [] { return repeated(9522, [](int n) { return std::to_string(n + 1) + ". step " + std::to_string(n); }, "\n"); }},
            {"40,000 code fences", [] { return repeated(40000, [](int n) { return "```\ncode " + std::to_string(n) + "\n```"; }, "\n"); }},
            {"50,000 image paragraphs", [] { return repeated(50000, [](int n) { return "![shot " + std::to_string(n) + "](https://example.org/" + std::to_string(n) + ".png)"; }, "\n\n"); }},
            {"3,000-column table", [] { return tableWithWideHeader(3000, 1000); }},
            {"_www.a x 80,000", [] { return repeated(80000, [](int) { return std::string("_www.a"); }, ""); }},
            {"![[]() x 60,000", [] { return repeated(60000, [](int) { return std::string("![[]()"); }, ""); }},
            // The same pieces with spaces between them: no run without a break to cut them.
            {"![[]() spaced x 73,000", [] { return repeated(73000, [](int) { return std::string("![[]() "); }, ""); }},
            // Found by bench/tools/markdown_shape_search: the autolink extension scans each run to its end.
            {"<ftp://é x 9,362", [] { return repeated(9362, [](int) { return std::string("<ftp://\xc3\xa9"); }, ""); }},
        };
        // Ordinary long answers, which show whole.
        for (const auto& answer : ordinaryAnswers()) {
            const std::string markdown = answer.markdown;
            list.push_back({answer.name, [markdown] { return markdown; }});
        }
        return list;
    }();
    return messages;
}

// CPU time of the calling thread, in milliseconds: beside the wall time, the work itself, which
// other processes on a busy machine do not stretch.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// From `load` to the first painted frame of the transcript, three times, and the longest turn of
// the UI thread over all of them.
// Opens the footer of the message's tool activity and its one invocation, as two clicks would.
// Returns whether there was one.
bool openToolInput(SessionDetailView& view, const SessionDetailModel& model) {
    const auto* item = std::get_if<TranscriptMessageItem>(&model.content()->transcriptItems().front());
    if (!item || !item->toolActivity) return false;
    TranscriptViewState& state = view.transcript().state();
    state.clickChip(item->message.id, *item->toolActivity, ToolActivityFilter::all());
    state.toggleDisclosure(item->message.id, item->toolActivity->invocations.front());
    return true;
}

// The tool's input is on screen: its text view placed at a height, in a row of the transcript.
bool toolInputShown(SessionDetailView& view) {
    for (const QTextBrowser* text : view.transcript().viewport()->findChildren<QTextBrowser*>()) {
        if (text->isVisible() && text->height() > 0 && text->document()->characterCount() > 1000) return true;
    }
    return false;
}

void measureLargeMessage(const LargeMessage& message) {
    const std::string text = message.text();
    const std::string toolInput = message.toolInput ? message.toolInput() : std::string();
    OneMessage provider(text, toolInput);
    NoResume resumer;
    TimerScheduler scheduler;
    std::vector<double> firstFrames, cpu, rendered;
    double longestTurn = 0;
    for (int round = 0; round < 3; ++round) {
        ShownPane pane(provider, scheduler, resumer);
        SessionDetailModel& model = pane.model;
        SessionDetailView& view = pane.view;
        PaintProbe& probe = pane.probe;
        Stopwatch selection;
        double cpuBefore = threadCpuMilliseconds();
        model.load("one", std::nullopt, std::chrono::nanoseconds::zero());
        bool shown = runUntil([&] { return model.content() && probe.painted && !view.transcript().builtRows().empty(); }, &longestTurn);
        if (shown && !toolInput.empty()) {
            // The time counts from the click that opens the tool's input to the frame that shows it.
            probe.painted = false;
            selection.restart();
            cpuBefore = threadCpuMilliseconds();
            openToolInput(view, model);
            shown = runUntil([&] { return toolInputShown(view); }, &longestTurn);
            probe.painted = false;
            shown = shown && runUntil([&] { return probe.painted; }, &longestTurn);
        }
        if (!shown) {
            std::printf("  %-26s no frame within %lld s\n", message.name, static_cast<long long>(patience.count() / 1000));
            return;
        }
        firstFrames.push_back(selection.milliseconds());
        cpu.push_back(threadCpuMilliseconds() - cpuBefore);
        // A message may show its Markdown as written first: the turns until its rendering is on
        // screen (or given up) count too.
        double renderedAfter = selection.milliseconds();
        if (view.transcript().state().pendingDocuments() > 0) {
            runUntil([&] { return view.transcript().state().pendingDocuments() == 0; }, &longestTurn);
            renderedAfter = selection.milliseconds();
            // A rendering given up changes nothing on screen.
            probe.painted = false;
            if (runUntil([&] { return probe.painted; }, &longestTurn, std::chrono::milliseconds(500))) {
                renderedAfter = selection.milliseconds();
            }
        }
        rendered.push_back(renderedAfter);
    }
    std::printf("  %-26s %5.1f MB  first frame %s; UI-thread CPU to it p50 %.0f ms, max %.0f ms; longest UI-thread turn %.0f ms; "
                "rendering shown p50 %.0f ms, max %.0f ms\n",
                message.name, (text.size() + toolInput.size()) / 1e6, LatencySummary::of(firstFrames).text().c_str(),
                LatencySummary::of(cpu).p50, LatencySummary::of(cpu).max, longestTurn, LatencySummary::of(rendered).p50,
                LatencySummary::of(rendered).max);
}

void measureLargeMessages(const char* only) {
    std::printf("one large message:\n");
    for (const auto& message : largeMessages()) {
        if (!only || std::strcmp(only, message.name) == 0) measureLargeMessage(message);
    }
}

// ---- A title of 50,000 combining marks, in the transcript's header and in the result list ----

constexpr const char* combiningMarksCase = "50,000 combining marks in a title";

// A letter followed by 50,000 combining marks, accents stacked above and below it.
std::string letterWithCombiningMarks(const std::string& before, const std::string& after) {
    std::string text = before + "Z";
    for (int mark = 0; mark < 50000; ++mark) appendScalar(text, mark % 2 == 0 ? U'\u0301' : U'\u0316');
    return text + after;
}

// Serves one session whose title is that letter, with one short message.
class MarkedTitle : public SessionProvider {
public:
    MarkedTitle() {
        session_.id = "marked";
        session_.title = letterWithCombiningMarks("Why ", " breaks the list");
        session_.messages.push_back({"m", MessageRole::assistant, {}, {}, {{.id = "b", .content = "A short answer."}}});
    }
    void loadPreview(std::string, Abandoned, Completion<std::optional<SessionPreview>> done) override {
        done(Outcome<std::optional<SessionPreview>>::success(session_));
    }
    void loadToolBlocks(std::string, std::vector<std::string>, Completion<std::vector<PreviewBlock>> done) override {
        done(Outcome<std::vector<PreviewBlock>>::success({}));
    }

private:
    SessionPreview session_;
};

// Fifty results, the first with that title and a snippet (its first prompt) that starts with it.
std::vector<SearchResult> resultsWithMarkedTitle() {
    std::vector<SearchResult> results;
    for (int index = 0; index < 50; ++index) {
        SearchResult result;
        result.sessionID = "s" + std::to_string(index);
        result.title = "Session " + std::to_string(index) + " about the parser";
        result.projectName = "project";
        result.snippet = "The parser keeps every line of the session file in order while the importer reads it";
        result.updatedAt = 1772892309 + index;
        results.push_back(result);
    }
    results.front().title = letterWithCombiningMarks("Why ", " breaks the list");
    results.front().snippet = letterWithCombiningMarks("", " the parser fails on this prompt");
    return results;
}

// The transcript pane opening that session (its header shows the title), and the result list at the
// sidebar's width: its first frame, then the selection moved down every row and back, each move
// scrolled to the middle as the search view does, to the frame that shows it.
void measureCombiningMarksTitle(const char* only) {
    if (only && std::strcmp(only, combiningMarksCase) != 0) return;
    MarkedTitle provider;
    NoResume resumer;
    TimerScheduler scheduler;
    std::vector<double> paneFrames;
    double paneLongest = 0;
    for (int round = 0; round < 3; ++round) {
        ShownPane pane(provider, scheduler, resumer);
        const Stopwatch selection;
        pane.model.load("marked", std::nullopt, std::chrono::nanoseconds::zero());
        if (!runUntil([&] { return pane.model.content() && pane.probe.painted; }, &paneLongest)) {
            std::printf("  %-26s transcript pane: no frame within %lld s\n", combiningMarksCase,
                        static_cast<long long>(patience.count()));
            return;
        }
        paneFrames.push_back(selection.milliseconds());
    }
    std::printf("  %-26s transcript pane: first frame %s; longest UI-thread turn %.0f ms\n", combiningMarksCase,
                LatencySummary::of(paneFrames).text().c_str(), paneLongest);

    std::vector<double> listFrames, moves;
    double listLongest = 0;
    for (int round = 0; round < 3; ++round) {
        SearchResultsModel model;
        QListView list;
        list.setItemDelegate(new SearchSessionRowDelegate(&list));
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.setResizeMode(QListView::Adjust);
        list.resize(360, 800);
        list.show();
        runUntil([] { return true; });
        PaintProbe probe;
        list.viewport()->installEventFilter(&probe);
        const Stopwatch shown;
        model.setResults(resultsWithMarkedTitle(), "parser");
        model.setSelectedSessionID("s0");
        list.setModel(&model);
        if (!runUntil([&] { return probe.painted; }, &listLongest)) {
            std::printf("  %-26s result list: no frame within %lld s\n", "", static_cast<long long>(patience.count()));
            return;
        }
        listFrames.push_back(shown.milliseconds());
        // Down to the last row, then back up to the first.
        const int last = model.rowCount() - 1;
        for (int step = 1; step <= 2 * last; ++step) {
            const int row = step <= last ? step : 2 * last - step;
            probe.painted = false;
            const Stopwatch move;
            model.setSelectedSessionID(model.result(row).sessionID);
            list.scrollTo(model.index(row), QAbstractItemView::PositionAtCenter);
            runUntil([&] { return probe.painted; }, &listLongest);
            moves.push_back(move.milliseconds());
        }
    }
    std::printf("  %-26s result list: first frame %s; selection moved %s; longest UI-thread turn %.0f ms\n", "",
                LatencySummary::of(listFrames).text().c_str(), LatencySummary::of(moves).text().c_str(), listLongest);
}

// ---- A slow message, then an ordinary session; a session of 300,000 messages ----

constexpr const char* slowMessageCase = "ordinary session after a slow message";
constexpr const char* largeSessionCase = "300,000-message session";

// Serves sessions from a table on a thread of its own, as the session service answers on its
// executor: a copy of the session is made there, not on the UI thread.
class ServedSessions : public SessionProvider {
public:
    void loadPreview(std::string sessionID, Abandoned, Completion<std::optional<SessionPreview>> done) override {
        executor_.perform(
            [this, sessionID] {
                const auto found = sessions.find(sessionID);
                return found == sessions.end() ? std::nullopt : std::optional<SessionPreview>(found->second);
            },
            std::move(done));
    }
    void loadToolBlocks(std::string, std::vector<std::string>, Completion<std::vector<PreviewBlock>> done) override {
        done(Outcome<std::vector<PreviewBlock>>::success({}));
    }

    // Filled before the first load.
    std::map<std::string, SessionPreview> sessions;

private:
    SerialExecutor executor_{"bench-sessions"};
};

SessionPreview sessionOf(std::string id, std::vector<PreviewMessage> messages) {
    SessionPreview session;
    session.id = std::move(id);
    session.title = session.id;
    session.messages = std::move(messages);
    return session;
}

// An answer as agents write them: a heading, emphasis, a list, code and a small table.
std::string ordinaryAnswer(int n) {
    const std::string k = std::to_string(n);
    return "## Step " + k + ": the importer\n\nThe **cursor** is saved after each batch, so a restart resumes at "
           "`offset " + k + "` instead of the start.\n\n- reads the file in *pages*\n- skips lines it has seen\n- "
           "writes one transaction per batch\n\n```python\ndef resume(cursor):\n    return cursor.offset + " + k +
           "\n```\n\n| phase | time |\n|---|---|\n| read | " + k + " ms |\n| write | 12 ms |\n";
}

PreviewMessage messageOf(int n, MessageRole role, std::string text) {
    const std::string id = (role == MessageRole::user ? "u" : "a") + std::to_string(n);
    return {id, role, {}, {}, {{.id = id + "t", .content = std::move(text)}}};
}

SessionPreview ordinarySession(const std::string& id) {
    std::vector<PreviewMessage> messages;
    for (int n = 0; n < 6; ++n) {
        messages.push_back(messageOf(n, MessageRole::user, "How does step " + std::to_string(n) + " resume after a crash?"));
        messages.push_back(messageOf(n, MessageRole::assistant, ordinaryAnswer(n)));
    }
    return sessionOf(id, std::move(messages));
}

// Whether every built row of the ordinary session shows its rendering: no "##" or "**" as written.
bool ordinaryRendered(SessionDetailView& view) {
    if (view.transcript().builtRows().empty() || view.transcript().state().pendingDocuments() > 0) return false;
    for (const QTextBrowser* text : view.transcript().viewport()->findChildren<QTextBrowser*>()) {
        const QString shown = text->toPlainText();
        if (shown.contains(QLatin1String("## Step")) || shown.contains(QLatin1String("**cursor**"))) return false;
    }
    return true;
}

// The slow session is shown for three seconds (in the pane, or in a window of its own then
// closed), then the pane opens an ordinary session: the time until its messages show rendered.
void measureSlowMessage(const char* only) {
    if (only && std::strcmp(only, slowMessageCase) != 0) return;
    ServedSessions provider;
    provider.sessions["slow"] = sessionOf("slow", {messageOf(0, MessageRole::assistant, repeated(73000, [](int) { return std::string("![[]() "); }, ""))});
    NoResume resumer;
    TimerScheduler scheduler;
    std::printf("%s (\"![[]() \" x 73,000, shown 3 s):\n", slowMessageCase);
    for (const bool ownWindow : {false, true}) {
        for (int round = 0; round < 2; ++round) {
            const std::string ordinary = "ordinary" + std::to_string(ownWindow) + std::to_string(round);
            provider.sessions[ordinary] = ordinarySession(ordinary);
            ShownPane pane(provider, scheduler, resumer);
            std::optional<ShownPane> window;
            ShownPane& slowPane = ownWindow ? window.emplace(provider, scheduler, resumer) : pane;
            slowPane.model.load("slow", std::nullopt, std::chrono::nanoseconds::zero());
            runUntil([&] { return slowPane.model.content() && slowPane.probe.painted; });
            runUntil([] { return false; }, nullptr, std::chrono::seconds(3));
            if (ownWindow) slowPane.view.hide();
            double longestTurn = 0;
            const Stopwatch shown;
            pane.model.load(ordinary, std::nullopt, std::chrono::nanoseconds::zero());
            const bool rendered = runUntil([&] { return pane.model.content() && pane.model.content()->session().id == ordinary && ordinaryRendered(pane.view); }, &longestTurn);
            std::printf("  %-26s round %d: ordinary messages rendered %s %.0f ms after the load; longest UI-thread turn %.0f ms\n",
                        ownWindow ? "slow one in a closed window" : "slow one in the pane", round + 1,
                        rendered ? "" : "NOT within the patience,", shown.milliseconds(), longestTurn);
        }
    }
}

// Messages of about 700 bytes, every third agent turn with a tool call.
std::vector<PreviewMessage> manyMessages(int count) {
    const std::string paragraph = "The importer reads the session file a page at a time and keeps its cursor after each batch, "
                                  "so a crash costs at most one batch of work. ";
    std::vector<PreviewMessage> messages;
    messages.reserve(count);
    for (int n = 0; n < count; ++n) {
        const MessageRole role = n % 2 ? MessageRole::assistant : MessageRole::user;
        std::string text = "Turn " + std::to_string(n) + ". ";
        while (text.size() < 700) text += paragraph;
        PreviewMessage message = messageOf(n, role, std::move(text));
        if (role == MessageRole::assistant && n % 3 == 1) {
            const std::string call = "c" + std::to_string(n);
            message.blocks.push_back({.id = call + "k", .type = ContentBlockType::toolCall, .toolName = "Read", .toolCallID = call});
            message.blocks.push_back({.id = call + "r", .type = ContentBlockType::toolResult, .toolName = "Read", .toolCallID = call});
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

// Opens the session, then its next state (one message more, as while an agent appends), then the
// first again: from each load to the painted frame, and the longest UI-thread turn meanwhile.
void measureLargeSession(const char* only) {
    if (only && std::strcmp(only, largeSessionCase) != 0) return;
    constexpr int messages = 300000;
    ServedSessions provider;
    for (int step = 0; step < 2; ++step) {
        provider.sessions["large" + std::to_string(step)] = sessionOf("large" + std::to_string(step), manyMessages(messages + step));
    }
    NoResume resumer;
    TimerScheduler scheduler;
    ShownPane pane(provider, scheduler, resumer);
    std::printf("%s (about 700 bytes each):\n", largeSessionCase);
    for (int step = 0; step < 3; ++step) {
        const std::string id = "large" + std::to_string(step % 2);
        double longestTurn = 0;
        pane.probe.painted = false;
        const Stopwatch shown;
        pane.model.load(id, std::nullopt, std::chrono::nanoseconds::zero());
        const bool painted = runUntil([&] { return pane.model.content() && pane.model.content()->session().id == id && pane.probe.painted; }, &longestTurn);
        // The turns just after the frame (the old transcript let go, the scroll to the end) count too.
        runUntil([] { return false; }, &longestTurn, std::chrono::seconds(2));
        std::printf("  %-26s %s %.0f ms to the first frame; longest UI-thread turn %.0f ms\n", step == 0 ? "opened" : "reloaded",
                    painted ? "" : "NOT painted,", shown.milliseconds(), longestTurn);
    }
}

}  // namespace

// The offscreen platform warns about window hints it cannot apply; nothing else is dropped.
void quietOffscreenHints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char** argv) {
    const bool messagesOnly = argc >= 2 && std::strcmp(argv[1], "--messages") == 0;
    const BenchArguments arguments =
        messagesOnly ? BenchArguments{} : benchArguments(argc, argv, "opening and scrolling the transcript pane");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreenHints);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    DesignTokens::setAnimationsEnabled(false);
    Log::setSink([](const LogRecord&) {});
    if (messagesOnly) {
        measureLargeMessages(argc >= 3 ? argv[2] : nullptr);
        measureCombiningMarksTitle(argc >= 3 ? argv[2] : nullptr);
        measureSlowMessage(argc >= 3 ? argv[2] : nullptr);
        measureLargeSession(argc >= 3 ? argv[2] : nullptr);
        return 0;
    }
    const auto [largest, small] = chooseSessions(arguments.database);
    if (largest.id.empty()) {
        std::fprintf(stderr, "transcript view: the database holds no session; run bench_cold_import first\n");
        return 1;
    }
    measure("largest session", largest, arguments.database);
    measure("short session", small, arguments.database);
    measureLargeMessages(nullptr);
    measureCombiningMarksTitle(nullptr);
    return 0;
}
