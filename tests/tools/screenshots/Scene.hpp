#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {
class AppModel;
}

namespace vellowstrand::screenshots {

// What scenes share during one run of the renderer. The application model is built on first use,
// over a private copy of the fixture home, and kept for every later scene of the run.
class SceneContext {
public:
    virtual ~SceneContext() = default;
    // The palette the pictures of this pass are drawn in; the application palette is already set.
    virtual Appearance appearance() const = 0;
    // A started model whose archive holds the fixture home's sessions, indexed, every source settled.
    virtual AppModel& appModel() = 0;
};

// One picture subject: a view in one state. The renderer draws each scene in a light and a dark
// palette, at its design size and at its minimum size (the widget's minimum size when set, else its
// minimum size hint), into "<name>-<light|dark>-<design|minimum>.png".
struct Scene {
    // File-name stem: lower-case words joined by '-', e.g. "search-view-empty".
    QString name;
    // The size the design gives. An invalid size takes the widget's size hint; a width with a zero
    // height takes the height the widget asks for at that width (a panel of fixed width).
    QSize designSize;
    // Builds the widget afresh for each picture, as a top-level widget.
    std::function<std::unique_ptr<QWidget>(SceneContext&)> build;
};

// Registers a scene with the renderer; define one at namespace scope per scene, in any .cpp file of
// tests/tools/screenshots/ (the folder is globbed):
//   const SceneRegistration searchEmpty{{"search-view-empty", QSize(1280, 800), buildSearchEmpty}};
struct SceneRegistration {
    explicit SceneRegistration(Scene scene);
};

// Every registered scene, in order of name.
std::vector<Scene> registeredScenes();

}  // namespace vellowstrand::screenshots
