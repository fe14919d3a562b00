/*
 * Drives a SessionDetailModel with short text scripts on a virtual clock and compares the provider
 * calls, the visible state and the log lines with expected text. A load step reaches the provider
 * when a later wait step advances the scheduler; the completion recorded there is then called by
 * an answer, none or fail step. A script therefore needs a wait between a load and its answer. The
 * log sink is set through a static function, so two DetailScript objects alive at once would
 * compete for it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Log.hpp"
#include "support/VirtualScheduler.hpp"
#include "views/SessionDetailModel.hpp"

namespace vellowstrand {
namespace {

using namespace std::chrono_literals;
using testing::VirtualScheduler;

// Records every preview load with its virtual time and answers it only when the test says so.
class ScriptedSessions : public SessionProvider {
public:
    struct Call {
        // Kept so that an answer can be built for the very session that was asked for.
        std::string sessionID;
        std::chrono::nanoseconds at;
        // Stored rather than evaluated on arrival, so a test can ask at any later moment whether
        // the load is still wanted.
        Abandoned abandoned;
        Completion<std::optional<SessionPreview>> done;
    };

    // Keeps a reference, so the scheduler must outlive the provider.
    explicit ScriptedSessions(const VirtualScheduler& clock) : clock_(clock) {}

    void loadPreview(std::string sessionID, Abandoned abandoned, Completion<std::optional<SessionPreview>> done) override {
        // The time is that of the call reaching the provider, not of the model's load: a load made
        // at 50 ms with a delay of 120 ms is recorded at 170 ms.
        calls.push_back({std::move(sessionID), clock_.now(), std::move(abandoned), std::move(done)});
    }
    // Drops its completion unanswered, as no script here asks for tool blocks.
    void loadToolBlocks(std::string, std::vector<std::string>, Completion<std::vector<PreviewBlock>>) override {}

    // Grows in call order and is never trimmed, so the number in an answer step stays valid for
    // the whole script.
    std::vector<Call> calls;

private:
    const VirtualScheduler& clock_;
};

// One message with one text block, its ids derived from the session's: "S" gives message "m-S" and
// block "b-S".
SessionPreview previewOf(const std::string& sessionID) {
    SessionPreview preview;
    preview.id = sessionID;
    preview.messages.push_back({"m-" + sessionID, MessageRole::user, {}, {}, {{.id = "b-" + sessionID, .content = "hi"}}});
    return preview;
}

// Runs a script of steps, one per word group separated by ";":
//   load S [H] [DELAY_MS]   load session S with highlight H ("-" for none) after DELAY_MS
//   wait MS                 advance the virtual clock
//   answer N | none N | fail N   complete the N-th preview call with the session, none, or an error
//   clear
class DetailScript {
public:
    DetailScript() {
        Log::setSink([this](const LogRecord& record) {
            if (record.category == "SessionPerformance") lines.push_back(record.message);
        });
    }
    // The sink captured this object, so it is replaced before the members it writes to are
    // destroyed.
    ~DetailScript() { Log::setSink({}); }

    // May be called repeatedly on one object: the clock, the call numbers and the model carry on
    // from the previous script. An unknown verb is skipped silently, so a misspelt step does
    // nothing.
    void run(const std::string& script) {
        std::istringstream steps(script);
        std::string step;
        while (std::getline(steps, step, ';')) {
            std::istringstream words(step);
            std::string verb;
            words >> verb;
            if (verb == "load") {
                std::string session, highlight = "-";
                long long delay = 0;
                // Missing words leave the defaults in place, because a failed extraction at the
                // end of the step does not touch the string: "load X" means no highlight and no
                // delay.
                words >> session >> highlight >> delay;
                model.load(session, highlight == "-" ? std::nullopt : std::optional<std::string>(highlight),
                           std::chrono::milliseconds(delay));
            } else if (verb == "wait") {
                long long milliseconds = 0;
                words >> milliseconds;
                scheduler.advance(std::chrono::milliseconds(milliseconds));
            } else if (verb == "answer" || verb == "none" || verb == "fail") {
                size_t index = 0;
                words >> index;
                // Numbers count from zero. `at` throws when the call has not been made, so
                // answering a load that is still waiting fails the test instead of passing
                // quietly.
                complete(verb, provider.calls.at(index));
            } else if (verb == "clear") {
                model.clear();
            }
        }
    }

    // Calls as "S@MS", joined by spaces.
    std::string calls() const {
        std::string out;
        for (const auto& call : provider.calls) {
            out += (out.empty() ? "" : " ") + call.sessionID + "@" +
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(call.at).count());
        }
        return out;
    }

    std::string state() const {
        std::string out = "content=" + (model.content() ? model.content()->session().id : std::string("-"));
        out += " highlight=" + model.highlightedBlockID().value_or("-");
        // The std::string is needed, since two C string pointers cannot be added.
        out += std::string(" loading=") + (model.isLoading() ? "1" : "0");
        return out + " error=" + model.error().value_or("-");
    }

    // Order matters from here to the model: each member holds on to earlier ones, and destruction
    // in reverse order ends the model first.
    VirtualScheduler scheduler;
    ScriptedSessions provider{scheduler};
    // The model reads its time from the scheduler too, which makes the logged delays exact.
    SessionDetailModel model{provider, scheduler, [this] { return scheduler.now(); }};
    std::vector<std::string> lines;

private:
    void complete(const std::string& verb, ScriptedSessions::Call& call) {
        if (verb == "answer") {
            call.done(Outcome<std::optional<SessionPreview>>::success(previewOf(call.sessionID)));
        } else if (verb == "none") {
            // A session that is not found is a success without a value, distinct from the failure
            // below.
            call.done(Outcome<std::optional<SessionPreview>>::success(std::nullopt));
        } else {
            call.done(Outcome<std::optional<SessionPreview>>::failure(
                std::make_exception_ptr(std::runtime_error("disk I/O error"))));
        }
        // Runs Qt events the completion may have queued, so that the next step or check sees their
        // effect.
        QCoreApplication::processEvents();
    }
};

struct LoadCase {
    const char* name;
    std::string script;
    std::string calls;
    std::string state;
    // Counts over the whole script, including a first load that only sets the scene.
    int detailReadyLines;
};

class SessionDetailModelLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SessionDetailModelLoadTest, LoadsOnlyWhatIsStillWanted) {
    DetailScript script;
    script.run(GetParam().script);
    EXPECT_EQ(script.calls(), GetParam().calls);
    EXPECT_EQ(script.state(), GetParam().state);
    int detailReady = 0;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // each match adds 1.
    for (const auto& line : script.lines) detailReady += line.rfind("detail_ready", 0) == 0;
    EXPECT_EQ(detailReady, GetParam().detailReadyLines);
}

const char* const unavailable = "This session is no longer available in the local index.";

// The debounce pair pins the limit: B is loaded at 50 ms with a 120 ms delay, so it is due at 170.
// Waiting 119 ms reaches 169 and starts nothing, while 120 ms gives "B@170"; A, replaced at 50 ms,
// never reaches the provider. The names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Loads, SessionDetailModelLoadTest,
    ::testing::Values(
        LoadCase{"ImmediateLoadStartsOnTheNextTurn", "load A h1 0; wait 0; answer 0", "A@0",
                 "content=A highlight=h1 loading=0 error=-", 1},
        LoadCase{"RunningLoadKeepsTheOldTranscript", "load X; wait 0; answer 0; load A - 0; wait 0", "X@0 A@0",
                 "content=X highlight=- loading=1 error=-", 1},
        LoadCase{"SameSessionOnlyMovesTheHighlight", "load X h1; wait 0; answer 0; load X h2 120; wait 500", "X@0",
                 "content=X highlight=h2 loading=0 error=-", 1},
        LoadCase{"KeyboardMovesLoadOnlyTheLastRow",
                 "load X; wait 0; answer 0; load A - 120; wait 50; load B - 120; wait 119", "X@0",
                 "content=X highlight=- loading=1 error=-", 1},
        LoadCase{"DebouncedLoadRunsAfterItsDelay",
                 "load X; wait 0; answer 0; load A - 120; wait 50; load B - 120; wait 120; answer 1", "X@0 B@170",
                 "content=B highlight=- loading=0 error=-", 2},
        LoadCase{"SecondLoadOfTheRunningSessionLetsItPublish",
                 "load X; wait 0; answer 0; load B - 0; wait 0; load B h9 0; wait 0; answer 1", "X@0 B@0",
                 "content=B highlight=h9 loading=0 error=-", 2},
        LoadCase{"SupersededAnswerIsDropped", "load A; wait 0; load B; wait 0; answer 0", "A@0 B@0",
                 "content=- highlight=- loading=1 error=-", 0},
        LoadCase{"AnswerAfterClearIsDropped", "load A; wait 0; clear; answer 0", "A@0",
                 "content=- highlight=- loading=0 error=-", 0},
        LoadCase{"ClearWhileWaitingStartsNothing", "load A - 120; wait 60; clear; wait 500", "",
                 "content=- highlight=- loading=0 error=-", 0},
        LoadCase{"MissingSessionIsAnErrorWithALogLine", "load A; wait 0; none 0", "A@0",
                 std::string("content=- highlight=- loading=0 error=") + unavailable, 1},
        LoadCase{"FailureShowsItsDescriptionWithoutALogLine", "load X; wait 0; answer 0; load A; wait 0; fail 1",
                 "X@0 A@0", "content=- highlight=- loading=0 error=disk I/O error", 1},
        LoadCase{"SupersededFailureIsDropped", "load A; wait 0; load B; wait 0; fail 0; answer 1", "A@0 B@0",
                 "content=B highlight=- loading=0 error=-", 1},
        LoadCase{"SameSessionAfterAFailureLoadsAgain", "load A; wait 0; fail 0; load A; wait 0; answer 1",
                 "A@0 A@0", "content=A highlight=- loading=0 error=-", 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The provider is told which loads nobody will show, so that it stops reading them: a load
// replaced by a newer one or by `clear`, never the current one.
TEST(SessionDetailModelAbandonTest, OnlyTheCurrentLoadIsStillWanted) {
    DetailScript script;
    // One digit per call in call order, asked afresh each time: "10" means the first load is
    // abandoned and the second still wanted.
    const auto abandonedCalls = [&] {
        std::string out;
        for (const auto& call : script.provider.calls) out += call.abandoned() ? "1" : "0";
        return out;
    };
    script.run("load HUGE; wait 0");
    EXPECT_EQ(abandonedCalls(), "0");
    script.run("load SMALL; wait 0");
    EXPECT_EQ(abandonedCalls(), "10");
    script.run("answer 1");
    EXPECT_EQ(script.state(), "content=SMALL highlight=- loading=0 error=-");
    // SMALL is already shown, so loading it again with a highlight makes no call; HUGE becomes the
    // third call, and `clear` then abandons it.
    script.run("load SMALL h1; load HUGE; wait 0; clear");
    EXPECT_EQ(abandonedCalls(), "111");
}

TEST(SessionDetailModelLogTest, DetailReadyReportsTheRequestedDelayAndTheWholeTime) {
    DetailScript script;
    // The provider is called at 150 ms and answered 30 ms later, so the total of 180 ms runs from
    // the request and includes the delay.
    script.run("load A - 150; wait 150; wait 30; answer 0");
    // An assertion rather than an expectation, because the lines below index the vector.
    ASSERT_EQ(script.lines.size(), 2u);
    EXPECT_EQ(script.lines[0], "transcript_projected messages=1 items=1 duration_ms=0");
    EXPECT_EQ(script.lines[1], "detail_ready delay_ms=150 total_ms=180");
}

TEST(SessionDetailModelNotifyTest, EveryAssignmentNotifiesAlsoOfAnEqualValue) {
    DetailScript script;
    script.run("load A h1; wait 0; answer 0");
    int highlights = 0;
    // Connected after the first load, so only the two repeats are counted. Neither is followed by
    // a wait: the highlight must change within the load call itself.
    QObject::connect(&script.model, &SessionDetailModel::highlightedBlockIDChanged, [&] { ++highlights; });
    script.run("load A h1");
    script.run("load A h1");
    EXPECT_EQ(highlights, 2);
}

TEST(SessionDetailContentTest, FindsTheRowOfAVisibleBlockOnly) {
    SessionPreview preview = previewOf("S");
    // A second message with a text block and a tool call, to tell a block that has a visible row
    // from one that has none.
    preview.messages.push_back({"a1", MessageRole::assistant, {}, {},
                                {{.id = "t1", .content = "answer"},
                                 {.id = "k1", .type = ContentBlockType::toolCall, .toolCallID = "c1"}}});
    // Discards what is logged while the content is made; the empty sink is put back right after.
    Log::setSink([](const LogRecord&) {});
    const auto content = SessionDetailContent::make(preview);
    Log::setSink({});
    EXPECT_EQ(content->itemIndexOfBlock("b-S"), 0);
    EXPECT_EQ(content->itemIndexOfBlock("t1"), 1);
    // The tool call belongs to the same message as "t1", yet gives -1 instead of that message's
    // row.
    EXPECT_EQ(content->itemIndexOfBlock("k1"), -1);
}

}  // namespace
}  // namespace vellowstrand
