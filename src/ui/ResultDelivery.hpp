#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

#include "platform/Outcome.hpp"

namespace vellowstrand {

// Runs `work` on the UI thread on its next turn, but only while `guard` still exists. Callable
// from any thread. The call is posted to the application object, which outlives every guard,
// and the guard is checked on the UI thread, so a guard deleted meanwhile is never touched.
template <typename Guard, typename Work>
void postWhileAlive(const QPointer<Guard>& guard, Work work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, work = std::move(work)]() mutable {
            if (guard) {
                work();
            }
        },
        Qt::QueuedConnection);
}

// A completion for a worker's job that hands its outcome to `handler` on the UI thread while
// `guard` lives; once the guard is gone the outcome is dropped. Make it on the UI thread.
template <typename T, typename Handler>
Completion<T> onResultReady(QObject* guard, Handler handler) {
    QPointer<QObject> weakGuard(guard);
    auto sharedHandler = std::make_shared<Handler>(std::move(handler));
    return [weakGuard, sharedHandler](Outcome<T> outcome) {
        auto sharedOutcome = std::make_shared<Outcome<T>>(std::move(outcome));
        postWhileAlive(weakGuard, [sharedHandler, sharedOutcome] { (*sharedHandler)(std::move(*sharedOutcome)); });
    };
}

}  // namespace vellowstrand
