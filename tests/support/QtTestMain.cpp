#include <gtest/gtest.h>

#include <QApplication>

#include <curl/curl.h>

#include <cstdlib>

#include "support/IsolatedHome.hpp"
#include "views/MarkdownBuilder.hpp"

// Tests of the Qt layers run on the offscreen platform, in a private home, with one application.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The global shortcut grabs keys on the X server it finds: never the user's own display. The
    // tests that need one start a private server.
    unsetenv("DISPLAY");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vellowstrand::testing::IsolatedHome);
    QApplication application(argc, argv);
    const int status = RUN_ALL_TESTS();
    // A parse still running on the worker would otherwise outlive the statics it uses.
    vellowstrand::MarkdownBuilder::waitForIdleWorker();
    return status;
}
