/*
 * Sets the allocator's thresholds first, then runs the application for its exit status.
 */
#include "app/VellowstrandApp.hpp"
#include "platform/ProcessMemory.hpp"

int main(int argc, char** argv) {
    vellowstrand::fixAllocatorThresholds();
    return vellowstrand::VellowstrandApp::run(argc, argv);
}
