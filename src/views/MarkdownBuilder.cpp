#include "views/MarkdownBuilder.hpp"

#include <QCoreApplication>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <limits>

namespace vellowstrand {

bool MarkdownBuild::isWanted() const {
    return !isAbandoned() && !watcher_.expired();
}

bool MarkdownBuild::isAbandoned() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return abandoned_;
}

void MarkdownBuild::complete(const std::function<std::unique_ptr<QTextDocument>()>& write) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!abandoned_) document_ = write();
        hasEnded_ = true;
    }
    ended_.notify_all();
}

void MarkdownBuild::giveUp() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        hasEnded_ = true;
    }
    ended_.notify_all();
}

std::unique_ptr<QTextDocument> MarkdownBuild::take(std::chrono::nanoseconds patience) {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_for(lock, patience, [this] { return hasEnded_; });
    return std::move(document_);
}

bool MarkdownBuild::hasEnded() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return hasEnded_;
}

void MarkdownBuild::abandon() {
    std::unique_ptr<QTextDocument> dropped;
    const std::lock_guard<std::mutex> lock(mutex_);
    abandoned_ = true;
    dropped = std::move(document_);
}

namespace {

class WorkerMarkdownBuilder : public MarkdownBuilder {
public:
    WorkerMarkdownBuilder() {
        pool_.setMaxThreadCount(1);
        // An idle worker leaves soon: the application ends with no thread of its own left.
        pool_.setExpiryTimeout(1000);
    }

    std::shared_ptr<MarkdownBuild> start(std::string markdown, MarkdownTheme theme, std::chrono::nanoseconds deadline,
                                         std::weak_ptr<const void> watcher, std::function<void()> ended) override {
        auto build = std::make_shared<MarkdownBuild>(deadline, std::move(watcher));
        QThread* uiThread = QCoreApplication::instance()->thread();
        pool_.start(
            [build, markdown = std::move(markdown), theme = std::move(theme), ended = std::move(ended), uiThread] {
                run(*build, markdown, theme, uiThread);
                // An abandoned build (its transcript gone, perhaps the application too) tells no one.
                if (!build->isAbandoned()) ended();
            },
            nextPriority());
        return build;
    }

    void waitForDone() { pool_.waitForDone(); }

private:
    static void run(MarkdownBuild& build, const std::string& markdown, const MarkdownTheme& theme, QThread* uiThread) {
        if (!build.isWanted()) return build.giveUp();
        const auto started = std::chrono::steady_clock::now();
        const ParsedMarkdown parsed(markdown);
        if (std::chrono::steady_clock::now() - started > build.deadline()) return build.giveUp();
        build.complete([&] {
            std::unique_ptr<QTextDocument> document = parsed.document(theme);
            // Handed to the UI thread from here, where it was made.
            document->moveToThread(uiThread);
            return document;
        });
    }

    // The pool runs higher priorities first: each build outranks every earlier one.
    int nextPriority() {
        if (lastPriority_ == std::numeric_limits<int>::max()) lastPriority_ = 0;
        return ++lastPriority_;
    }

    QThreadPool pool_;
    // UI thread only.
    int lastPriority_ = 0;
};

WorkerMarkdownBuilder& workerBuilder() {
    // Never destroyed: destroying the pool would wait for a parse under way.
    static auto* builder = new WorkerMarkdownBuilder;
    return *builder;
}

}  // namespace

MarkdownBuilder& MarkdownBuilder::worker() { return workerBuilder(); }

void MarkdownBuilder::waitForIdleWorker() { workerBuilder().waitForDone(); }

}  // namespace vellowstrand
