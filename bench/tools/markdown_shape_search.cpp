// Looks for Markdown shapes that cost the parser far more than their size: a piece of one to
// three random tokens, repeated to 64 Ki characters, is parsed as a message's Markdown reaches
// the parser (ParsedMarkdown); every shape whose parse takes more CPU time than the threshold is
// printed. Runs for a
// given number of seconds; bench/README.md ("Shapes the parser pays for") has the command.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "views/MarkdownDocument.hpp"

namespace {

// Markdown's punctuation, the autolink extension's triggers, letters of several scripts, spaces
// and line ends.
const std::vector<std::string> tokens = {
    "<", ">", "ftp://", "http://", "https://", "www.", "mailto:", "xmpp:", "@", ".", "_", "*", "~", "(", ")",
    "[", "]", "!", "`", "|", "-", ":", "\\", "&", ";", "#", "\"", "'", "a", "Z", "7", "\xc3\xa9", "\xe6\xbc\xa2",
    "\xd0\xb6", " ", "\t", "\n", "\n\n", "<a ", "<!--", "-->", "&#", "=",
};

std::size_t characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// A piece repeated to `characters` characters.
std::string repeatedPiece(const std::string& piece, std::size_t characters = 64 * 1024) {
    std::string text;
    const std::size_t pieceCharacters = std::max<std::size_t>(1, characterCount(piece));
    for (std::size_t shown = 0; shown + pieceCharacters <= characters; shown += pieceCharacters) text += piece;
    return text;
}

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The parse's CPU time: other processes on a busy machine do not stretch it.
double parseMilliseconds(const std::string& text) {
    const double start = threadCpuMilliseconds();
    { vellowstrand::ParsedMarkdown parsed(text); }
    return threadCpuMilliseconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--piece") {
        // One piece, its escapes (\n, \t) read: the median of five parses.
        std::string piece;
        for (const char* at = argv[2]; *at; ++at) {
            if (at[0] == '\\' && (at[1] == 'n' || at[1] == 't')) piece += *++at == 'n' ? '\n' : '\t';
            else piece += *at;
        }
        const std::string text = repeatedPiece(piece, argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 64 * 1024);
        std::vector<double> times;
        for (int round = 0; round < 5; ++round) times.push_back(parseMilliseconds(text));
        std::sort(times.begin(), times.end());
        std::printf("%8.1f ms  \"%s\" (%zu bytes)\n", times[2], argv[2], text.size());
        return 0;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const double thresholdMs = argc > 2 ? std::atof(argv[2]) : 50;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
    std::mt19937 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int tried = 0;
    double slowest = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string piece;
        const int count = 1 + static_cast<int>(random() % 3);
        for (int index = 0; index < count; ++index) piece += tokens[random() % tokens.size()];
        const std::string text = repeatedPiece(piece);
        const double ms = parseMilliseconds(text);
        ++tried;
        if (ms > slowest) slowest = ms;
        if (ms > thresholdMs) {
            std::printf("%8.1f ms  \"", ms);
            for (const char byte : piece) {
                if (byte == '\n') std::printf("\\n");
                else if (byte == '\t') std::printf("\\t");
                else std::putchar(byte);
            }
            std::printf("\" x %zu\n", 64 * 1024 / std::max<std::size_t>(1, characterCount(piece)));
            std::fflush(stdout);
        }
    }
    std::printf("%d shapes in %.0f s, slowest %.1f ms\n", tried, seconds, slowest);
    return 0;
}
