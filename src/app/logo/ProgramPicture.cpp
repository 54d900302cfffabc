/*
 * Draws the program's picture, a page with a folded corner, text lines and a ring on a rounded
 * gradient tile, once through a QPainter and once as SVG text. Both outputs read the same
 * constants, given in units of a 108-unit square, and draw the shapes in the same order, so the
 * painted image and the SVG stay alike. The painter version scales those units to the target
 * rectangle; the SVG version states them directly and lets its viewBox do the scaling.
 */
#include "app/logo/ProgramPicture.h"
#include "common/Namespaces.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace tess::app {

namespace {

// The drawing, on a square of kUnits units.
constexpr double kUnits = 108;
// A 4-unit margin on every side: 4 + 100 + 4 = 108, so the rounded tile sits inside the square
// with room for antialiased edges.
constexpr QRectF kTile(4, 4, 100, 100);
constexpr double kTileRadius = 22;
constexpr QColor kTileTop(0x2b, 0x7b, 0xd6);
constexpr QColor kTileBottom(0x13, 0x3f, 0x7a);
// The page cuts its top right corner from (66,20) to (80,34); kFold fills the triangle below that
// cut, so the fold must be drawn after the page.
const QPolygonF kPage{{30, 20}, {66, 20}, {80, 34}, {80, 88}, {30, 88}};
const QPolygonF kFold{{66, 20}, {66, 34}, {80, 34}};
constexpr QColor kFoldColor(0xd0, 0xdd, 0xee);
constexpr double kLineLeft = 38, kLineRight = 72, kLineWidth = 3;
// Four text lines spaced 8 units apart, from y 42 to y 66, all above the ring centred at y 76.
constexpr int kLineTops[] = {42, 50, 58, 66};
constexpr QColor kLineColor(0x2b, 0x5b, 0x96);
constexpr QPointF kSealCentre(64, 76);
constexpr double kSealRadius = 8, kSealWidth = 3;
constexpr QColor kSealColor(0xc8, 0x2a, 0x2a);

// Writes "x,y" pairs separated by spaces and trims the trailing space; kFold gives "66,20 66,34
// 80,34".
QByteArray svgPoints(const QPolygonF& polygon) {
    QByteArray text;
    for (const QPointF& p : polygon)
        text += QByteArray::number(p.x()) + ',' + QByteArray::number(p.y()) + ' ';
    return text.trimmed();
}

// QColor::name() yields the "#rrggbb" form, which SVG accepts as a colour.
QByteArray svgColor(const QColor& c) {
    return c.name().toLatin1();
}

} // namespace

// save() and restore() keep the caller's pen, brush and transform unchanged. The scale maps 108
// units onto the target: a 216-pixel square gives factor 2. A target that is not square stretches
// the picture.
void PaintProgramPicture(QPainter& p, const QRectF& target) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(target.topLeft());
    p.scale(target.width() / kUnits, target.height() / kUnits);
    QLinearGradient back(0, 0, kUnits, kUnits);
    back.setColorAt(0, kTileTop);
    back.setColorAt(1, kTileBottom);
    // Filled shapes come first with no outline; the text lines and the ring are stroked last so
    // they lie on top of the page.
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(kTile, kTileRadius, kTileRadius);
    p.setBrush(Qt::white);
    p.drawPolygon(kPage);
    p.setBrush(kFoldColor);
    p.drawPolygon(kFold);
    p.setPen(QPen(kLineColor, kLineWidth, Qt::SolidLine, Qt::RoundCap));
    for (int y : kLineTops)
        p.drawLine(QPointF(kLineLeft, y), QPointF(kLineRight, y));
    p.setPen(QPen(kSealColor, kSealWidth));
    // The ring is an outline only, so the brush is cleared before it is drawn.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(kSealCentre, kSealRadius, kSealRadius);
    p.restore();
}

// width, height and viewBox are all 108, so the SVG shows at 108 pixels unless the viewer scales
// it.
QByteArray ProgramPictureSvg() {
    const QByteArray size = QByteArray::number(kUnits);
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                     size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + ' ' + size + "\">\n";
    // userSpaceOnUse runs the gradient from (0,0) to (108,108) in picture units, like the
    // QLinearGradient in the painter's scaled coordinates.
    svg += "  <defs>\n    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"" + size + "\" y2=\"" + size +
           "\" gradientUnits=\"userSpaceOnUse\">\n"
           "      <stop offset=\"0\" stop-color=\"" +
           svgColor(kTileTop) + "\"/>\n      <stop offset=\"1\" stop-color=\"" + svgColor(kTileBottom) +
           "\"/>\n    </linearGradient>\n  </defs>\n";
    // Only rx is given; SVG then uses the same value for ry, matching the equal radii passed to
    // drawRoundedRect.
    svg += "  <rect x=\"" + QByteArray::number(kTile.x()) + "\" y=\"" + QByteArray::number(kTile.y()) +
           "\" width=\"" + QByteArray::number(kTile.width()) + "\" height=\"" +
           QByteArray::number(kTile.height()) + "\" rx=\"" + QByteArray::number(kTileRadius) +
           "\" fill=\"url(#tile)\"/>\n";
    svg += "  <polygon points=\"" + svgPoints(kPage) + "\" fill=\"#ffffff\"/>\n";
    svg += "  <polygon points=\"" + svgPoints(kFold) + "\" fill=\"" + svgColor(kFoldColor) + "\"/>\n";
    // The group carries the shared stroke, and its round caps match Qt::RoundCap.
    svg += "  <g stroke=\"" + svgColor(kLineColor) + "\" stroke-width=\"" + QByteArray::number(kLineWidth) +
           "\" stroke-linecap=\"round\">\n";
    for (int y : kLineTops)
        svg += "    <line x1=\"" + QByteArray::number(kLineLeft) + "\" y1=\"" + QByteArray::number(y) +
               "\" x2=\"" + QByteArray::number(kLineRight) + "\" y2=\"" + QByteArray::number(y) + "\"/>\n";
    svg += "  </g>\n";
    svg += "  <circle cx=\"" + QByteArray::number(kSealCentre.x()) + "\" cy=\"" +
           QByteArray::number(kSealCentre.y()) + "\" r=\"" + QByteArray::number(kSealRadius) +
           "\" fill=\"none\" stroke=\"" + svgColor(kSealColor) + "\" stroke-width=\"" +
           QByteArray::number(kSealWidth) + "\"/>\n";
    svg += "</svg>\n";
    return svg;
}

} // namespace tess::app
