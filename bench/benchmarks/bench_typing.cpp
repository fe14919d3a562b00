// Typing: "t", "th", "the", "ther", "there" typed 80 ms apart. The search field waits 75 ms
// after a keystroke before it asks, so every keystroke here becomes a search that supersedes the
// one before; the figure is the time from the last keystroke until its answer arrives.
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "store/SearchService.hpp"
#include "support/BenchEnvironment.hpp"
#include "support/LatencySummary.hpp"

using namespace vellowstrand;
using namespace vellowstrand::bench;

namespace {

// This must stay longer than the debounce: the loop below issues a search for each prefix, which
// matches the field only if the wait runs out before the next key. At 80 and 75 ms it does so with
// 5 ms to spare.
constexpr auto keystrokeInterval = std::chrono::milliseconds(80);
constexpr auto debounce = std::chrono::milliseconds(75);
constexpr int trials = 20;
const std::vector<std::string> keystrokes{"t", "th", "the", "ther", "there"};

}  // namespace

int main(int argc, char** argv) {
    const BenchArguments arguments = benchArguments(argc, argv, "typing \"there\" into the search field");
    SearchService service(arguments.database);
    service.search("there", std::nullopt, SessionLifecycleFilter::active).get();  // warm the page cache

    std::vector<double> answers;
    std::vector<double> serviceTimes;
    std::size_t superseded = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::future<std::vector<SearchResult>>> searches;
        for (std::size_t index = 0; index < keystrokes.size(); ++index) {
            // Deadlines count from the start of the trial, so a slow search call doesn't push the
            // later ones back. The fifth search is due at 4 * 80 + 75 = 395 ms.
            std::this_thread::sleep_until(start + keystrokeInterval * index + debounce);
            searches.push_back(service.search(keystrokes[index], std::nullopt, SessionLifecycleFilter::active));
        }
        const auto asked = std::chrono::steady_clock::now();
        searches.back().get();
        const auto answered = std::chrono::steady_clock::now();
        // No key is really pressed; the moment is computed as start + 320 ms. The answer time thus
        // includes the 75 ms of debounce and any lateness in waking, which serviceTimes leaves
        // out.
        const auto lastKeystroke = start + keystrokeInterval * (keystrokes.size() - 1);
        answers.push_back(std::chrono::duration<double, std::milli>(answered - lastKeystroke).count());
        serviceTimes.push_back(std::chrono::duration<double, std::milli>(answered - asked).count());
        // The last future was consumed by get() above and can't be read a second time, so the loop
        // stops one short. A search that finished before it was superseded returns normally here
        // and isn't counted.
        for (std::size_t index = 0; index + 1 < searches.size(); ++index) {
            try {
                searches[index].get();
            } catch (const SearchCancelled&) {
                ++superseded;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::printf("typing: %d trials of \"t\" to \"there\", 80 ms apart; %zu of %zu earlier searches superseded\n",
                trials, superseded, static_cast<std::size_t>(trials) * (keystrokes.size() - 1));
    std::printf("  last keystroke to its answer  %s\n", LatencySummary::of(answers).text().c_str());
    std::printf("  of which the search service   %s\n", LatencySummary::of(serviceTimes).text().c_str());
    return 0;
}
