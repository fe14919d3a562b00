#include "views/Symbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <string_view>

namespace vellowstrand {

namespace {

QPen strokePen(const QColor& colour, qreal width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintMagnifyingGlass(QPainter& painter, const QRectF& r, const QColor& colour) {
    const qreal w = r.width();
    painter.setPen(strokePen(colour, w * 0.12));
    painter.setBrush(Qt::NoBrush);
    const QRectF lens(r.left() + w * 0.1, r.top() + w * 0.1, w * 0.55, w * 0.55);
    painter.drawEllipse(lens);
    painter.drawLine(QPointF(r.left() + w * 0.58, r.top() + w * 0.58), QPointF(r.right() - w * 0.1, r.bottom() - w * 0.1));
}

void paintArchiveBox(QPainter& painter, const QRectF& r, const QColor& colour, bool filled) {
    const qreal w = r.width();
    const QRectF lid(r.left() + w * 0.08, r.top() + w * 0.16, w * 0.84, w * 0.2);
    const QRectF body(r.left() + w * 0.15, r.top() + w * 0.36, w * 0.7, w * 0.5);
    painter.setPen(strokePen(colour, w * 0.09));
    painter.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(lid, w * 0.04, w * 0.04);
    painter.drawRoundedRect(body, w * 0.04, w * 0.04);
    const QColor slot = filled ? QColor(Qt::white) : colour;
    painter.setPen(strokePen(slot, w * 0.08));
    painter.drawLine(QPointF(r.left() + w * 0.4, r.top() + w * 0.52), QPointF(r.left() + w * 0.6, r.top() + w * 0.52));
}

void paintXmarkCircle(QPainter& painter, const QRectF& r, const QColor& colour) {
    const qreal w = r.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(r.adjusted(w * 0.05, w * 0.05, -w * 0.05, -w * 0.05));
    painter.setPen(strokePen(Qt::white, w * 0.1));
    painter.drawLine(QPointF(r.left() + w * 0.35, r.top() + w * 0.35), QPointF(r.right() - w * 0.35, r.bottom() - w * 0.35));
    painter.drawLine(QPointF(r.right() - w * 0.35, r.top() + w * 0.35), QPointF(r.left() + w * 0.35, r.bottom() - w * 0.35));
}

void paintChevronBackward(QPainter& painter, const QRectF& r, const QColor& colour) {
    const qreal w = r.width();
    painter.setPen(strokePen(colour, w * 0.14));
    painter.setBrush(Qt::NoBrush);
    const QPointF points[] = {{r.left() + w * 0.62, r.top() + w * 0.18},
                              {r.left() + w * 0.32, r.top() + w * 0.5},
                              {r.left() + w * 0.62, r.top() + w * 0.82}};
    painter.drawPolyline(points, 3);
}

void paintExclamationTriangle(QPainter& painter, const QRectF& r, const QColor& colour) {
    const qreal w = r.width();
    QPainterPath triangle;
    triangle.moveTo(r.left() + w * 0.5, r.top() + w * 0.08);
    triangle.lineTo(r.right() - w * 0.05, r.bottom() - w * 0.1);
    triangle.lineTo(r.left() + w * 0.05, r.bottom() - w * 0.1);
    triangle.closeSubpath();
    painter.setPen(strokePen(colour, w * 0.07));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(triangle);
    painter.setPen(strokePen(colour, w * 0.09));
    painter.drawLine(QPointF(r.left() + w * 0.5, r.top() + w * 0.38), QPointF(r.left() + w * 0.5, r.top() + w * 0.62));
    painter.drawPoint(QPointF(r.left() + w * 0.5, r.top() + w * 0.76));
}

QColor agentColour(SourceKind source) {
    switch (source) {
        case SourceKind::claudeCode:
            return QColor(0xd9, 0x77, 0x57);
        case SourceKind::codex:
            return QColor(0x3a, 0x3f, 0x4b);
        case SourceKind::geminiCLI:
            return QColor(0x42, 0x85, 0xf4);
        case SourceKind::openCode:
            return QColor(0x2e, 0x9e, 0x6b);
        default:
            return QColor(0x80, 0x80, 0x88);
    }
}

}  // namespace

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    switch (symbol) {
        case Symbol::magnifyingGlass:
            paintMagnifyingGlass(painter, square, colour);
            break;
        case Symbol::archiveBox:
            paintArchiveBox(painter, square, colour, false);
            break;
        case Symbol::archiveBoxFill:
            paintArchiveBox(painter, square, colour, true);
            break;
        case Symbol::xmarkCircleFill:
            paintXmarkCircle(painter, square, colour);
            break;
        case Symbol::chevronBackward:
            paintChevronBackward(painter, square, colour);
            break;
        case Symbol::exclamationTriangle:
            paintExclamationTriangle(painter, square, colour);
            break;
    }
    painter.restore();
}

QIcon symbolIcon(Symbol symbol, const QColor& colour, int size) {
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintSymbol(painter, symbol, QRectF(0, 0, size, size), colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void paintAgentMark(QPainter& painter, const QRectF& rect, SourceKind source) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(agentColour(source));
    painter.drawRoundedRect(rect, rect.width() * 0.28, rect.height() * 0.28);
    QFont font = painter.font();
    font.setPixelSize(static_cast<int>(rect.height() * 0.46));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const std::string_view name = displayName(source);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar::fromLatin1(name.empty() ? '?' : name.front())));
    painter.restore();
}

}  // namespace vellowstrand
