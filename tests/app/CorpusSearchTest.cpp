#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "app/AppModel.hpp"
#include "app/MainWindowContent.hpp"
#include "app/MainWindowController.hpp"
#include "app/MainWindowTestSupport.hpp"
#include "app/SearchWorkspace.hpp"
#include "app/SessionWindowController.hpp"
#include "app/VellowstrandApp.hpp"
#include "corpus/CorpusGenerator.hpp"
#include "store/SQLiteConnection.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "ui/Preferences.hpp"
#include "views/SearchResultsModel.hpp"
#include "views/SearchSessionRowDelegate.hpp"
#include "views/SearchView.hpp"
#include "views/SessionDetailContent.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionDetailView.hpp"
#include "views/SessionViewer.hpp"
#include "views/TranscriptPane.hpp"
#include "views/TranscriptView.hpp"

namespace vellowstrand {
namespace {

using testing::processEventsUntil;

// A few megabytes: enough sessions of every agent, with long prose, and quick under the sanitizers.
constexpr std::size_t corpusMegabytes = 3;
constexpr std::uint64_t corpusSeed = 25;
constexpr int phraseCount = 32;

// Phrases of two or three words from the searchable text of sessions spread over the archive, as
// a user remembers them.
std::vector<std::string> phrasesFromArchive(const std::filesystem::path& database) {
    SQLiteConnection archive(database, SQLiteConnection::OpenMode::readOnly);
    const std::int64_t documents = archive.scalarInt(
        "SELECT COUNT(*) FROM search_documents d JOIN sessions s ON s.id = d.session_id WHERE s.is_subagent = 0");
    auto bodies = archive.prepare(
        "SELECT d.body_text FROM search_documents d JOIN sessions s ON s.id = d.session_id "
        "WHERE s.is_subagent = 0 ORDER BY d.id");
    const std::int64_t stride = std::max<std::int64_t>(documents / (phraseCount * 2), 1);
    const QRegularExpression words(QStringLiteral("\\b[A-Za-z]{4,} [A-Za-z]{3,}( [A-Za-z]{4,})?\\b"));
    std::vector<std::string> phrases;
    for (std::int64_t row = 0; bodies.step() && static_cast<int>(phrases.size()) < phraseCount; ++row) {
        if (row % stride != 0) {
            continue;
        }
        const QString body = QString::fromStdString(bodies.columnText(0).value_or(""));
        // From the middle of the text, so that hits are not always at the start of a message.
        const auto match = words.match(body, body.size() / 2);
        if (match.hasMatch()) {
            phrases.push_back(match.captured().toStdString());
        }
    }
    return phrases;
}

// The whole application in this process on a home written by the corpus generator: 32 phrases
// drawn from what it imported are typed into the search field one after the other; each time the
// first result is opened, the process lives, and the hit shows in the row and in the transcript
// beside the list.
TEST(CorpusSearchTest, PhrasesFromAGeneratedHomeFindOpenAndShowTheirHits) {
    testing::FixtureHome home([](const std::filesystem::path& folder) {
        bench::CorpusGenerator(folder, corpusMegabytes, corpusSeed).generate(2);
    });
    Preferences preferences(QString::fromStdString((home.path() / "settings.conf").string()));
    VellowstrandApp::Options options;
    options.model.preferences = &preferences;
    options.model.dialogs = std::make_shared<testing::AnsweringDialogs>();
    options.preferences = &preferences;
    options.systemTrayAvailable = [] { return false; };
    VellowstrandApp application(options);
    AppModel& model = application.model();

    // The list fills as the first pass imports, without any typing.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return model.searchWorkspace() != nullptr && model.mainWindow() != nullptr &&
                   model.statistics().sessionCount > 0 && !model.searchWorkspace()->viewModel().results().empty();
        },
        std::chrono::seconds(120)));
    ASSERT_TRUE(processEventsUntil(
        [&] {
            for (const SourceKind source : agentSourceKinds) {
                const auto state = model.sourceStates().find(source);
                if (state == model.sourceStates().end() || state->second.state != SourceIndexState::ready) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(120)));
    const std::vector<std::string> phrases = phrasesFromArchive(home.databasePath());
    ASSERT_GE(phrases.size(), 30u);

    QWidget* window = application.mainWindow();
    ASSERT_NE(window, nullptr);
    SearchView& view = *model.mainWindow()->content()->searchView();
    SearchViewModel& viewModel = model.searchWorkspace()->viewModel();
    QListView& list = *view.resultsList();
    auto& delegate = *qobject_cast<SearchSessionRowDelegate*>(list.itemDelegate());
    auto& pane = dynamic_cast<TranscriptPane&>(*view.detailPane());
    int rowHits = 0;
    int transcriptHits = 0;
    std::vector<std::string> hiddenTranscriptHits;
    for (const std::string& phrase : phrases) {
        SCOPED_TRACE(phrase);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        view.searchField()->setFocus();
        view.searchField()->selectAll();
        QSignalSpy published(&viewModel, &SearchViewModel::resultsChanged);
        QTest::keyClicks(view.searchField(), QString::fromStdString(phrase));
        ASSERT_TRUE(processEventsUntil(
            [&] { return !published.isEmpty() && viewModel.query() == phrase && !viewModel.results().empty(); },
            std::chrono::seconds(15)));
        const SearchResult first = viewModel.results().front();

        // The row is drawn; when its snippet holds the hit (a result may match words that stand
        // apart, outside its snippet), the hit lies wholly within the lines the row shows.
        list.viewport()->grab();
        const QModelIndex row = list.model()->index(0, 0);
        const QVariantList emphasis = row.data(SearchResultsModel::emphasisRole).toList();
        if (!emphasis.isEmpty()) {
            ++rowHits;
            QStyleOptionViewItem option;
            option.initFrom(&list);
            option.rect = list.visualRect(row);
            const auto shown = delegate.shownSnippet(option, row);
            const QPoint hit = emphasis.front().toPoint();
            EXPECT_LE(shown.from, hit.x()) << first.snippet;
            EXPECT_GE(shown.to, hit.x() + hit.y()) << first.snippet;
        }

        // A click opens the first result (the search may have kept an earlier selection) in the
        // transcript beside the list, at its hit.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualRect(row).center());
        ASSERT_EQ(viewModel.selectedSessionID(), first.sessionID);
        SessionDetailModel& detail = pane.model();
        ASSERT_TRUE(processEventsUntil([&] {
            return testing::shownSession(detail) == first.sessionID && detail.highlightedBlockID() == first.matchedBlockID;
        }));
        const int item = first.matchedBlockID ? detail.content()->itemIndexOfBlock(*first.matchedBlockID) : -1;
        if (item >= 0) {
            ++transcriptHits;
            TranscriptView& transcript = pane.view().transcript();
            const bool visible = processEventsUntil(
                [&] {
                    const auto built = transcript.builtRows().find(item);
                    return built != transcript.builtRows().end() && built->second->isVisible() &&
                           transcript.viewport()->rect().intersects(built->second->geometry());
                },
                std::chrono::seconds(10));
            if (!visible) {
                hiddenTranscriptHits.push_back(phrase);
            }
        }

        // Return opens it in a window of its own.
        QTest::keyClick(view.searchField(), Qt::Key_Return);
        SessionWindowController* sessionWindow = model.mainWindow()->sessionWindow();
        ASSERT_NE(sessionWindow, nullptr);
        ASSERT_TRUE(processEventsUntil(
            [&] { return testing::shownSession(sessionWindow->viewer().model()) == first.sessionID; }));
        EXPECT_FALSE(sessionWindow->viewer().model().content()->transcriptItems().empty());
        sessionWindow->window().hide();
    }
    std::cerr << rowHits << " rows showed their hit; " << transcriptHits << " transcripts had it in a text row\n";
    // Every hit the transcript shows in a text row ends in view, after the animated scroll.
    for (const std::string& phrase : hiddenTranscriptHits) {
        ADD_FAILURE() << "hit not scrolled into view: " << phrase;
    }
    EXPECT_GE(rowHits, static_cast<int>(phrases.size()) / 2) << "most first results show the hit in their row";
    EXPECT_GT(transcriptHits, 0) << "some hits are in text the transcript shows";
}

}  // namespace
}  // namespace vellowstrand
