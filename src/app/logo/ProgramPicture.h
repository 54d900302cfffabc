#pragma once

#include "common/Namespaces.h"

#include <QByteArray>
#include <QRectF>

class QPainter;

namespace tess::app {

// The program's picture: a contract page with a folded corner, text lines and a red seal on a
// blue tile. One drawing serves the window icon, the installed PNG icons and the SVG icon.

// Paints the picture into the square target with the painter's current settings.
void PaintProgramPicture(QPainter& painter, const QRectF& target);

// The same picture as a standalone SVG document.
QByteArray ProgramPictureSvg();

} // namespace tess::app
