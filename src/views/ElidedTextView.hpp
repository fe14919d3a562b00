#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/DesignTokens.hpp"

namespace vellowstrand {

// Plain text from data in at most a few lines, as tall as those lines are in the fonts that draw
// them (a Japanese title takes its fallback font's height), the last line cut with an ellipsis
// when the text goes on. The colour comes from the palette at every paint.
class ElidedTextView : public QWidget {
    Q_OBJECT
public:
    ElidedTextView(const QFont& font, DesignTokens::PaletteColor colour, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The lines shown at the current width, the last with its ellipsis when cut.
    QStringList shownLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    const DesignTokens::PaletteColor colour_;
    const int maxLines_;
};

}  // namespace vellowstrand
