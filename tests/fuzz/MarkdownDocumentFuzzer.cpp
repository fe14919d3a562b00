// libFuzzer target: any bytes as a message's Markdown, built into a document and laid out at a
// bubble's width, as a transcript row does. Run it from a clang build (see tests/CMakeLists.txt):
//   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DVELLOWSTRAND_SANITIZE=ON -DVELLOWSTRAND_BENCHMARKS=OFF
//   cmake --build build/fuzz --target markdown_document_fuzzer
//   ASAN_OPTIONS=detect_leaks=0 build/fuzz/tests/markdown_document_fuzzer -max_total_time=600 CORPUS_DIR
//       tests/fixtures/markdown-seeds     (CORPUS_DIR: an empty folder that collects new inputs)
// Leaks are not checked here: Qt keeps font and format caches for the life of the process.
#include <QGuiApplication>
#include <QPalette>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "views/MarkdownDocument.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Font warnings would drown the fuzzer's own output; a fatal message still aborts.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Kept for the whole run: fonts and palettes need the application object.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    static QGuiApplication* application = new QGuiApplication(qtArgc, qtArgv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vellowstrand::MarkdownTheme theme =
        vellowstrand::MarkdownTheme::forBubble(QGuiApplication::palette(), false);
    const auto document =
        vellowstrand::buildMarkdownDocument(std::string_view(reinterpret_cast<const char*>(data), size), theme);
    document->setTextWidth(480);
    (void)document->size();
    return 0;
}
