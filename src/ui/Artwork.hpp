#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace vellowstrand {

// The application's own pictures, SVG files in a Qt resource: the application icon, one mark per
// agent and the symbols the views use. Marks and symbols are templates: only their shape counts,
// filled with the colour they are drawn in. The desktop's icon theme is never asked, so pictures
// look the same on every machine.
namespace Artwork {

// Every template picture, by the name views ask for (the agent marks "AgentClaudeCode", "AgentCodex",
// "AgentGemini", "AgentOpenCode", "MenuBarIcon" and the symbols such as "magnifyingglass").
QStringList templateNames();
bool contains(const QString& name);
QString resourcePath(const QString& name);

// Draws the picture's shape in `color`, scaled to fit `frame` with its aspect kept, centred.
// An unknown name draws nothing.
void paint(QPainter& painter, const QString& name, const QRectF& frame, const QColor& color);

// An icon for buttons and menus, drawn in `color` at whatever size it is asked for.
QIcon icon(const QString& name, const QColor& color);

// The application icon, in its own colours.
QIcon applicationIcon();

}  // namespace Artwork

}  // namespace vellowstrand
