#include "app/VellowstrandApp.hpp"

int main(int argc, char** argv) { return vellowstrand::VellowstrandApp::run(argc, argv); }
