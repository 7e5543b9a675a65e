// Draws the program's icon for the desktop's icon theme at build time, one PNG per size, from
// shapes only (no fonts), so every build gives the same files.
//
// usage: vxicongen OUTDIR SIZE...   (writes OUTDIR/SIZExSIZE/apps/vxcangw.png)
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

const QColor Highlight(42, 130, 218);
const QColor Light(220, 220, 220);
const QColor Base(42, 42, 42);
const QColor Green(76, 175, 80);
const QColor Amber(255, 193, 7);

// The gateway seen from the front: a box with three bus ports, an Ethernet port and three
// LEDs, drawn on a 64-unit grid.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 64.0;
    p.setPen(QPen(Light, qMax(1.0, 1.5 * u)));
    p.setBrush(QColor(70, 74, 80));
    p.drawRoundedRect(QRectF(2 * u, 10 * u, 60 * u, 44 * u), 5 * u, 5 * u);
    p.setBrush(Highlight);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF((8 + 14 * i) * u, 34 * u, 10 * u, 10 * u), 1.5 * u, 1.5 * u);
    p.setBrush(Base);
    p.drawRect(QRectF(48 * u, 32 * u, 10 * u, 12 * u));
    p.setPen(Qt::NoPen);
    const QColor leds[] = { Green, Amber, Green };
    for (int i = 0; i < 3; ++i) {
        p.setBrush(leds[i]);
        p.drawEllipse(QPointF((12 + 8 * i) * u, 20 * u), 2.2 * u, 2.2 * u);
    }
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: vxicongen OUTDIR SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "vxicongen: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        const QString path = dir + QStringLiteral("/vxcangw.png");
        QImageWriter writer(path, "png");
        if (!QDir().mkpath(dir) || !writer.write(drawIcon(size))) {
            std::fprintf(stderr, "vxicongen: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
