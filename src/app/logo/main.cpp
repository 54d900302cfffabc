// Build tool: paints the program's picture. "tess_mklogo OUTPUT.png [SIZE]" writes a PNG of
// SIZE pixels square (108 by default: Log108.png, whose presence marks an installed copy);
// "tess_mklogo --svg OUTPUT.svg" writes the same picture as SVG.
#include "app/logo/ProgramPicture.h"
#include "common/Namespaces.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

using namespace tess::all;

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--svg") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const QByteArray svg = ProgramPictureSvg();
        return file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size() ? 0 : 1;
    }
    const int size = argc == 3 ? std::atoi(argv[2]) : 108;
    if ((argc != 2 && argc != 3) || size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: tess_mklogo OUTPUT.png [SIZE] | tess_mklogo --svg OUTPUT.svg\n");
        return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PaintProgramPicture(p, QRectF(0, 0, size, size));
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
