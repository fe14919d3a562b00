// The application's plain start-up window, over the indexed fixture archive.

#include "app/AppModel.hpp"
#include "app/StatusWindow.hpp"
#include "tools/screenshots/Scene.hpp"

namespace vellowstrand::screenshots {

namespace {

std::unique_ptr<QWidget> statusWindow(SceneContext& context) {
    return std::make_unique<StatusWindow>(context.appModel());
}

const SceneRegistration statusWindowScene{{QStringLiteral("status-window"), QSize(1280, 800), statusWindow}};

}  // namespace

}  // namespace vellowstrand::screenshots
