#pragma once

#include <QWidget>

#include <functional>

#include "app/AppCommands.hpp"

class QLabel;
class QLayout;

namespace vellowstrand::screenshots {

// Small pieces the gallery scenes are built from.

// A widget that paints through a function, at a fixed size.
class PaintedBox : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const QWidget&)>;
    PaintedBox(QSize size, Painter painter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Painter painter_;
};

// A card: the surface colour inside the card border, around `content`.
class Card : public QWidget {
public:
    explicit Card(QLayout* content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// A one-pixel hairline across (horizontal) or along (vertical) its place, with a leading inset.
QWidget* divider(Qt::Orientation orientation, int inset = 0, int length = 0);

// Commands that do nothing: the pictures only show their menus.
class InertTarget : public AppCommands::Target {
    void showAboutPanel() override {}
    void showSettings() override {}
    void showFeedback(FeedbackCategory) override {}
    void openPrivacyPolicy() override {}
    void quit() override {}
};

// A small caption in the secondary colour that names what follows.
QLabel* caption(const QString& text);

// The page every gallery is laid on: the window colour with a margin.
QWidget* galleryPage(QLayout* content);

}  // namespace vellowstrand::screenshots
