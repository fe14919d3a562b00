#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "views/MarkdownDocument.hpp"

class QTextDocument;

namespace vellowstrand {

// One document being built away from the UI thread, shared by the thread that builds it and the
// UI thread that waits for it or gives up on it.
class MarkdownBuild {
public:
    // A parse that takes longer than `deadline` is not written into a document. The build is
    // wanted while `watcher` lives (what shows the message holds it): one that is no longer
    // shown by the time its turn comes is dropped unbuilt.
    MarkdownBuild(std::chrono::nanoseconds deadline, std::weak_ptr<const void> watcher)
        : deadline_(deadline), watcher_(std::move(watcher)) {}

    // Building thread.
    std::chrono::nanoseconds deadline() const { return deadline_; }
    // Neither abandoned nor unwatched.
    bool isWanted() const;
    bool isAbandoned() const;
    // Keeps the document `write` makes, unless the build was abandoned; an abandon meanwhile
    // waits for the write, so nothing is written once the UI thread has given up.
    void complete(const std::function<std::unique_ptr<QTextDocument>()>& write);
    // Ends the build without a document: it was not wanted, or its parse overran the deadline.
    void giveUp();

    // UI thread.
    // Waits up to `patience` for the build to end; then takes its document, if it made one.
    std::unique_ptr<QTextDocument> take(std::chrono::nanoseconds patience);
    bool hasEnded() const;
    // The document is no longer wanted: a build not yet written writes nothing, one written is
    // dropped here.
    void abandon();

private:
    const std::chrono::nanoseconds deadline_;
    const std::weak_ptr<const void> watcher_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    // Guarded by mutex_.
    bool abandoned_ = false;
    bool hasEnded_ = false;
    std::unique_ptr<QTextDocument> document_;
};

// Builds the documents of Markdown messages away from the UI thread, whose turns the parser's
// time on some texts would otherwise hold for seconds.
class MarkdownBuilder {
public:
    virtual ~MarkdownBuilder() = default;

    // Starts building `markdown` under `theme` (made on the UI thread) while `watcher` lives.
    // `ended` runs on the building thread once the build has ended, with a document or without,
    // unless it was abandoned.
    virtual std::shared_ptr<MarkdownBuild> start(std::string markdown, MarkdownTheme theme,
                                                 std::chrono::nanoseconds deadline, std::weak_ptr<const void> watcher,
                                                 std::function<void()> ended) = 0;

    // One worker thread, the latest request built first (what was asked for last is what the
    // screen shows; the parser runs one text at a time anyway), which leaves a second after its
    // last build. It is never stopped: quitting does not wait for
    // a parse, and an abandoned build touches nothing of Qt once its parse ends.
    static MarkdownBuilder& worker();
    // Waits until the worker has ended its builds and its thread has left: a program that ends
    // on its own schedule (a test run) leaves no thread behind its statics' teardown.
    static void waitForIdleWorker();
};

}  // namespace vellowstrand
