// Runs the 30 benchmark searches back to back on a database that another process writes, as a
// user searching while an import runs: every search reads through the search service's own
// connections. Waits for the archive to exist and take searches; runs until SECONDS have passed.
//   vellowstrand_search_loop DATABASE SECONDS
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "store/SearchService.hpp"
#include "support/BenchQueries.hpp"

using namespace vellowstrand;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE SECONDS\n", argv[0]);
        return 2;
    }
    const std::filesystem::path database = argv[1];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[2]));
    std::size_t searches = 0;
    std::size_t failures = 0;
    while (!std::filesystem::exists(database) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    SearchService service(database);
    while (std::chrono::steady_clock::now() < end) {
        for (const std::string& query : bench::benchQueries()) {
            try {
                service.search(query, std::nullopt, SessionLifecycleFilter::active).get();
                ++searches;
            } catch (const std::exception&) {
                // Not migrated yet, or busy for a moment: the next search tries again.
                ++failures;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    std::printf("search loop: %zu searches, %zu failed\n", searches, failures);
    return 0;
}
