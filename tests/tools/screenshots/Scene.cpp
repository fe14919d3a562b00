#include "tools/screenshots/Scene.hpp"

#include <algorithm>

namespace vellowstrand::screenshots {

namespace {

// A function-local list, so registrations of other files' statics find it built.
std::vector<Scene>& scenes() {
    static std::vector<Scene> list;
    return list;
}

}  // namespace

SceneRegistration::SceneRegistration(Scene scene) { scenes().push_back(std::move(scene)); }

std::vector<Scene> registeredScenes() {
    std::vector<Scene> sorted = scenes();
    std::sort(sorted.begin(), sorted.end(), [](const Scene& a, const Scene& b) { return a.name < b.name; });
    return sorted;
}

}  // namespace vellowstrand::screenshots
