// Renders every registered scene offscreen into PNG files, from fixture data only:
//   vellowstrand_screenshots DIR [SCENE...]
// Fonts (DejaVu), style (Fusion), palettes, locale and animations (off) are fixed, so pictures come out the same on
// every machine.

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPixmap>
#include <QStyleFactory>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/AppModel.hpp"
#include "platform/Log.hpp"
#include "store/DomainTypes.hpp"
#include "support/FixtureHome.hpp"
#include "support/QtWait.hpp"
#include "tools/screenshots/Scene.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"
#include "views/TranscriptView.hpp"

namespace vellowstrand::screenshots {

namespace {

QPalette makePalette(Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    const QColor window = dark ? QColor(50, 50, 52) : QColor(236, 236, 236);
    const QColor base = dark ? QColor(30, 30, 31) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(28, 28, 30);
    const QColor button = dark ? QColor(64, 64, 66) : QColor(246, 246, 246);
    // This constructor derives the remaining roles, such as the bevel shades, from the button and
    // window colours; the calls below then replace the roles that need exact values.
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(38, 38, 40) : QColor(244, 245, 245));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        // Without a colour group the call sets the role for the active, inactive and disabled
        // groups alike, so the fainter disabled colour has to be set after it.
        palette.setColor(role, text);
        QColor disabled = text;
        disabled.setAlphaF(0.35f);
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(140, 140, 140) : QColor(128, 128, 128));
    palette.setColor(QPalette::Highlight, QColor(41, 79, 107));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, dark ? QColor(110, 170, 230) : QColor(30, 90, 160));
    return palette;
}

const char* appearanceName(Appearance appearance) { return appearance == Appearance::dark ? "dark" : "light"; }

// The application model over the private fixture home (the user's default archive location there),
// built once a scene asks for it.
class RunContext : public SceneContext {
public:
    Appearance appearance() const override { return appearance_; }
    void setAppearance(Appearance appearance) { appearance_ = appearance; }

    AppModel& appModel() override {
        // Built on the first request and then kept, so later scenes and the dark pass reuse the
        // same indexed archive.
        if (!model_) {
            model_ = std::make_unique<AppModel>(AppModel::Options{.databasePath = {}, .launch = false});
            model_->start();
            const bool settled = testing::processEventsUntil([this] { return settledModel(); }, std::chrono::seconds(60));
            // A timeout is only reported: the model is still returned and the scenes are drawn
            // with whatever it holds. The lines printed here tell which source was not ready.
            if (!settled) {
                std::fprintf(stderr, "vellowstrand_screenshots: the fixture model did not settle (ready %d, sessions %lld)\n",
                             model_->isReady(), static_cast<long long>(model_->statistics().sessionCount));
                std::fprintf(stderr, "  %s\n", model_->startupError().value_or(model_->statusMessage()).c_str());
                for (const auto& [source, update] : model_->sourceStates()) {
                    std::fprintf(stderr, "  %s: %s %s\n", std::string(rawValue(source)).c_str(),
                                 std::string(rawValue(update.state)).c_str(), update.detail.value_or("").c_str());
                }
            }
        }
        return *model_;
    }

private:
    bool settledModel() const {
        // No indexing follows a failed start, so this ends the wait at once instead of after 60
        // seconds.
        if (model_->startupError()) {
            return true;
        }
        if (!model_->isReady()) {
            return false;
        }
        // A source without an entry has not reported yet and counts as unsettled, just like one
        // that is checking or indexing.
        for (const SourceKind source : agentSourceKinds) {
            const auto state = model_->sourceStates().find(source);
            if (state == model_->sourceStates().end() || state->second.state == SourceIndexState::checking ||
                state->second.state == SourceIndexState::indexing) {
                return false;
            }
        }
        // Expects as many sessions in the fixture home as there are agent source kinds. If the
        // fixtures gain or lose a session without a change here, the wait runs its full 60
        // seconds.
        return model_->statistics().sessionCount == static_cast<std::int64_t>(agentSourceKinds.size());
    }

    Appearance appearance_ = Appearance::light;
    std::unique_ptr<AppModel> model_;
};

// The offscreen platform says, for every window, that it cannot pass size hints on; nothing to act on.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("propagateSizeHints"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void settle() {
    // Handling an event can post further ones, such as a layout request after a resize, so the
    // queue is worked through more than once. This does not wait for timers or other threads.
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::processEvents();
    }
}

QSize designSize(const Scene& scene, const QWidget& widget) {
    // QSize(1280, 800) is returned as it is, QSize(320, 0) keeps the width and asks the widget for
    // the height, and a default QSize() is invalid and gives the size hint.
    const QSize given = scene.designSize;
    if (given.width() > 0 && given.height() == 0) {
        const int height = widget.hasHeightForWidth() ? widget.heightForWidth(given.width()) : widget.sizeHint().height();
        return QSize(given.width(), height);
    }
    return given.isValid() ? given : widget.sizeHint();
}

bool render(const Scene& scene, RunContext& context, const QDir& folder) {
    bool written = true;
    for (const char* variant : {"design", "minimum"}) {
        // Each variant gets a new widget, so nothing the first size did to the layout or selection
        // shows in the second picture.
        std::unique_ptr<QWidget> widget = scene.build(context);
        // Must be set before show(): the widget then goes through showing and layout without a
        // window appearing.
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        // Polishing applies the style and font, which the size hints read below depend on.
        widget->ensurePolished();
        QSize size = designSize(scene, *widget);
        if (QStringLiteral("minimum") == QLatin1String(variant)) {
            // isEmpty() is true when either side is zero. A scene that sets only a minimum height
            // of 640 has 0 by 640 and so takes the hint, and resize() still raises the height to
            // 640.
            size = widget->minimumSize().isEmpty() ? widget->minimumSizeHint() : widget->minimumSize();
        }
        widget->resize(size);
        widget->show();
        settle();
        // Messages show rendered, not as written while their rendering is built.
        testing::processEventsUntil([&] {
            // With no transcript in the scene, all_of over the empty list is true and the wait
            // ends at once.
            const auto transcripts = widget->findChildren<TranscriptView*>();
            return std::all_of(transcripts.begin(), transcripts.end(),
                               [](TranscriptView* transcript) { return transcript->state().pendingDocuments() == 0; });
        });
        settle();
        const QString file = folder.filePath(
            QStringLiteral("%1-%2-%3.png").arg(scene.name, appearanceName(context.appearance()), variant));
        const bool saved = widget->grab().save(file);
        std::printf("%s %s %dx%d\n", saved ? "wrote" : "FAILED", qPrintable(file), widget->width(), widget->height());
        // One failed file makes the result false, but the remaining pictures are still drawn.
        written = written && saved;
    }
    return written;
}

}  // namespace

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vellowstrand_screenshots DIR [SCENE...]\n");
        return 2;
    }
    // Qt reads these variables while the application object is constructed, so they are set before
    // it.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    Log::setSink([](const LogRecord&) {});
    // Declared before the application and the context, so the fixture home is removed only after
    // both are gone.
    const testing::FixtureHome home;
    const std::filesystem::path temporary = home.path() / "tmp";
    std::filesystem::create_directories(temporary);
    // Temporary folders that scenes create now fall inside the fixture home and go away with it.
    setenv("TMPDIR", temporary.c_str(), 1);
    const std::filesystem::path runtime = home.path() / "run";
    std::filesystem::create_directories(runtime);
    // A runtime directory has to be accessible to its owner alone, which is the mode 0700 set
    // here.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    qInstallMessageHandler(quietMessages);

    QApplication application(argc, argv);
    // Destroyed before the application, as the model's timers need it.
    RunContext context;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's resolution, as one in points would.
    font.setPixelSize(13);
    QApplication::setFont(font);
    DesignFonts::pinFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
                              QStringLiteral("DejaVu Serif")});
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Every state is drawn where it ends, not part way through a transition.
    DesignTokens::setAnimationsEnabled(false);

    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "vellowstrand_screenshots: cannot create %s\n", argv[1]);
        return 1;
    }
    QStringList wanted;
    for (int index = 2; index < argc; ++index) {
        wanted << QString::fromLocal8Bit(argv[index]);
    }
    bool allWritten = true;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        context.setAppearance(appearance);
        // Set before any scene of the pass is built, because widgets may copy palette colours when
        // they are created.
        QApplication::setPalette(makePalette(appearance));
        for (const Scene& scene : registeredScenes()) {
            // Without names on the command line, every scene is drawn.
            if (wanted.isEmpty() || wanted.contains(scene.name)) {
                // render() stands on the left so that it runs even after an earlier failure; the
                // other way round, && would skip the remaining scenes.
                allWritten = render(scene, context, folder) && allWritten;
            }
        }
    }
    return allWritten ? 0 : 1;
}

}  // namespace vellowstrand::screenshots

int main(int argc, char** argv) { return vellowstrand::screenshots::run(argc, argv); }
