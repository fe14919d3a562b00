// Writes a seeded, realistic corpus of agent sessions laid out like a home folder.
//   vellowstrand_corpus OUTPUT_FOLDER SIZE_MB SEED
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "corpus/CorpusGenerator.hpp"

// Returns 2 for a wrong argument count, 1 when reading the numbers or generating throws, and 0
// once the summary is printed.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SIZE_MB SEED\n", argv[0]);
        return 2;
    }
    try {
        const auto started = std::chrono::steady_clock::now();
        // std::stoul and std::stoull throw on text that does not start with a number, so such an
        // argument ends in the catch below with its message on stderr.
        vellowstrand::bench::CorpusGenerator generator(argv[1], std::stoul(argv[2]), std::stoull(argv[3]));
        const auto summary = generator.generate(4);
        // Taken before the printing, so the time covers construction and generation only.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("corpus %s: %.1f MB in %zu session files and %zu OpenCode sessions, %zu messages "
                    "(largest session %zu), about %zu searchable texts, written in %.1f s\n",
                    argv[1], static_cast<double>(summary.totalBytes()) / 1e6, summary.sessionFiles,
                    summary.openCodeSessions, summary.messages, summary.largestSessionMessages, summary.searchableTexts, seconds);
        // `bytes` is read by position, so these labels must keep its order. Megabytes are decimal:
        // 5000000 bytes print as 5.0 MB.
        std::printf("  Claude Code %.1f MB, Codex %.1f MB, Gemini CLI %.1f MB, OpenCode %.1f MB\n",
                    static_cast<double>(summary.bytes[0]) / 1e6, static_cast<double>(summary.bytes[1]) / 1e6,
                    static_cast<double>(summary.bytes[2]) / 1e6, static_cast<double>(summary.bytes[3]) / 1e6);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vellowstrand_corpus: %s\n", error.what());
        return 1;
    }
}
