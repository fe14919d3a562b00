// libFuzzer target: any bytes as a message's Markdown, built into a document and laid out at a
// bubble's width, as a transcript row does. Built by clang only (g++ has no libFuzzer), in a release
// build with the sanitizers; bench/README.md ("Fuzzing the Markdown documents") says how to build
// and run it. Leaks are not checked here: Qt keeps font and format caches for the life of the process.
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
