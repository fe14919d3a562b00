/*
 * Swaps Qt's message handler for one that stores messages and turns a fatal one into a single line
 * and an exit. The guard object holds no data: the constructor, the handler and the destructor
 * share one process-wide record under its mutex.
 */
#include "app/PlatformStartGuard.hpp"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace vellowstrand {

namespace {

struct HeldMessage {
    QtMsgType type;
    // The context's texts are string literals and category names that live as long as the process.
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

struct Holding {
    std::mutex mutex;
    bool active = false;
    std::string failureLine;
    std::vector<HeldMessage> messages;
    QtMessageHandler previous = nullptr;
};

// Qt's handler is a plain function without a user pointer, so its state has to be reachable from
// here.
Holding& holding() {
    static Holding instance;
    return instance;
}

void holdOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    auto& state = holding();
    std::lock_guard lock(state.mutex);
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", state.failureLine.c_str());
        // _exit runs no destructors or exit handlers, so the line is flushed by hand.
        std::fflush(stderr);
        ::_exit(1);
    }
    state.messages.push_back({type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

PlatformStartGuard::PlatformStartGuard(std::string failureLine) {
    auto& state = holding();
    std::lock_guard lock(state.mutex);
    assert(!state.active);
    state.active = true;
    state.failureLine = std::move(failureLine);
    state.previous = qInstallMessageHandler(holdOrFail);
}

PlatformStartGuard::~PlatformStartGuard() {
    auto& state = holding();
    std::vector<HeldMessage> messages;
    {
        std::lock_guard lock(state.mutex);
        // The earlier handler must be back before the replay below, or the messages would be
        // stored again.
        qInstallMessageHandler(state.previous);
        messages = std::move(state.messages);
        state.messages.clear();
        state.active = false;
    }
    // Replayed after the lock is released, so a handler may take its time or log.
    for (const auto& message : messages) {
        const QMessageLogContext context(message.file, message.line, message.function, message.category);
        qt_message_output(message.type, context, message.text);
    }
}

}  // namespace vellowstrand
