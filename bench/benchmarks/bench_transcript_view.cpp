// The transcript pane on the largest session and on a short one: from selecting the session to
// the first painted frame of its transcript, and from asking for a highlighted block near the
// end (scrolled to the top first) to the painted frame that shows it centred. Runs on the
// offscreen platform; scrolling is not animated here, so the figure is the work, not the 0.14 s
// animation.
#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/Log.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SessionService.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/LatencySummary.hpp"
#include "ui/DesignTokens.hpp"
#include "ui/Scheduler.hpp"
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
    void resume(const SessionPreview&) override {}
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

// Runs the event loop until `done` holds.
void runUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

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
        SessionDetailModel model(*provider, scheduler);
        SessionDetailView view(model, resumer);
        view.resize(1100, 800);
        view.show();
        runUntil([] { return true; });
        PaintProbe probe;
        view.transcript().viewport()->installEventFilter(&probe);

        const Stopwatch selection;
        model.load(session.id, std::nullopt, std::chrono::nanoseconds::zero());
        runUntil([&] { return model.content() && probe.painted; });
        (round % 2 == 0 ? firstFrames : firstFramesOpen).push_back(selection.milliseconds());
        items = model.content()->transcriptItems().size();

        const auto target = blockNearEnd(*model.content());
        if (!target) continue;
        view.transcript().verticalScrollBar()->setValue(0);
        runUntil([] { return true; });
        probe.painted = false;
        const int madeBefore = view.transcript().rowsMade();
        const Stopwatch scroll;
        model.load(session.id, target, std::chrono::nanoseconds::zero());
        runUntil([&] { return probe.painted && view.transcript().verticalScrollBar()->value() > 0; });
        scrolls.push_back(scroll.milliseconds());
        rowsBuilt = std::max<size_t>(rowsBuilt, view.transcript().rowsMade() - madeBefore);
    }
    std::printf("%s: %lld messages, %zu transcript rows\n", label, session.messages, items);
    std::printf("  selection to first frame, new connection   %s\n", LatencySummary::of(firstFrames).text().c_str());
    std::printf("  selection to first frame, open connection  %s\n", LatencySummary::of(firstFramesOpen).text().c_str());
    std::printf("  highlighted block near the end, from the top, to its frame  %s (at most %zu rows built)\n",
                LatencySummary::of(scrolls).text().c_str(), rowsBuilt);
}

}  // namespace

// The offscreen platform warns about window hints it cannot apply; nothing else is dropped.
void quietOffscreenHints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "opening and scrolling the transcript pane");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreenHints);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    DesignTokens::setAnimationsEnabled(false);
    Log::setSink([](const LogRecord&) {});
    const auto [largest, small] = chooseSessions(arguments.database);
    if (largest.id.empty()) {
        std::fprintf(stderr, "transcript view: the database holds no session; run bench_cold_import first\n");
        return 1;
    }
    measure("largest session", largest, arguments.database);
    measure("short session", small, arguments.database);
    return 0;
}
