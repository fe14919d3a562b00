/*
 * Turns the SVG resources into tinted pictures and icons. A paint call checks the name, works out
 * the size in device pixels and takes a tinted pixmap from Qt's pixmap cache, rendering the SVG
 * only on a miss. Icons go through the same paint call, so they share that cache. The application
 * icon skips the tinting and the cache and keeps its own colours. Everything here uses QPixmap,
 * which ties it to the UI thread.
 */
#include "ui/Artwork.hpp"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <array>
#include <cmath>

// Resources of a static library register only when something calls their initialiser.
static void registerArtworkResource() { Q_INIT_RESOURCE(artwork); }

namespace vellowstrand::Artwork {

namespace {

// The names that paint accepts: a picture missing from this list draws nothing, even if its SVG is
// in the resource.
constexpr std::array templateFiles = {
    "AgentClaudeCode",
    "AgentCodex",
    "AgentGemini",
    "AgentOpenCode",
    "MenuBarIcon",
    "archivebox",
    "archivebox.fill",
    "arrow.triangle.2.circlepath",
    "arrow.up.right",
    "bolt",
    "bubble.left.and.bubble.right",
    "checkmark",
    "checkmark.circle.fill",
    "chevron.backward",
    "chevron.left.forwardslash.chevron.right",
    "chevron.right",
    "clock",
    "cursorarrow.rays",
    "doc.text.magnifyingglass",
    "exclamationmark",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "gearshape",
    "hammer",
    "magnifyingglass",
    "minus",
    "photo.badge.exclamationmark",
    "questionmark.bubble",
    "square.and.pencil",
    "terminal",
    "trash",
    "wrench.and.screwdriver",
    "xmark.circle.fill",
};

// The static's initialiser runs on the first call only, so later calls cost just a check.
void ensureResource() {
    static const bool registered = [] {
        registerArtworkResource();
        return true;
    }();
    (void)registered;
}

QRectF fitted(const QSizeF& picture, const QRectF& frame) {
    // An empty size has no aspect to keep, so the whole frame is used.
    if (picture.isEmpty()) {
        return frame;
    }
    // A 20 by 10 picture in a 16 by 16 frame becomes 16 by 8, placed 4 below the top.
    QSizeF size = picture.scaled(frame.size(), Qt::KeepAspectRatio);
    QRectF result(QPointF(), size);
    result.moveCenter(frame.center());
    return result;
}

// The shape at `size` device pixels, filled with `color`; cached, since views repaint often.
QPixmap tintedPixmap(const QString& name, const QSize& size, const QColor& color) {
    // The key holds everything the pixels depend on. The colour is written as eight hex digits
    // with its alpha, so opaque red is ffff0000 and a fainter red gets its own entry.
    const QString key = QStringLiteral("vellowstrand-artwork:%1:%2x%3:%4")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is moved into the pixmap.
        QSvgRenderer renderer(resourcePath(name));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, fitted(renderer.viewBoxF().size(), QRectF(QPointF(), QSizeF(size))));
        // SourceIn keeps the alpha already drawn and replaces the colour, so a half-covered edge
        // pixel gets the tint at half strength and the SVG's own colours vanish.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Keeps only a name and a colour and draws afresh for each requested size, so an icon is not
// scaled up from a smaller bitmap.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QString name, QColor color) : name_(std::move(name)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        // An opaque colour is drawn at alpha 0.4 when disabled; other modes use it unchanged.
        if (mode == QIcon::Disabled) {
            color.setAlphaF(color.alphaF() * 0.4f);
        }
        Artwork::paint(*painter, name_, rect, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap's contents are undefined, so it must be cleared before a shape with
        // transparent parts is drawn on it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new TintedIconEngine(name_, color_); }

private:
    QString name_;
    QColor color_;
};

}  // namespace

QStringList templateNames() {
    QStringList names;
    for (const char* name : templateFiles) {
        names << QString::fromLatin1(name);
    }
    return names;
}

bool contains(const QString& name) {
    // Asked on every paint: a set built once. UI thread only, like every drawing.
    static const QSet<QString> names = [] {
        const QStringList list = templateNames();
        return QSet<QString>(list.begin(), list.end());
    }();
    return names.contains(name);
}

QString resourcePath(const QString& name) {
    // Registration comes before any path is handed out, so a caller can open the file straight
    // away.
    ensureResource();
    return QStringLiteral(":/vellowstrand/artwork/%1.svg").arg(name);
}

void paint(QPainter& painter, const QString& name, const QRectF& frame, const QColor& color) {
    if (!contains(name) || frame.isEmpty()) {
        return;
    }
    // The pixmap is rendered in device pixels to stay sharp: at ratio 1.5 a side of 17 needs 25.5,
    // rounded up to 26.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(static_cast<int>(std::ceil(frame.width() * ratio)),
                       static_cast<int>(std::ceil(frame.height() * ratio)));
    QPixmap pixmap = tintedPixmap(name, pixels, color);
    // Without the ratio, a 24-pixel pixmap made for a side of 16 would be drawn 24 units wide.
    // Setting it detaches this copy, leaving the cached one as it was.
    pixmap.setDevicePixelRatio(ratio);
    painter.drawPixmap(frame.topLeft(), pixmap);
}

// QIcon takes ownership of the engine.
QIcon icon(const QString& name, const QColor& color) { return QIcon(new TintedIconEngine(name, color)); }

QIcon applicationIcon() {
    // Drawn here rather than through Qt's SVG icon plugin, which a stripped install may lack.
    QSvgRenderer renderer(resourcePath(QStringLiteral("vellowstrand")));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // The painter must let go of the pixmap before the icon takes a copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace vellowstrand::Artwork
