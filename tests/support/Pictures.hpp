#pragma once

#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace vellowstrand::testing {

// Renders a widget; when VELLOWSTRAND_PICTURES_DIR is set the picture is also written there as
// NAME.png, for a person to look at.
inline QImage picture(QWidget& widget, const std::string& name) {
    const QImage image = widget.grab().toImage();
    if (const char* folder = std::getenv("VELLOWSTRAND_PICTURES_DIR"); folder != nullptr && *folder != '\0') {
        image.save(QString::fromUtf8(folder) + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png"));
    }
    return image;
}

// How many different colours a picture has: a drawn window has many, a blank one one.
inline int colourCount(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            colours.insert(image.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

}  // namespace vellowstrand::testing
