// A small session picked while a very large one loads: the real session service and detail model
// on a Qt event loop, from the pick to the small session's transcript published.
//   bench_session_switch DATABASE [MESSAGES]
// DATABASE is the benchmark's own archive: made on the first run with a session of MESSAGES
// messages (1,000,000 when not given) and one of 41, then reused.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Log.hpp"
#include "store/DatabaseMigrations.hpp"
#include "store/SQLiteConnection.hpp"
#include "store/SessionService.hpp"
#include "support/BenchEnvironment.hpp"
#include "ui/Scheduler.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionProvider.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

constexpr std::chrono::seconds patience{300};

// A session of `messages` messages of about 300 bytes, user and assistant in turn.
void insertSession(SQLiteConnection& archive, const std::string& id, std::int64_t messages) {
    archive.run("INSERT INTO sessions(id, source, source_session_id, session_kind, title, created_at, updated_at, "
                "imported_at, last_indexed_at) VALUES (?1, 'claude-code', ?1, 'conversation', ?1, 1, ?2, 1, 1)",
                {id, messages});
    archive.run("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - 1) "
                "INSERT INTO messages(id, session_id, source_message_id, role, sequence, created_at) "
                "SELECT ?1 || '-m' || i, ?1, 'm' || i, CASE i % 2 WHEN 0 THEN 'user' ELSE 'assistant' END, i, i + 1 "
                "FROM n",
                {id, messages});
    archive.run("INSERT INTO blocks(id, message_id, sequence, type, content, truncated) "
                "SELECT id || '-b', id, 0, 'text', 'Turn ' || sequence || '. The importer reads the session file a page "
                "at a time and keeps its cursor after each batch, so a crash costs at most one batch of work; the "
                "search index is written in the same transaction as the rows it points at, and a reader never sees "
                "one without the other.', 0 FROM messages WHERE session_id = ?",
                {id});
}

void prepare(const std::filesystem::path& database, std::int64_t messages) {
    SQLiteConnection archive(database, SQLiteConnection::OpenMode::readWrite);
    migrateDatabase(archive);
    if (archive.scalarInt("SELECT COUNT(*) FROM sessions WHERE id = 'huge'") > 0) return;
    const Stopwatch stopwatch;
    archive.transaction([&] {
        insertSession(archive, "huge", messages);
        insertSession(archive, "small", 41);
    });
    std::printf("made %s: sessions of %lld and 41 messages in %.1f s\n", database.c_str(),
                static_cast<long long>(messages), stopwatch.milliseconds() / 1000);
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = patience) {
    const Stopwatch overall;
    while (!done()) {
        if (overall.milliseconds() > static_cast<double>(limit.count())) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool shows(const SessionDetailModel& model, const char* id) {
    return model.content() && model.content()->session().id == id;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DATABASE [MESSAGES]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path database = argv[1];
    const std::int64_t messages = argc == 3 ? std::atoll(argv[2]) : 1'000'000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    Log::setSink([](const LogRecord&) {});
    prepare(database, messages);
    TimerScheduler scheduler;

    // The large session alone, for scale: from the selection to its transcript published.
    {
        SessionService service(database);
        SessionServiceProvider provider(service);
        SessionDetailModel model(provider, scheduler);
        const Stopwatch stopwatch;
        model.load("huge", std::nullopt, std::chrono::nanoseconds::zero());
        const bool shown = runUntil([&] { return shows(model, "huge"); });
        std::printf("large session alone: %s %.0f ms from the selection to its transcript\n",
                    shown ? "shown" : "NOT shown within the patience,", stopwatch.milliseconds());
    }
    // A fresh service each round, as after a start whose first selection is the large session.
    for (const auto pickedAfter : {std::chrono::milliseconds(500), std::chrono::milliseconds(3000),
                                   std::chrono::milliseconds(10000), std::chrono::milliseconds(20000)}) {
        SessionService service(database);
        SessionServiceProvider provider(service);
        SessionDetailModel model(provider, scheduler);
        model.load("huge", std::nullopt, std::chrono::nanoseconds::zero());
        runUntil([] { return false; }, pickedAfter);
        const bool largeShown = shows(model, "huge");
        const Stopwatch stopwatch;
        model.load("small", std::nullopt, std::chrono::nanoseconds::zero());
        const bool shown = runUntil([&] { return shows(model, "small"); });
        std::printf("small session picked %5lld ms into the large one's load%s: %s %.0f ms to its transcript\n",
                    static_cast<long long>(pickedAfter.count()), largeShown ? " (already shown)" : "",
                    shown ? "shown" : "NOT shown within the patience,", stopwatch.milliseconds());
    }
    return 0;
}
