#include "app/ExitGuard.hpp"

#include <unistd.h>

namespace vellowstrand {

namespace {

// exit() destroys the calling thread's thread-local objects first, and only then runs the atexit
// handlers and the static destructors (OpenSSL's clean-up among them) in reverse order of
// registration: this object's destructor comes before all of them, however late they were
// registered. Ending there loses nothing committed: SQLite's write-ahead log keeps every committed
// transaction through a sudden end, and an open one rolls back at the next open. The status that
// exit() was given is out of reach here; Qt passes 1, and 1 ("failed") fits any other exit too.
struct ExitInterception {
    bool armed = false;
    ~ExitInterception() {
        if (armed) {
            ::_exit(1);
        }
    }
};

thread_local ExitInterception interception;

}  // namespace

ExitGuard::ExitGuard() { interception.armed = true; }

ExitGuard::~ExitGuard() { interception.armed = false; }

}  // namespace vellowstrand
