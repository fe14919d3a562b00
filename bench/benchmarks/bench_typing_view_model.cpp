// Typing through the search window's own path: "t", "th", "the", "ther", "there" set as the
// query of the real view model 80 ms apart, on the UI thread's event loop, with the real search
// service behind it. The view model waits 75 ms after each keystroke and drops every answer but
// the newest; the figure is the time from the last keystroke until the view model publishes its
// results, as the list would show them.
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "store/SearchService.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/LatencySummary.hpp"
#include "ui/Scheduler.hpp"
#include "views/SearchProvider.hpp"
#include "views/SearchViewModel.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

constexpr int keystrokeIntervalMilliseconds = 80;
constexpr int pauseBetweenTrialsMilliseconds = 400;
constexpr int trials = 20;
const std::vector<std::string> keystrokes{"t", "th", "the", "ther", "there"};

// Counts searches that reach the service, to show that the debounce lets few through.
class CountingProvider : public SearchProvider {
public:
    explicit CountingProvider(SearchService& service) : inner_(service) {}
    void search(std::string query, std::optional<SourceKind> source, SessionLifecycleFilter lifecycle,
                Completion<std::vector<SearchResult>> done) override {
        ++searches;
        inner_.search(std::move(query), source, lifecycle, std::move(done));
    }
    int searches = 0;

private:
    SearchServiceProvider inner_;
};

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "typing \"there\" through the search view model");
    QCoreApplication application(argc, argv);
    SearchService service(arguments.database);
    service.search("there", std::nullopt, SessionLifecycleFilter::active).get();  // warm the page cache
    CountingProvider provider(service);
    TimerScheduler scheduler;
    SearchViewModel viewModel(provider, scheduler);

    std::vector<double> answers;
    std::vector<int> searchesPerTrial;
    std::size_t resultCount = 0;
    std::chrono::steady_clock::time_point lastKeystroke;
    bool waiting = false;
    int trial = 0;
    int searchesBefore = 0;

    std::function<void()> startTrial;
    QObject::connect(&viewModel, &SearchViewModel::resultsChanged, [&] {
        if (!waiting || viewModel.query() != keystrokes.back()) {
            return;
        }
        waiting = false;
        answers.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastKeystroke).count());
        searchesPerTrial.push_back(provider.searches - searchesBefore);
        resultCount = viewModel.results().size();
        if (++trial == trials) {
            QCoreApplication::quit();
            return;
        }
        QTimer::singleShot(pauseBetweenTrialsMilliseconds, startTrial);
    });
    startTrial = [&] {
        viewModel.setQuery("");
        searchesBefore = provider.searches;
        for (std::size_t index = 0; index < keystrokes.size(); ++index) {
            QTimer::singleShot(static_cast<int>(index) * keystrokeIntervalMilliseconds, [&, index] {
                viewModel.setQuery(keystrokes[index]);
                if (index + 1 == keystrokes.size()) {
                    lastKeystroke = std::chrono::steady_clock::now();
                    waiting = true;
                }
            });
        }
    };
    QTimer::singleShot(pauseBetweenTrialsMilliseconds, startTrial);
    QCoreApplication::exec();

    int searches = 0;
    for (const int count : searchesPerTrial) {
        searches += count;
    }
    std::printf("typing through the view model: %d trials of \"t\" to \"there\", 80 ms apart; %d searches reached "
                "the service (%.1f a trial); %zu results listed\n",
                trials, searches, static_cast<double>(searches) / trials, resultCount);
    std::printf("  last keystroke to published results  %s\n", LatencySummary::of(answers).text().c_str());
    return 0;
}
