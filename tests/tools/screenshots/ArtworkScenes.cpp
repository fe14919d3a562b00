// Every picture of the artwork resource: the symbols and agent marks in the text colour, and the
// application icon in its own colours.

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "tools/screenshots/Scene.hpp"
#include "tools/screenshots/SceneWidgets.hpp"
#include "ui/Artwork.hpp"
#include "ui/DesignFonts.hpp"
#include "ui/DesignTokens.hpp"

namespace vellowstrand::screenshots {

namespace {

constexpr int columns = 6;

QWidget* symbolCell(const QString& name) {
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* symbol = new PaintedBox(QSize(28, 28), [name](QPainter& painter, const QRectF& frame, const QWidget& host) {
        Artwork::paint(painter, name, frame.adjusted(2, 2, -2, -2), DesignTokens::label(host.palette()));
    });
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    // Long dotted names wrap after their dots.
    auto* label = new QLabel(QString(name).replace(QLatin1Char('.'), QStringLiteral(".\u200B")));
    label->setTextFormat(Qt::PlainText);
    label->setFont(DesignFonts::caption());
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFixedWidth(118);
    // A wrapped label's minimum size hint is one line; the gallery's minimum size needs all of them.
    label->setMinimumHeight(label->heightForWidth(118));
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return cell;
}

std::unique_ptr<QWidget> artworkGallery(SceneContext&) {
    auto* page = new QVBoxLayout;
    page->setSpacing(10);
    page->addWidget(caption(QStringLiteral("APPLICATION ICON")));
    auto* icons = new QHBoxLayout;
    icons->setSpacing(16);
    for (const int size : {16, 32, 64, 128}) {
        icons->addWidget(new PaintedBox(QSize(size, size), [size](QPainter& painter, const QRectF& frame, const QWidget&) {
            painter.drawPixmap(frame.toRect(), Artwork::applicationIcon().pixmap(size, size));
        }), 0, Qt::AlignBottom);
    }
    icons->addStretch(1);
    page->addLayout(icons);
    page->addSpacing(6);
    page->addWidget(caption(QStringLiteral("AGENT MARKS, TRAY ICON AND SYMBOLS")));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    const QStringList names = Artwork::templateNames();
    for (int index = 0; index < names.size(); ++index) {
        grid->addWidget(symbolCell(names[index]), index / columns, index % columns);
    }
    page->addLayout(grid);
    page->addStretch(1);
    return std::unique_ptr<QWidget>(galleryPage(page));
}

const SceneRegistration artwork{{QStringLiteral("artwork"), QSize(), artworkGallery}};

}  // namespace

}  // namespace vellowstrand::screenshots
