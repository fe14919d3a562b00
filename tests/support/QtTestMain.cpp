#include <gtest/gtest.h>

#include <QApplication>

#include <curl/curl.h>

#include <cstdlib>

#include "support/IsolatedHome.hpp"

// Tests of the Qt layers run on the offscreen platform, in a private home, with one application.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vellowstrand::testing::IsolatedHome);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
