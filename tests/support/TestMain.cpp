/*
 * Runs the GoogleTest suite with IsolatedHome registered as a global environment.
 */
#include <gtest/gtest.h>

#include "support/IsolatedHome.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vellowstrand::testing::IsolatedHome);
    return RUN_ALL_TESTS();
}
