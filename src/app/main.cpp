#include "app/VellowstrandApp.hpp"
#include "platform/ProcessMemory.hpp"

int main(int argc, char** argv) {
    vellowstrand::limitAllocatorArenas();
    return vellowstrand::VellowstrandApp::run(argc, argv);
}
