// Build tool: paints the program's picture Log108.png (its presence marks an installed copy).
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_mklogo OUTPUT.png\n");
        return 2;
    }
    QImage image(108, 108, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 108, 108);
    back.setColorAt(0, QColor(0x2b, 0x7b, 0xd6));
    back.setColorAt(1, QColor(0x13, 0x3f, 0x7a));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(4, 4, 100, 100), 22, 22);
    // A contract page with a folded corner and a seal.
    QPainterPath page;
    page.moveTo(30, 20);
    page.lineTo(66, 20);
    page.lineTo(80, 34);
    page.lineTo(80, 88);
    page.lineTo(30, 88);
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xd0, 0xdd, 0xee));
    QPainterPath fold;
    fold.moveTo(66, 20);
    fold.lineTo(66, 34);
    fold.lineTo(80, 34);
    fold.closeSubpath();
    p.drawPath(fold);
    p.setPen(QPen(QColor(0x2b, 0x5b, 0x96), 3, Qt::SolidLine, Qt::RoundCap));
    for (int y = 42; y <= 66; y += 8)
        p.drawLine(38, y, 72, y);
    p.setPen(QPen(QColor(0xc8, 0x2a, 0x2a), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(64, 76), 8, 8);
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
