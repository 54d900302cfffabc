/*
 * Paints the toolbar pictures as antialiased vector drawings on a 48-pixel transparent pixmap and
 * wraps the pixmap in a QIcon. The program icon is painted with PaintProgramPicture at several
 * sizes and collected into one QIcon.
 */
#include "app/ui/ToolbarIcons.h"

#include "app/logo/ProgramPicture.h"
#include "common/Namespaces.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tess::app::ui {

namespace {
constexpr int kSize = 48;

// Every picture starts with the blue 3.5-pixel round pen and no brush. A case that sets the brush
// fills only the shapes drawn after that point.
void paintPicture(QPainter& p, ToolbarPicture picture) {
    const QColor ink(0x1f, 0x5f, 0xa8);
    QPen pen(ink, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (picture) {
    case ToolbarPicture::Home: {
        QPainterPath roof;
        roof.moveTo(6, 24);
        roof.lineTo(24, 8);
        roof.lineTo(42, 24);
        p.drawPath(roof);
        p.drawRect(QRectF(12, 22, 24, 18));
        // The outline is drawn before the brush is set, so only the door is filled.
        p.setBrush(ink);
        p.drawRect(QRectF(21, 29, 6, 11));
        break;
    }
    case ToolbarPicture::Model: {
        QPainterPath page;
        page.moveTo(12, 6);
        page.lineTo(30, 6);
        page.lineTo(38, 14);
        page.lineTo(38, 42);
        page.lineTo(12, 42);
        page.closeSubpath();
        p.drawPath(page);
        // The ruled lines use a thinner 2.5-pixel pen than the page outline. The loop draws three
        // lines, at y = 18, 24 and 30.
        pen.setWidthF(2.5);
        p.setPen(pen);
        for (int y = 18; y <= 34; y += 6)
            p.drawLine(17, y, 33, y);
        break;
    }
    case ToolbarPicture::Para: {
        p.drawEllipse(QPointF(24, 24), 8, 8);
        // Eight ticks, 45° apart, each run from radius 12 to radius 17 around the circle of radius
        // 8.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(24, 24);
            p.rotate(i * 45.0);
            p.drawLine(QPointF(0, 12), QPointF(0, 17));
            p.restore();
        }
        break;
    }
    case ToolbarPicture::DataBase: {
        p.drawEllipse(QRectF(10, 6, 28, 10));
        p.drawLine(10, 11, 10, 37);
        p.drawLine(38, 11, 38, 37);
        // Qt measures arc angles in sixteenths of a degree. Starting at 180° (nine o'clock) and
        // sweeping 180° counter-clockwise draws the lower half of the ellipse, which gives the
        // cylinder's bottom edge and a middle band.
        p.drawArc(QRectF(10, 32, 28, 10), 180 * 16, 180 * 16);
        p.drawArc(QRectF(10, 19, 28, 10), 180 * 16, 180 * 16);
        break;
    }
    case ToolbarPicture::Help: {
        p.drawEllipse(QPointF(24, 24), 17, 17);
        QPainterPath hook;
        hook.moveTo(18, 19);
        hook.cubicTo(18, 11, 30, 11, 30, 19);
        hook.cubicTo(30, 24, 24, 24, 24, 29);
        p.drawPath(hook);
        p.setBrush(ink);
        p.drawEllipse(QPointF(24, 35), 1.5, 1.5);
        break;
    }
    case ToolbarPicture::Close: {
        // This case replaces the pen entirely with a red 4-pixel one.
        p.setPen(QPen(QColor(0xb0, 0x30, 0x30), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(13, 13, 35, 35);
        p.drawLine(35, 13, 13, 35);
        break;
    }
    }
}
} // namespace

QIcon ToolbarIcon(ToolbarPicture picture) {
    // A new QPixmap has undefined contents, so it is filled with transparency before painting.
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPicture(painter, picture);
    // The painter is ended before the pixmap is handed to QIcon, so all painting is finished by
    // then.
    painter.end();
    return QIcon(pixmap);
}

QIcon ProgramIcon() {
    QIcon icon;
    // Seven sizes from 16 to 256 pixels are added, and QIcon picks the pixmap that best fits each
    // requested size.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        PaintProgramPicture(painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace tess::app::ui
