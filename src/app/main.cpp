#include <QApplication>

#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/AppModel.hpp"
#include "app/TerminationSignals.hpp"
#include "ui/Artwork.hpp"

namespace {

bool hasDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    // A launcher may hand down an ignored SIGCHLD; then no child's exit status could be read.
    std::signal(SIGCHLD, SIG_DFL);
    if (!hasDisplay()) {
        std::fprintf(stderr,
                     "vellowstrand: no display found (DISPLAY and WAYLAND_DISPLAY are unset); "
                     "set QT_QPA_PLATFORM=offscreen to run without one\n");
        return 1;
    }
    // Before any thread starts: the feedback request's HTTPS library sets itself up once.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellowstrand"));
    QApplication::setOrganizationName(QStringLiteral("Vellowstrand"));
    QApplication::setDesktopFileName(QStringLiteral("vellowstrand"));
    QApplication::setWindowIcon(vellowstrand::Artwork::applicationIcon());
    // Closing the main window hides it; the application goes on until Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    vellowstrand::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &vellowstrand::TerminationSignals::received, &application, &QApplication::quit);

    int status = 0;
    {
        // The launch shows the main window (unless under a test harness), then starts up.
        vellowstrand::AppModel model(vellowstrand::AppModel::Options{});
        status = QApplication::exec();
        // The model stops the indexing, the services and the writer here, before Qt goes away.
    }
    return status;
}
