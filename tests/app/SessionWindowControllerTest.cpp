/*
 * Opens session windows against a fake provider and checks their geometry, their separate models
 * and what they show. A controller is built with a session id and the fixture's provider, resumer
 * and scheduler; showing it and then calling settle lets the load run and the view catch up. The
 * provider records each requested id, which is how the tests tell a fresh load from a transcript
 * that was kept.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <memory>
#include <vector>

#include "app/SessionWindowController.hpp"
#include "app/TerminalResumer.hpp"
#include "support/VirtualScheduler.hpp"
#include "views/PlaceholderView.hpp"
#include "views/SessionDetailModel.hpp"
#include "views/SessionDetailView.hpp"
#include "views/SessionViewer.hpp"

namespace vellowstrand {
namespace {

// Counts preview loads and answers each with a one-message session, or none for "gone".
class CountingSessions : public SessionProvider {
public:
    // The completion runs before this call returns, so no worker thread is involved and the order
    // of the recorded loads is the order of the requests.
    void loadPreview(std::string sessionID, Abandoned, Completion<std::optional<SessionPreview>> done) override {
        loads.push_back(sessionID);
        // A missing session is a successful outcome with no value, not a failure; the view has to
        // tell these apart from a loaded one.
        if (sessionID == "gone") {
            done(Outcome<std::optional<SessionPreview>>::success(std::nullopt));
            return;
        }
        SessionPreview preview;
        preview.id = sessionID;
        preview.messages.push_back({"m", MessageRole::user, {}, {}, {{.id = "b", .content = "hello"}}});
        done(Outcome<std::optional<SessionPreview>>::success(preview));
    }
    // The completion is dropped, so a test that waited for tool blocks would never get them.
    void loadToolBlocks(std::string, std::vector<std::string>, Completion<std::vector<PreviewBlock>>) override {}
    std::vector<std::string> loads;
};

class SessionWindowControllerTest : public ::testing::Test {
protected:
    // Advancing by zero lets work that is due now run without moving virtual time. Several event
    // passes follow because handling one event may post another. Call this after showing a window
    // and before reading its content.
    void settle() {
        scheduler.advance(std::chrono::nanoseconds::zero());
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    }
    // The tests keep their controllers in local variables, so those are destroyed before these
    // members they were built with.
    testing::VirtualScheduler scheduler;
    CountingSessions sessions;
    TerminalResumer resumer;
};

TEST_F(SessionWindowControllerTest, EachSessionGetsItsOwnCentredWindowAndModel) {
    std::vector<std::unique_ptr<SessionWindowController>> windows;
    for (const char* id : {"a", "b", "c"}) {
        windows.push_back(std::make_unique<SessionWindowController>(id, sessions, resumer, scheduler));
        windows.back()->showCentred();
    }
    settle();
    EXPECT_EQ(sessions.loads, (std::vector<std::string>{"a", "b", "c"}));
    for (auto& controller : windows) {
        QWidget& window = controller->window();
        EXPECT_EQ(window.size(), QSize(900, 720));
        EXPECT_EQ(window.minimumSize(), QSize(720, 520));
        EXPECT_EQ(window.windowTitle(), "Vellowstrand Session");
        // The frame geometry includes the title bar and borders, so it is the whole window that is
        // measured against the usable screen area, without panels or docks.
        const QPoint offset = window.frameGeometry().center() - window.screen()->availableGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 4);  // rectangles of even size have no exact centre
    }
    // Addresses are compared, because two windows sharing one model would show the same session.
    EXPECT_NE(&windows[0]->viewer().model(), &windows[1]->viewer().model());
    EXPECT_EQ(windows[1]->viewer().model().content()->session().id, "b");

    // Closing hides; showing again keeps the loaded transcript without a second load.
    windows[0]->window().close();
    EXPECT_FALSE(windows[0]->window().isVisible());
    windows[0]->showCentred();
    settle();
    // Still the three loads from the start; a reload on showing would make it four.
    EXPECT_EQ(sessions.loads.size(), 3u);
}

TEST_F(SessionWindowControllerTest, SessionNoLongerStoredShowsTheUnavailablePlaceholder) {
    SessionWindowController controller("gone", sessions, resumer, scheduler);
    controller.showCentred();
    settle();
    // The controller is shown and settled first, as the placeholder can only replace the loading
    // state once the empty answer has arrived.
    SessionDetailView& view = controller.viewer().detailView();
    EXPECT_EQ(view.page(), SessionDetailView::Page::placeholder);
    EXPECT_EQ(view.placeholder().title(), "Unable to load session");
    EXPECT_EQ(view.placeholder().description(), "This session is no longer available in the local index.");
}

}  // namespace
}  // namespace vellowstrand
