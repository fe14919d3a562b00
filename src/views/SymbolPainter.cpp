#include "views/SymbolPainter.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <string>

#include "views/TranscriptTokens.hpp"

namespace vellowstrand {
namespace {

void drawTriangle(QPainter& painter, const QRectF& r, const QColor& colour, bool filled) {
    QPainterPath path;
    path.moveTo(r.center().x(), r.top() + 1);
    path.lineTo(r.right() - 0.5, r.bottom() - 1);
    path.lineTo(r.left() + 0.5, r.bottom() - 1);
    path.closeSubpath();
    if (filled) {
        painter.fillPath(path, colour);
        painter.setPen(QPen(Qt::white, 1.2));
    } else {
        painter.drawPath(path);
    }
    painter.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.38), QPointF(r.center().x(), r.top() + r.height() * 0.66));
    painter.drawPoint(QPointF(r.center().x(), r.top() + r.height() * 0.8));
}

void drawGlyph(QPainter& painter, const QRectF& r, const QString& glyph, bool bold = false) {
    QFont font = TranscriptTokens::font(std::max(6, static_cast<int>(r.height() * 0.95)), bold ? QFont::Bold : QFont::Normal);
    painter.setFont(font);
    painter.drawText(r, Qt::AlignCenter, glyph);
}

}  // namespace

void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF r = rect.adjusted(1, 1, -1, -1);
    if (name == "chevron.right") {
        QPainterPath path;
        path.moveTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.2);
        path.lineTo(r.left() + r.width() * 0.65, r.center().y());
        path.lineTo(r.left() + r.width() * 0.35, r.bottom() - r.height() * 0.2);
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    } else if (name == "exclamationmark.triangle") {
        drawTriangle(painter, r, colour, false);
    } else if (name == "exclamationmark.triangle.fill") {
        drawTriangle(painter, r, colour, true);
    } else if (name == "checkmark.circle.fill") {
        painter.setBrush(colour);
        painter.drawEllipse(r);
        painter.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(r.left() + r.width() * 0.28, r.center().y());
        tick.lineTo(r.left() + r.width() * 0.45, r.bottom() - r.height() * 0.3);
        tick.lineTo(r.right() - r.width() * 0.27, r.top() + r.height() * 0.32);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else if (name == "clock") {
        painter.drawEllipse(r);
        painter.drawLine(r.center(), QPointF(r.center().x(), r.top() + r.height() * 0.25));
        painter.drawLine(r.center(), QPointF(r.right() - r.width() * 0.28, r.center().y()));
    } else if (name == "magnifyingglass" || name == "doc.text.magnifyingglass") {
        const QRectF lens(r.left(), r.top(), r.width() * 0.65, r.height() * 0.65);
        painter.drawEllipse(lens);
        painter.drawLine(lens.center() + QPointF(lens.width() * 0.35, lens.height() * 0.35), r.bottomRight());
    } else if (name == "archivebox") {
        painter.drawRect(QRectF(r.left(), r.top() + 1, r.width(), r.height() * 0.3));
        painter.drawRect(QRectF(r.left() + 1, r.top() + r.height() * 0.3 + 1, r.width() - 2, r.height() * 0.65));
        painter.drawLine(QPointF(r.center().x() - 2, r.center().y() + 1), QPointF(r.center().x() + 2, r.center().y() + 1));
    } else if (name == "bubble.left.and.bubble.right") {
        painter.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.7, r.height() * 0.55), 4, 4);
        painter.drawRoundedRect(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.45, r.width() * 0.7, r.height() * 0.55), 4, 4);
    } else {
        static const std::pair<const char*, const char*> glyphs[] = {
            {"hammer", "\u2692"}, {"terminal", ">_"}, {"questionmark.bubble", "?"},
            {"square.and.pencil", "\u270E"}, {"wrench.and.screwdriver", "\u2699"},
            {"chevron.left.forwardslash.chevron.right", "</>"}};
        painter.setPen(colour);
        for (const auto& [symbol, glyph] : glyphs) {
            if (name == QLatin1String(symbol)) drawGlyph(painter, rect, QString::fromUtf8(glyph), true);
        }
    }
    painter.restore();
}

void paintAgentMark(QPainter& painter, const QRectF& rect, SourceKind source, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, TranscriptTokens::surface(palette));
    painter.setPen(QPen(TranscriptTokens::hairline(palette), 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const std::string name(displayName(source));
    QString initials;
    for (size_t index = 0; index < name.size(); ++index) {
        if (index == 0 || name[index - 1] == ' ') initials += QChar(name[index]);
    }
    painter.setPen(TranscriptTokens::primary(palette));
    painter.setFont(TranscriptTokens::font(std::max(9, static_cast<int>(rect.height() * 0.36)), QFont::DemiBold));
    painter.drawText(rect, Qt::AlignCenter, initials.left(2));
    painter.restore();
}

}  // namespace vellowstrand
