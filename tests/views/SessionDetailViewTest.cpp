#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "corpus/OrdinaryAnswers.hpp"
#include "platform/Log.hpp"
#include "platform/Unicode.hpp"
#include "support/QtWait.hpp"
#include "support/VirtualScheduler.hpp"
#include "ui/DesignTokens.hpp"
#include "views/PlaceholderView.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/ElidedTextView.hpp"
#include "views/MarkdownBuilder.hpp"
#include "views/SessionDetailView.hpp"
#include "views/SessionResumer.hpp"
#include "views/ShapingBound.hpp"
#include "views/TranscriptRow.hpp"
#include "views/TranscriptView.hpp"

namespace vellowstrand {
namespace {

using testing::VirtualScheduler;

// Answers previews from a table at once, and tool blocks when the test says so.
class TableSessions : public SessionProvider {
public:
    void loadPreview(std::string sessionID, Abandoned, Completion<std::optional<SessionPreview>> done) override {
        const auto found = previews.find(sessionID);
        if (failPreview) {
            done(Outcome<std::optional<SessionPreview>>::failure(std::make_exception_ptr(std::runtime_error("disk I/O error"))));
        } else {
            done(Outcome<std::optional<SessionPreview>>::success(
                found == previews.end() ? std::nullopt : std::optional<SessionPreview>(found->second)));
        }
    }
    void loadToolBlocks(std::string, std::vector<std::string> blockIDs, Completion<std::vector<PreviewBlock>> done) override {
        toolCalls.push_back({std::move(blockIDs), std::move(done)});
    }

    std::map<std::string, SessionPreview> previews;
    bool failPreview = false;
    std::vector<std::pair<std::vector<std::string>, Completion<std::vector<PreviewBlock>>>> toolCalls;
};

// Holds each launch until the test ends it, as the launch on the resume worker would run a while.
class ScriptedResumer : public SessionResumer {
public:
    bool canResume(const SessionPreview& session) const override { return !session.isDeletedAtSource; }
    void resume(const SessionPreview&, Completion<void> done) override {
        pending_ = std::move(done);
        setLaunching(true);
    }
    bool isLaunching() const override { return launching_; }

    void finish(Outcome<void> outcome) {
        setLaunching(false);
        std::exchange(pending_, {})(std::move(outcome));
    }

private:
    void setLaunching(bool launching) {
        launching_ = launching;
        emit isLaunchingChanged(launching);
    }

    Completion<void> pending_;
    bool launching_ = false;
};

// A long session: user and agent turns, the agent's with one tool call each, the last with a failure.
SessionPreview longSession(const std::string& id, int turns) {
    SessionPreview session;
    session.id = id;
    session.source = SourceKind::codex;
    session.title = "<b>Title</b> from data";
    session.cwd = "/home/someone/projects/a/very/long/path/that/keeps/going/and/going/somewhere/deep";
    for (int turn = 0; turn < turns; ++turn) {
        const std::string n = std::to_string(turn);
        session.messages.push_back({"u" + n, MessageRole::user, {}, {}, {{.id = "ut" + n, .content = "Question " + n}}});
        session.messages.push_back({"a" + n, MessageRole::assistant, {}, {},
                                    {{.id = "at" + n, .content = "Answer " + n + " with **bold** text.\n\nSecond paragraph."},
                                     {.id = "k" + n, .type = ContentBlockType::toolCall, .toolName = "Read", .toolCallID = "c" + n},
                                     {.id = "r" + n, .type = ContentBlockType::toolResult, .toolName = "Read", .toolCallID = "c" + n}}});
    }
    return session;
}

class SessionDetailViewTest : public ::testing::Test {
protected:
    SessionDetailViewTest() {
        DesignTokens::setAnimationsEnabled(false);
        Log::setSink([this](const LogRecord& record) { lines.push_back(record.category + ": " + record.message); });
        view.setAlertPresenter([this](const QString& title, const QString& message) {
            alerts.push_back(title.toStdString() + " / " + message.toStdString());
        });
        // Every message shows rendered at once, however busy the machine: the UI thread waits for
        // each build (the tests below that look at a build arriving later say so).
        view.transcript().state().setMarkdownRendering({.waitPerTurn = std::chrono::minutes(1)});
        view.resize(900, 700);
        view.show();
    }
    ~SessionDetailViewTest() override {
        Log::setSink({});
        DesignTokens::setAnimationsEnabled(true);
    }

    void open(const std::string& id, std::optional<std::string> highlight = std::nullopt) {
        model.load(id, std::move(highlight), std::chrono::nanoseconds::zero());
        scheduler.advance(std::chrono::nanoseconds::zero());
        settle();
    }
    void settle() {
        for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    }
    QScrollBar& bar() { return *view.transcript().verticalScrollBar(); }
    // A shown button of the transcript whose text starts with `text`.
    QAbstractButton* button(const QString& text) {
        for (auto* candidate : view.transcript().viewport()->findChildren<QAbstractButton*>()) {
            if (candidate->isVisible() && candidate->text().startsWith(text)) return candidate;
        }
        return nullptr;
    }

    VirtualScheduler scheduler;
    TableSessions sessions;
    ScriptedResumer resumer;
    SessionDetailModel model{sessions, scheduler};
    SessionDetailView view{model, resumer};
    std::vector<std::string> lines;
    std::vector<std::string> alerts;
};

TEST_F(SessionDetailViewTest, PagesFollowTheModel) {
    EXPECT_EQ(view.page(), SessionDetailView::Page::placeholder);
    EXPECT_EQ(view.placeholder().title(), "Select a session");
    EXPECT_EQ(view.placeholder().description(), "Choose a conversation from the list to preview it.");

    model.load("gone", std::nullopt, std::chrono::nanoseconds::zero());
    EXPECT_EQ(view.page(), SessionDetailView::Page::loading);
    scheduler.advance(std::chrono::nanoseconds::zero());
    settle();
    EXPECT_EQ(view.page(), SessionDetailView::Page::placeholder);
    EXPECT_EQ(view.placeholder().title(), "Unable to load session");
    EXPECT_EQ(view.placeholder().description(), "This session is no longer available in the local index.");

    sessions.previews["s1"] = longSession("s1", 3);
    open("s1");
    EXPECT_EQ(view.page(), SessionDetailView::Page::transcript);
    EXPECT_FALSE(view.showsLoadingPill());
    model.load("s2", std::nullopt, std::chrono::milliseconds(120));
    EXPECT_EQ(view.page(), SessionDetailView::Page::transcript);
    EXPECT_TRUE(view.showsLoadingPill());
}

TEST_F(SessionDetailViewTest, BuildsOnlyTheRowsNearTheScreen) {
    sessions.previews["big"] = longSession("big", 5000);
    open("big");
    const auto& column = view.transcript();
    // Opened at its end: about three screens of rows, whatever the length.
    EXPECT_EQ(bar().value(), bar().maximum());
    EXPECT_GT(bar().maximum(), 100000);
    EXPECT_LE(column.rowsMade(), 60);
    EXPECT_LE(column.builtRows().size(), 40u);
    EXPECT_EQ(column.builtRows().rbegin()->first, 9999);
    bar().setValue(bar().maximum() / 2);
    settle();
    EXPECT_LE(column.builtRows().size(), 40u);
    EXPECT_LE(column.rowsMade(), 120);
}

TEST_F(SessionDetailViewTest, ScrollsToTheHighlightedBlockAndOnlyWhenItChanges) {
    sessions.previews["big"] = longSession("big", 2000);
    open("big", "at1800");
    auto rowOf = [&](int index) { return view.transcript().builtRows().at(index); };
    const int centre = view.transcript().viewport()->height() / 2;
    ASSERT_TRUE(view.transcript().builtRows().count(3601));
    const QWidget* row = rowOf(3601);
    EXPECT_NEAR(row->y() + row->height() / 2, centre, row->height() / 2 + 1);

    // The same hit again does not scroll; an unknown block or a tool block leaves it alone.
    bar().setValue(bar().value() - 500);
    const int moved = bar().value();
    model.load("big", "at1800", std::chrono::nanoseconds::zero());
    settle();
    EXPECT_EQ(bar().value(), moved);
    model.load("big", "k10", std::chrono::nanoseconds::zero());
    settle();
    EXPECT_EQ(bar().value(), moved);

    // No highlight: the end.
    model.load("big", std::nullopt, std::chrono::nanoseconds::zero());
    settle();
    EXPECT_EQ(bar().value(), bar().maximum());
}

// As users see it, animated: the rows the scroll passes turn out taller or shorter than estimated
// as they are built, and the hit still ends centred.
TEST_F(SessionDetailViewTest, AnimatedScrollEndsWithTheHitCentred) {
    SessionPreview session = longSession("big", 1200);
    for (size_t index = 0; index < session.messages.size(); ++index) {
        auto& block = session.messages[index].blocks.front();
        // Answers of every length: lists, code and long paragraphs, which estimates miss.
        if (index % 3 == 1) block.content += "\n\n1. First step\n2. Second step\n\n```bash\nnpm test\n```\n";
        if (index % 5 == 0) block.content += "\n\n" + std::string(600, 'x') + " tail";
    }
    sessions.previews["big"] = session;
    open("big");
    DesignTokens::setAnimationsEnabled(true);
    struct Case {
        const char* name;
        int startValue;
        std::string blockID;
        int row;
    };
    const Case cases[] = {{"far down from the top", 0, "at1100", 2201}, {"far up from the end", -1, "at50", 101}};
    for (const auto& item : cases) {
        bar().setValue(item.startValue < 0 ? bar().maximum() : item.startValue);
        settle();
        model.load("big", item.blockID, std::chrono::nanoseconds::zero());
        const auto& column = view.transcript();
        const int centre = column.viewport()->height() / 2;
        const auto centred = [&] {
            const auto row = column.builtRows().find(item.row);
            if (row == column.builtRows().end()) return false;
            const auto point = static_cast<TranscriptRow*>(row->second)->blockCenter(item.blockID);
            return point && std::abs(row->second->y() + *point - centre) <= 1;
        };
        // Once the animation has ended (its 0.14 s stretch far on a busy machine), the hit must be
        // centred and stay so.
        const auto scrolling = [&] {
            const auto animations = column.findChildren<QAbstractAnimation*>();
            return std::any_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
                return animation->state() == QAbstractAnimation::Running;
            });
        };
        EXPECT_TRUE(testing::processEventsUntil([&] { return !scrolling() && centred(); })) << item.name;
        settle();
        EXPECT_TRUE(centred()) << item.name;
        ASSERT_TRUE(column.builtRows().count(item.row)) << item.name;
    }
}

TEST_F(SessionDetailViewTest, ToolNamesAndInputAreShownAsWritten) {
    SessionPreview session = longSession("s1", 1);
    for (auto& block : session.messages[1].blocks) {
        if (block.toolName) block.toolName = "R&D";
    }
    sessions.previews["s1"] = session;
    open("s1");
    QTest::mouseClick(button("1 call"), Qt::LeftButton);
    settle();
    ASSERT_NE(button("R&D"), nullptr);
    QTest::mouseClick(button("R&D"), Qt::LeftButton);
    settle();
    ASSERT_EQ(sessions.toolCalls.size(), 1u);
    sessions.toolCalls[0].second(Outcome<std::vector<PreviewBlock>>::success(
        {{.id = "k0", .type = ContentBlockType::toolCall, .content = R"({"file_path":"\/Users\/me\/notes.md"})"},
         {.id = "r0", .type = ContentBlockType::toolResult, .content = R"(kept: \/ as stored)"}}));
    settle();
    for (auto* candidate : view.transcript().viewport()->findChildren<QAbstractButton*>()) {
        EXPECT_TRUE(candidate->shortcut().isEmpty()) << candidate->text().toStdString();
    }
    QStringList texts;
    for (auto* text : view.transcript().viewport()->findChildren<QTextBrowser*>()) texts << text->toPlainText();
    EXPECT_TRUE(texts.contains(R"({"file_path":"/Users/me/notes.md"})")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(R"(kept: \/ as stored)"));
}

// Holds every build until the test finishes it, as a worker busy with a costly text would.
class HeldMarkdownBuilder : public MarkdownBuilder {
public:
    std::shared_ptr<MarkdownBuild> start(std::string markdown, MarkdownTheme theme, std::chrono::nanoseconds deadline,
                                         std::weak_ptr<const void> watcher, std::function<void()> ended) override {
        auto build = std::make_shared<MarkdownBuild>(deadline, std::move(watcher));
        held.push_back({build, std::move(markdown), std::move(theme), std::move(ended)});
        return build;
    }
    void finishAll() { finishFirst(held.size()); }
    void finishFirst(size_t count) {
        std::vector<Held> first(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
        for (Held& build : first) {
            // As the worker does: a build no longer wanted when its turn comes is not built.
            if (build.build->isWanted()) {
                build.build->complete([&] { return buildMarkdownDocument(build.markdown, build.theme); });
            } else {
                build.build->giveUp();
            }
            build.ended();
        }
    }
    // The builds held for messages whose Markdown contains `text`, and how many of them are wanted.
    std::pair<int, int> wantedOf(const std::string& text) const {
        int builds = 0;
        int wanted = 0;
        for (const Held& build : held) {
            if (build.markdown.find(text) == std::string::npos) continue;
            ++builds;
            if (build.build->isWanted()) ++wanted;
        }
        return {builds, wanted};
    }

    struct Held {
        std::shared_ptr<MarkdownBuild> build;
        std::string markdown;
        MarkdownTheme theme;
        std::function<void()> ended;
    };
    std::vector<Held> held;
};

QStringList shownTexts(const TranscriptView& transcript) {
    QStringList texts;
    for (auto* text : transcript.viewport()->findChildren<QTextBrowser*>()) {
        if (text->isVisible()) texts << text->toPlainText();
    }
    return texts;
}

// A message whose rendering takes a while shows its Markdown as written meanwhile, and the
// rendering once it arrives, the row measured again.
TEST_F(SessionDetailViewTest, AMessageShowsItsMarkdownAsWrittenUntilItsRenderingArrives) {
    HeldMarkdownBuilder builder;
    view.transcript().state().setMarkdownRendering({.builder = &builder, .waitPerTurn = {}, .deadline = std::chrono::hours(1)});
    sessions.previews["s1"] = longSession("s1", 2);
    open("s1");
    TranscriptView& transcript = view.transcript();
    EXPECT_EQ(transcript.state().pendingDocuments(), 4);
    EXPECT_TRUE(shownTexts(transcript).contains(QString::fromUtf8("Answer 1 with **bold** text.\n\nSecond paragraph.")))
        << shownTexts(transcript).join("|").toStdString();

    builder.finishAll();
    ASSERT_TRUE(testing::processEventsUntil([&] { return transcript.state().pendingDocuments() == 0; }));
    settle();
    const QStringList texts = shownTexts(transcript);
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Answer 1 with bold text.\nSecond paragraph."))) << texts.join("|").toStdString();
    for (const auto& [index, row] : transcript.builtRows()) {
        EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << "row " << index;
    }
}

// The renderings of a session no longer shown end without a trace, even where the session
// shown now has blocks of the same ids.
TEST_F(SessionDetailViewTest, RenderingsOfASessionNoLongerShownChangeNothing) {
    HeldMarkdownBuilder builder;
    view.transcript().state().setMarkdownRendering({.builder = &builder, .waitPerTurn = {}, .deadline = std::chrono::hours(1)});
    sessions.previews["s1"] = longSession("s1", 2);
    sessions.previews["s2"] = longSession("s2", 2);
    open("s1");
    const size_t ofFirst = builder.held.size();
    open("s2");
    TranscriptView& transcript = view.transcript();
    ASSERT_EQ(transcript.state().pendingDocuments(), 4);
    builder.finishFirst(ofFirst);
    settle();
    EXPECT_EQ(transcript.state().pendingDocuments(), 4);
    builder.finishAll();
    ASSERT_TRUE(testing::processEventsUntil([&] { return transcript.state().pendingDocuments() == 0; }));
    settle();
    EXPECT_TRUE(shownTexts(transcript).contains(QString::fromUtf8("Answer 1 with bold text.\nSecond paragraph.")))
        << shownTexts(transcript).join("|").toStdString();
}

// A message that stops being shown before its rendering is built costs the builder nothing: its
// build is no longer wanted (the worker drops it unbuilt), and it is built again once shown again.
TEST_F(SessionDetailViewTest, ABuildOfAMessageNoLongerShownIsDropped) {
    struct Case {
        const char* name;
        // The message that stops being shown: the last answer, which the pane opens on.
        std::function<void()> stopShowing;
        std::function<void()> showAgain;
    };
    TranscriptView& transcript = view.transcript();
    const auto scrollTo = [&](bool end) {
        QScrollBar* bar = transcript.verticalScrollBar();
        bar->setValue(end ? bar->maximum() : 0);
        settle();
        // The rows left behind go as the application's event loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const Case cases[] = {
        {"its window closed", [&] { view.hide(); settle(); }, [&] { view.show(); settle(); }},
        {"another session selected", [&] { open("s2"); }, [&] { open("s1"); }},
        {"scrolled far away", [&] { scrollTo(false); }, [&] { scrollTo(true); }},
    };
    sessions.previews["s2"] = longSession("s2", 2);
    // As users see it: the pane's animations run.
    DesignTokens::setAnimationsEnabled(true);
    for (const auto& item : cases) {
        HeldMarkdownBuilder builder;
        transcript.state().setMarkdownRendering({.builder = &builder, .waitPerTurn = {}, .deadline = std::chrono::hours(1)});
        sessions.previews["s1"] = longSession("s1", 40);
        model.clear();
        settle();
        open("s1");
        ASSERT_TRUE(testing::processEventsUntil([&] { return builder.wantedOf("Answer 39 ").second > 0; })) << item.name;

        item.stopShowing();
        EXPECT_EQ(builder.wantedOf("Answer 39 ").second, 0) << item.name;
        builder.finishAll();
        settle();
        EXPECT_FALSE(shownTexts(transcript).contains(QString::fromUtf8("Answer 39 with bold text.\nSecond paragraph.")))
            << item.name;

        item.showAgain();
        ASSERT_TRUE(testing::processEventsUntil([&] {
            builder.finishAll();
            return transcript.state().pendingDocuments() == 0;
        })) << item.name;
        settle();
        EXPECT_TRUE(shownTexts(transcript).contains(QString::fromUtf8("Answer 39 with bold text.\nSecond paragraph.")))
            << item.name << ": " << shownTexts(transcript).join("|").toStdString();
    }
}

// A build whose parse takes longer than its deadline is given up: the message keeps its Markdown
// as written, and nothing is built after.
TEST_F(SessionDetailViewTest, AMessageWhoseRenderingOverrunsItsDeadlineKeepsItsMarkdownAsWritten) {
    view.transcript().state().setMarkdownRendering({.waitPerTurn = std::chrono::minutes(1), .deadline = std::chrono::nanoseconds(-1)});
    sessions.previews["s1"] = longSession("s1", 1);
    open("s1");
    ASSERT_TRUE(testing::processEventsUntil([&] { return view.transcript().state().pendingDocuments() == 0; }));
    settle();
    EXPECT_TRUE(shownTexts(view.transcript()).contains(QString::fromUtf8("Answer 0 with **bold** text.\n\nSecond paragraph.")))
        << shownTexts(view.transcript()).join("|").toStdString();
}

// A tool input too long to show whole shows its beginning and "Truncated", laid out at once.
TEST_F(SessionDetailViewTest, AToolInputTooLongToShowWholeShowsItsBeginningAndTruncated) {
    sessions.previews["s1"] = longSession("s1", 1);
    open("s1");
    QTest::mouseClick(button("1 call"), Qt::LeftButton);
    settle();
    QTest::mouseClick(button("Read"), Qt::LeftButton);
    settle();
    ASSERT_EQ(sessions.toolCalls.size(), 1u);
    std::string content;
    for (int line = 0; content.size() < 300 * 1000; ++line) content += "    let value_" + std::to_string(line) + " = compute();\\n";
    const std::string input = R"({"file_path":"/home/me/src/generated.rs","content":")" + content + "\"}";
    sessions.toolCalls[0].second(Outcome<std::vector<PreviewBlock>>::success(
        {{.id = "k0", .type = ContentBlockType::toolCall, .content = input},
         {.id = "r0", .type = ContentBlockType::toolResult, .content = "File written."}}));
    settle();
    QString shown;
    for (const QString& text : shownTexts(view.transcript())) {
        if (text.startsWith(QStringLiteral(R"({"file_path")"))) shown = text;
    }
    EXPECT_TRUE(QString::fromStdString(input).startsWith(shown));
    EXPECT_GT(shown.size(), 1000);
    EXPECT_LE(shown.size(), DocumentLimits::characters);
    bool truncated = false;
    for (auto* label : view.transcript().viewport()->findChildren<QLabel*>()) {
        truncated = truncated || (label->isVisible() && label->text() == QStringLiteral("Truncated"));
    }
    EXPECT_TRUE(truncated);
}

SessionPreview oneAnswer(const std::string& id, std::string text, ContentBlockType type = ContentBlockType::text) {
    SessionPreview session;
    session.id = id;
    session.source = SourceKind::claudeCode;
    session.messages.push_back({"q", MessageRole::user, {}, {}, {{.id = "qt", .content = "Show me the whole thing."}}});
    session.messages.push_back({"a", MessageRole::assistant, {}, {}, {{.id = "at", .type = type, .content = std::move(text)}}});
    return session;
}

// The shown text view whose text contains `text`, if any.
QTextBrowser* textShowing(const TranscriptView& transcript, const QString& text) {
    for (auto* view : transcript.viewport()->findChildren<QTextBrowser*>()) {
        if (view->isVisible() && view->toPlainText().contains(text)) return view;
    }
    return nullptr;
}

// Long answers of ordinary size show whole, rendered, with the pane's animations running as
// users see them: nothing says "Truncated".
TEST_F(SessionDetailViewTest, OrdinaryLongAnswersShowWhole) {
    DesignTokens::setAnimationsEnabled(true);
    for (const auto& answer : bench::ordinaryAnswers()) {
        sessions.previews[answer.name] = oneAnswer(answer.name, answer.markdown);
        open(answer.name);
        TranscriptView& transcript = view.transcript();
        ASSERT_TRUE(testing::processEventsUntil([&] { return transcript.state().pendingDocuments() == 0; })) << answer.name;
        settle();
        const QTextBrowser* shown = textShowing(transcript, QString::fromStdString(answer.lastLine).remove(QLatin1Char('`')));
        ASSERT_NE(shown, nullptr) << answer.name << ": " << shownTexts(transcript).join("|").right(300).toStdString();
        EXPECT_NE(shown->document()->lastBlock().text(), QStringLiteral("Truncated")) << answer.name;
        EXPECT_GT(shown->height(), 0) << answer.name;
    }
}

// A message too long to lay out shows its beginning and "Truncated"; its text's menu copies the
// whole of it, as stored, for Markdown and for code.
TEST_F(SessionDetailViewTest, AMessageCutForCostIsCopiedWholeFromItsMenu) {
    std::string log;
    for (int line = 0; line < 6000; ++line) log += "2026-12-16T22:03:10Z INFO worker batch " + std::to_string(line) + " ok\n";
    const std::pair<const char*, ContentBlockType> cases[] = {{"markdown", ContentBlockType::text}, {"code", ContentBlockType::code}};
    for (const auto& [name, type] : cases) {
        sessions.previews[name] = oneAnswer(name, log, type);
        open(name);
        TranscriptView& transcript = view.transcript();
        ASSERT_TRUE(testing::processEventsUntil([&] { return transcript.state().pendingDocuments() == 0; })) << name;
        settle();
        QTextBrowser* shown = textShowing(transcript, QStringLiteral("batch 0 ok"));
        ASSERT_NE(shown, nullptr) << name;
        EXPECT_FALSE(shown->toPlainText().contains(QStringLiteral("batch 5999 ok"))) << name;
        QGuiApplication::clipboard()->clear();
        const QPoint inside = shown->viewport()->rect().center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, inside, shown->viewport()->mapToGlobal(inside));
        QApplication::sendEvent(shown->viewport(), &click);
        ASSERT_TRUE(testing::processEventsUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); })) << name;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* copyWhole = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Copy Whole Text")) copyWhole = action;
        }
        ASSERT_NE(copyWhole, nullptr) << name;
        copyWhole->trigger();
        menu->close();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(log)) << name;
    }
}

TEST_F(SessionDetailViewTest, HeaderShowsDataAsPlainTextAndOffersResume) {
    sessions.previews["s1"] = longSession("s1", 1);
    open("s1");
    ASSERT_NE(view.resumeButton(), nullptr);
    EXPECT_TRUE(view.resumeButton()->isVisible());
    EXPECT_EQ(view.resumeButton()->toolTip(), "Resume in Codex");
    EXPECT_FALSE(view.showsBanner());
    for (QLabel* label : view.findChildren<QLabel*>()) {
        if (label->text().contains("<b>")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    QTest::mouseClick(view.resumeButton(), Qt::LeftButton);
    EXPECT_FALSE(view.resumeButton()->isEnabled()) << "the button waits for the launch";
    EXPECT_TRUE(alerts.empty());
    resumer.finish(Outcome<void>::failure(
        std::make_exception_ptr(std::runtime_error("No working codex executable was found"))));
    EXPECT_TRUE(view.resumeButton()->isEnabled());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Unable to resume session / No working codex executable was found");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Resume: launch_failed source=detail"), lines.end());
    QTest::mouseClick(view.resumeButton(), Qt::LeftButton);
    resumer.finish(Outcome<void>::success());
    EXPECT_EQ(alerts.size(), 1u) << "a launch that worked shows nothing";

    SessionPreview gone = longSession("gone", 1);
    gone.isDeletedAtSource = true;
    sessions.previews["gone"] = gone;
    open("gone");
    EXPECT_TRUE(view.showsBanner());
    EXPECT_FALSE(view.resumeButton()->isVisible());
}

// A title longer than two lines, in Japanese: two lines, the second cut with an ellipsis, and the
// title as tall as its lines are in the fonts that draw them, so nothing is clipped.
TEST_F(SessionDetailViewTest, ALongJapaneseTitleTakesTwoWholeLinesAndEndsInAnEllipsis) {
    SessionPreview session = longSession("ja", 1);
    session.title =
        "\u30ed\u30b0\u30a4\u30f3\u753b\u9762\u304c\u9045\u3044\u56de\u7dda\u3067\u30bf\u30a4\u30e0\u30a2"
        "\u30a6\u30c8\u3057\u307e\u3059\u3002\u30ea\u30af\u30a8\u30b9\u30c8\u306e\u30bf\u30a4\u30e0\u30a2"
        "\u30a6\u30c8\u304c\u3069\u3053\u3067\u8a2d\u5b9a\u3055\u308c\u3066\u3044\u308b\u304b\u63a2\u3057"
        "\u3066\u304f\u3060\u3055\u3044\u3002\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb\u3068\u74b0\u5883\u5909"
        "\u6570\u306e\u4e21\u65b9\u3092\u78ba\u8a8d\u3057\u3066\u3001\u4fee\u6b63\u6848\u3092\u51fa\u3057"
        "\u3066\u304f\u3060\u3055\u3044\u3002";
    session.title += session.title;
    sessions.previews["ja"] = session;
    open("ja");
    ElidedTextView& title = view.title();
    const QStringList shown = title.shownLines();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].endsWith(QChar(0x2026)));
    EXPECT_TRUE(QString::fromStdString(session.title).startsWith(shown[0] + shown[1].chopped(1)));
    EXPECT_EQ(title.height(), title.heightForWidth(title.width())) << "as tall as its two lines";
}

// A title whose letter carries 50,000 combining marks: the header shapes only the marks a
// character may carry, and ends in an ellipsis.
TEST_F(SessionDetailViewTest, ATitleWithALetterOfFiftyThousandMarksIsShapedOnlyAsFarAsItsLinesShow) {
    SessionPreview session = longSession("marked", 1);
    session.title = "Why Z";
    for (int mark = 0; mark < 50000; ++mark) appendScalar(session.title, mark % 2 == 0 ? U'\u0301' : U'\u0316');
    session.title += " breaks the header";
    sessions.previews["marked"] = session;
    open("marked");
    // "Why ", the letter with as many marks as a character may carry, and the ellipsis.
    EXPECT_EQ(view.title().shownLines().join(QString()),
              QString::fromStdString(session.title).left(4 + ShapingBound::scalarsPerCharacter) + QChar(0x2026));
}

// The alert as the application shows it: on the window, while the rest of the application goes on.
TEST(SessionDetailViewAlertTest, AFailedResumeAlertIsWindowModalWithoutANestedLoop) {
    VirtualScheduler scheduler;
    TableSessions sessions;
    ScriptedResumer resumer;
    SessionDetailModel model{sessions, scheduler};
    QWidget window;
    auto* view = new SessionDetailView(model, resumer, &window);
    window.resize(900, 700);
    view->resize(900, 700);
    window.show();
    sessions.previews["s1"] = longSession("s1", 1);
    model.load("s1", std::nullopt, std::chrono::nanoseconds::zero());
    scheduler.advance(std::chrono::nanoseconds::zero());
    ASSERT_TRUE(testing::processEventsUntil([&] { return view->resumeButton() != nullptr && view->resumeButton()->isVisible(); }));
    QTest::mouseClick(view->resumeButton(), Qt::LeftButton);
    // A nested loop would not return here until the alert was dismissed.
    resumer.finish(Outcome<void>::failure(std::make_exception_ptr(
        std::runtime_error("Terminal is not installed on this computer."))));
    auto* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text().toStdString() + " " + box->informativeText().toStdString(),
              "Unable to resume session Terminal is not installed on this computer.");
    box->reject();
}

// Rows take their Markdown colours when built: a switch to dark builds the rows on screen again,
// where they stood; labels of the header take the dark colours in place.
TEST_F(SessionDetailViewTest, ASwitchBetweenLightAndDarkRecoloursTheShownTranscript) {
    sessions.previews["s1"] = longSession("s1", 40);
    open("s1");
    QPalette light = view.palette();
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setColor(QPalette::WindowText, QColor(20, 20, 20));
    view.setPalette(light);
    settle();
    bar().setValue(bar().maximum() / 2);
    settle();
    const int scroll = bar().value();
    const int made = view.transcript().rowsMade();
    const QWidget* before = view.transcript().builtRows().begin()->second;

    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(50, 50, 52));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    view.setPalette(dark);
    settle();
    EXPECT_GT(view.transcript().rowsMade(), made);
    EXPECT_NE(view.transcript().builtRows().begin()->second, before);
    EXPECT_EQ(bar().value(), scroll);
    const QList<QTextBrowser*> texts = view.transcript().viewport()->findChildren<QTextBrowser*>();
    ASSERT_FALSE(texts.isEmpty());
    for (const QTextBrowser* text : texts) {
        if (text->isVisible()) {
            EXPECT_EQ(text->document()->begin().charFormat().foreground().color(), DesignTokens::label(dark));
        }
    }
    // The title is drawn in the palette's label colour, as plain text.
    EXPECT_EQ(view.title().text(), "<b>Title</b> from data");
    const QImage title = view.title().grab().toImage();
    bool labelColoured = false;
    for (int y = 0; y < title.height() && !labelColoured; ++y) {
        for (int x = 0; x < title.width() && !labelColoured; ++x) {
            labelColoured = title.pixelColor(x, y) == DesignTokens::label(dark);
        }
    }
    EXPECT_TRUE(labelColoured);

    // Another palette of the same appearance builds nothing again.
    const int madeInDark = view.transcript().rowsMade();
    dark.setColor(QPalette::Window, QColor(40, 40, 42));
    view.setPalette(dark);
    settle();
    EXPECT_EQ(view.transcript().rowsMade(), madeInDark);
}

TEST_F(SessionDetailViewTest, ToolDetailsLoadOnFirstExpansionAndRetryAfterAFailure) {
    sessions.previews["s1"] = longSession("s1", 1);
    open("s1");
    auto chip = [&](const QString& prefix) -> QAbstractButton* {
        for (auto* button : view.transcript().viewport()->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->text().startsWith(prefix)) return button;
        }
        return nullptr;
    };
    ASSERT_NE(chip("1 call"), nullptr);
    QTest::mouseClick(chip("1 call"), Qt::LeftButton);
    settle();
    ASSERT_NE(chip("Read"), nullptr);  // the disclosure header
    QTest::mouseClick(chip("Read"), Qt::LeftButton);
    settle();
    ASSERT_EQ(sessions.toolCalls.size(), 1u);
    EXPECT_EQ(sessions.toolCalls[0].first, (std::vector<std::string>{"k0", "r0"}));
    sessions.toolCalls[0].second(Outcome<std::vector<PreviewBlock>>::failure(std::make_exception_ptr(std::runtime_error("x"))));
    settle();
    auto shows = [&](const QString& text) {
        for (auto* label : view.transcript().viewport()->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == text) return true;
        }
        return false;
    };
    EXPECT_TRUE(shows("Unable to load tool details."));
    QTest::mouseClick(chip("Read"), Qt::LeftButton);  // collapse
    settle();
    QTest::mouseClick(chip("Read"), Qt::LeftButton);  // expand: one retry
    settle();
    ASSERT_EQ(sessions.toolCalls.size(), 2u);
    sessions.toolCalls[1].second(Outcome<std::vector<PreviewBlock>>::success(
        {{.id = "k0", .type = ContentBlockType::toolCall, .content = "<img src=/etc/passwd>"},
         {.id = "r0", .type = ContentBlockType::toolResult, .content = "result text", .truncated = true}}));
    settle();
    EXPECT_TRUE(shows("Input"));
    EXPECT_TRUE(shows("Result"));
    EXPECT_TRUE(shows("Truncated"));
    QTest::mouseClick(chip("Read"), Qt::LeftButton);
    settle();
    QTest::mouseClick(chip("Read"), Qt::LeftButton);
    settle();
    EXPECT_EQ(sessions.toolCalls.size(), 2u);  // loaded blocks are kept
}

}  // namespace
}  // namespace vellowstrand
