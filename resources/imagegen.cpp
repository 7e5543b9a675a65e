// Draws the program's pictures at build time: window and tool-bar icons, the bus buttons'
// numbers, the logo, the device picture and the style sheet's indicator, branch and dock
// images. Everything is drawn from shapes (no fonts), so every build gives the same files.
//
// usage: vximagegen OUTDIR   (writes OUTDIR/img/... and OUTDIR/style/images/...)
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Colours shared by the drawings below; Highlight, Light and Base hold the same values as the icon
// generator's, so the window icon and the theme icon match.
const QColor Highlight(42, 130, 218);
const QColor Window(53, 53, 53);
const QColor Base(42, 42, 42);
const QColor AlternateBase(66, 66, 66);
const QColor Light(220, 220, 220);
const QColor Disabled(127, 127, 127);
const QColor Green(76, 175, 80);
const QColor Red(229, 57, 53);

using Painter = std::function<void(QPainter &, const QRectF &)>;

// Every picture goes through here. The image starts fully transparent, so pixels that paint leaves
// alone stay clear, and antialiasing is on unless a painter turns it off. paint gets the whole
// image as its rectangle, for example 0,0 to 48,48 for a tool-bar icon.
QImage draw(int width, int height, const Painter &paint)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(0, 0, width, height));
    return image;
}

// Round caps and joins keep stroke ends and corners smooth at these small sizes.
QPen pen(const QColor &colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Seven-segment digits for the bus numbers: bit 0 top, 1 top right, 2 bottom right,
// 3 bottom, 4 bottom left, 5 top left, 6 middle.
void drawDigit(QPainter &p, int digit, const QRectF &box, qreal stroke)
{
    // Entry d is the segment mask for digit d, in the bit order above. digit must be 0 to 9 to
    // index it; main passes only 1 to 8.
    static const int segments[10] = { 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F };
    const qreal l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
    const qreal m = box.center().y();
    // Listed in the same order as the bits, so bit s of the mask selects lines[s]. The middle
    // segment and the ends of the side segments meet at the box's vertical centre.
    const QLineF lines[7] = { { l, t, r, t }, { r, t, r, m }, { r, m, r, b }, { l, b, r, b }, { l, m, l, b },
        { l, t, l, m }, { l, m, r, m } };
    p.setPen(pen(Qt::white, stroke));
    for (int s = 0; s < 7; ++s) {
        if (segments[digit] & (1 << s))
            p.drawLine(lines[s]);
    }
}

// Only the frame follows r. The wire and digit coordinates are absolute and assume a 64×64 image:
// the digit fills x 22 to 42 and y 12 to 42, and the wires run at y 52 and 57.
void busIcon(QPainter &p, const QRectF &r, int number)
{
    p.setPen(pen(Highlight.lighter(130), 3));
    p.setBrush(Highlight.darker(140));
    p.drawRoundedRect(r.adjusted(3, 3, -3, -3), 10, 10);
    // CAN high and low, the two wires of the bus.
    p.setPen(pen(Light, 2));
    p.drawLine(QPointF(10, 52), QPointF(54, 52));
    p.drawLine(QPointF(10, 57), QPointF(54, 57));
    drawDigit(p, number, QRectF(22, 12, 20, 30), 5);
}

// Filled circle inset 4 from r, with a white bar 24 units long through its centre. plus adds the
// matching vertical bar.
void plusMinus(QPainter &p, const QRectF &r, const QColor &colour, bool plus)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(r.adjusted(4, 4, -4, -4));
    p.setPen(pen(Qt::white, 6));
    const QPointF c = r.center();
    p.drawLine(c + QPointF(-12, 0), c + QPointF(12, 0));
    if (plus)
        p.drawLine(c + QPointF(0, -12), c + QPointF(0, 12));
}

// The rectangle is ignored, and the coordinates assume the 48-unit tool-bar icon. save and restore
// keep the 45° rotation of the red tip out of any later drawing.
void editIcon(QPainter &p, const QRectF &)
{
    QPainterPath pencil;
    pencil.moveTo(10, 38);
    pencil.lineTo(32, 16);
    pencil.lineTo(40, 24);
    pencil.lineTo(18, 46);
    pencil.lineTo(8, 48);
    pencil.closeSubpath();
    p.setPen(pen(Light, 2));
    p.setBrush(QColor(255, 193, 7));
    p.drawPath(pencil);
    p.setBrush(Red);
    p.save();
    p.translate(38, 18);
    p.rotate(45);
    p.drawRoundedRect(QRectF(-5.5, -4, 11, 8), 2, 2);
    p.restore();
}

// A square wave drawn as an open path with no brush, then a small green plus badge at the lower
// right.
void signalIcon(QPainter &p, const QRectF &)
{
    QPainterPath wave;
    wave.moveTo(4, 34);
    wave.lineTo(12, 34);
    wave.lineTo(12, 14);
    wave.lineTo(24, 14);
    wave.lineTo(24, 34);
    wave.lineTo(36, 34);
    wave.lineTo(36, 14);
    wave.lineTo(44, 14);
    p.setPen(pen(Highlight.lighter(140), 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    plusMinus(p, QRectF(26, 26, 22, 22), Green, true);
}

// Block arrow pointing right: the shaft runs from y 18 to 30 and the head from x 26 to the tip at
// 44,24, the middle of the 48-unit icon.
void forwardIcon(QPainter &p, const QRectF &)
{
    QPainterPath arrow;
    arrow.moveTo(6, 18);
    arrow.lineTo(26, 18);
    arrow.lineTo(26, 8);
    arrow.lineTo(44, 24);
    arrow.lineTo(26, 40);
    arrow.lineTo(26, 30);
    arrow.lineTo(6, 30);
    arrow.closeSubpath();
    p.setPen(pen(Light, 2));
    p.setBrush(Highlight);
    p.drawPath(arrow);
}

// A tray open at the top, then a filled arrow pointing up into it.
void uploadIcon(QPainter &p, const QRectF &)
{
    p.setPen(pen(Light, 4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({ QPointF(6, 30), QPointF(6, 42), QPointF(42, 42), QPointF(42, 30) }));
    QPainterPath arrow;
    arrow.moveTo(24, 4);
    arrow.lineTo(38, 18);
    arrow.lineTo(29, 18);
    arrow.lineTo(29, 34);
    arrow.lineTo(19, 34);
    arrow.lineTo(19, 18);
    arrow.lineTo(10, 18);
    arrow.closeSubpath();
    p.setPen(pen(Light, 2));
    p.setBrush(Green);
    p.drawPath(arrow);
}

// The gateway seen from the front: a box with three bus ports and an Ethernet port.
void deviceShape(QPainter &p, const QRectF &r, bool withLeds)
{
    // u scales the 64-unit grid to r's width: 1 for the 64-pixel window icon and 4 for the
    // 256-pixel device picture. Only the outer box follows r's position; the ports and LEDs assume
    // r starts at the origin.
    const qreal u = r.width() / 64;
    p.setPen(pen(Light, 1.5 * u));
    p.setBrush(QColor(70, 74, 80));
    p.drawRoundedRect(r.adjusted(2 * u, 10 * u, -2 * u, -10 * u), 5 * u, 5 * u);
    p.setBrush(Highlight);
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF((8 + 14 * i) * u, 34 * u, 10 * u, 10 * u), 1.5 * u, 1.5 * u);
    p.setBrush(Base);
    p.drawRect(QRectF(48 * u, 32 * u, 10 * u, 12 * u));
    // Every caller in this file passes true. With false, the box and ports are drawn without LEDs.
    if (!withLeds)
        return;
    p.setPen(Qt::NoPen);
    const QColor leds[] = { Green, QColor(255, 193, 7), Green };
    for (int i = 0; i < 3; ++i) {
        p.setBrush(leds[i]);
        p.drawEllipse(QPointF((12 + 8 * i) * u, 20 * u), 2.2 * u, 2.2 * u);
    }
}

// On the 120×22 logo, low is 17 and high is 5. Each step x draws a vertical edge to the other
// level, so the eight steps give four pulses that end low before the flat run to x 78. The arrow
// shaft then runs from x 84 to 112 at y 11, and the head lines go from x 106 to the tip at 114.
void logo(QPainter &p, const QRectF &r)
{
    // A stylised CAN frame: bits of a bus signal ending in an arrow across the gateway.
    p.setPen(pen(Highlight, 3));
    p.setBrush(Qt::NoBrush);
    QPainterPath bits;
    const qreal low = r.bottom() - 5, high = r.top() + 5;
    bits.moveTo(4, low);
    const qreal steps[] = { 10, 18, 24, 36, 42, 48, 60, 66 };
    bool up = false;
    for (qreal x : steps) {
        bits.lineTo(x, up ? high : low);
        up = !up;
        bits.lineTo(x, up ? high : low);
    }
    bits.lineTo(78, low);
    p.drawPath(bits);
    p.setPen(pen(Light, 3));
    p.drawLine(QPointF(84, r.center().y()), QPointF(r.right() - 8, r.center().y()));
    p.drawLine(QPointF(r.right() - 14, high), QPointF(r.right() - 6, r.center().y()));
    p.drawLine(QPointF(r.right() - 14, low), QPointF(r.right() - 6, r.center().y()));
}

// Style sheet images.
enum class Look { Plain, Pressed, Disabled };

// The frame is grey when disabled, a lighter highlight when pressed and light grey otherwise.
QColor frameOf(Look look)
{
    return look == Look::Disabled ? Disabled : look == Look::Pressed ? Highlight.lighter(130) : Light;
}

// A lighter alternate base when pressed, the window colour when disabled, the base colour
// otherwise.
QColor fillOf(Look look)
{
    return look == Look::Pressed ? AlternateBase.lighter(140) : look == Look::Disabled ? Window : Base;
}

// The frame is inset 2 on the 18-pixel indicator. The check and dash coordinates assume that size.
// An unchecked box gets only the frame.
void checkBox(QPainter &p, const QRectF &r, Qt::CheckState state, Look look)
{
    p.setPen(pen(frameOf(look), 1.5));
    p.setBrush(fillOf(look));
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
    const QColor mark = look == Look::Disabled ? Disabled : Highlight.lighter(140);
    p.setPen(pen(mark, 2.5));
    if (state == Qt::Checked)
        p.drawPolyline(QPolygonF({ QPointF(5, 9.5), QPointF(8, 12.5), QPointF(13, 6) }));
    else if (state == Qt::PartiallyChecked)
        p.drawLine(QPointF(5.5, 9), QPointF(12.5, 9));
}

// Only a checked button gets the 3.5-radius centre dot. The unchecked and indeterminate images are
// therefore identical.
void radioButton(QPainter &p, const QRectF &r, bool checked, Look look)
{
    p.setPen(pen(frameOf(look), 1.5));
    p.setBrush(fillOf(look));
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
    if (!checked)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(look == Look::Disabled ? Disabled : Highlight.lighter(140));
    p.drawEllipse(r.center(), 3.5, 3.5);
}

// Open points the triangle down and closed points it right, both centred on r.
void triangle(QPainter &p, const QRectF &r, bool open)
{
    const QPointF c = r.center();
    QPolygonF shape = open ? QPolygonF({ c + QPointF(-4, -2), c + QPointF(4, -2), c + QPointF(0, 3) })
                           : QPolygonF({ c + QPointF(-2, -4), c + QPointF(3, 0), c + QPointF(-2, 4) });
    p.setPen(Qt::NoPen);
    p.setBrush(Light);
    p.drawPolygon(shape);
}

// Antialiasing is off and the centre is floored, so each 1-pixel line lands on whole pixels; on 18
// pixels, x and y are 9. down runs the vertical line the full height, otherwise it stops at the
// centre; right adds the branch to the right edge.
void treeLines(QPainter &p, const QRectF &r, bool down, bool right)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Disabled, 1));
    const qreal x = std::floor(r.center().x());
    const qreal y = std::floor(r.center().y());
    p.drawLine(QPointF(x, r.top()), QPointF(x, down ? r.bottom() : y));
    if (right)
        p.drawLine(QPointF(x, y), QPointF(r.right(), y));
}

// An X across r inset by 5 on each side.
void closeIcon(QPainter &p, const QRectF &r)
{
    p.setPen(pen(Light, 2));
    const QRectF box = r.adjusted(5, 5, -5, -5);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

// The back window is drawn first as an outline. The front window is filled with the window colour,
// so it covers the overlap and the back one appears behind it.
void restoreIcon(QPainter &p, const QRectF &)
{
    p.setPen(pen(Light, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(7, 4, 9, 8));
    p.setBrush(Window);
    p.drawRect(QRectF(4, 8, 9, 8));
}

// A failure prints the path and the writer's error and returns false. The caller carries on either
// way.
bool save(const QImage &image, const QString &path, const char *format = "png")
{
    QImageWriter writer(path, format);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "vximagegen: %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

} // namespace

// The platform is chosen when QGuiApplication is built, so the variable must be set before that
// line.
int main(int argc, char *argv[])
{
    // Fonts and a screen are never needed: shapes only.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vximagegen OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString img = out + QStringLiteral("/img/");
    const QString style = out + QStringLiteral("/style/images/");
    // Both trees, with any missing parents, must exist before the writers open files in them.
    if (!QDir().mkpath(img) || !QDir().mkpath(style)) {
        std::fprintf(stderr, "vximagegen: cannot create %s\n", qPrintable(out));
        return 1;
    }

    // The save comes before && ok in every update, so a failure never short-circuits the later
    // saves. Every file is still attempted, and the exit code is 1 if any failed.
    bool ok = true;
    // Tool-bar icons: 48×48, written under img/ with the name as given.
    auto icon = [&](const char *name, const Painter &paint) {
        ok = save(draw(48, 48, paint), img + QLatin1String(name)) && ok;
    };
    icon("add.png", [](QPainter &p, const QRectF &r) { plusMinus(p, r, Green, true); });
    icon("remove.png", [](QPainter &p, const QRectF &r) { plusMinus(p, r, Red, false); });
    icon("edit.png", editIcon);
    icon("signal.png", signalIcon);
    icon("forward.png", forwardIcon);
    icon("upload.png", uploadIcon);
    // Bus buttons 1.png to 8.png, each showing its own digit.
    for (int bus = 1; bus <= 8; ++bus) {
        const QImage image = draw(64, 64, [bus](QPainter &p, const QRectF &r) { busIcon(p, r, bus); });
        ok = save(image, img + QString::number(bus) + QStringLiteral(".png")) && ok;
    }
    const QImage windowIcon = draw(64, 64, [](QPainter &p, const QRectF &r) { deviceShape(p, r, true); });
    // The window icon is written in ico format from the 64-pixel drawing.
    ok = save(windowIcon, img + QStringLiteral("icon.ico"), "ico") && ok;
    // The logo painter is a plain function here, because it needs no extra arguments.
    ok = save(draw(120, 22, logo), img + QStringLiteral("logo.png")) && ok;
    ok = save(draw(256, 256, [](QPainter &p, const QRectF &r) { deviceShape(p, r, true); }),
             img + QStringLiteral("device.png"))
        && ok;

    auto indicator = [&](const QString &name, const Painter &paint) {
        ok = save(draw(18, 18, paint), style + name + QStringLiteral(".png")) && ok;
    };
    // Three looks times three states give nine suffixes, for example "checked_pressed" or
    // "indeterminate". Each suffix yields a checkbox_ and a radio_ image, eighteen files in all.
    const struct {
        Look look;
        const char *suffix;
    } looks[] = { { Look::Plain, "" }, { Look::Pressed, "_pressed" }, { Look::Disabled, "_disabled" } };
    const struct {
        Qt::CheckState state;
        const char *name;
    } states[] = { { Qt::Checked, "checked" }, { Qt::Unchecked, "unchecked" },
        { Qt::PartiallyChecked, "indeterminate" } };
    for (const auto &l : looks) {
        for (const auto &s : states) {
            const QString suffix = QLatin1String(s.name) + QLatin1String(l.suffix);
            // s and l are captured by reference. draw runs inside this indicator call, while the
            // loop variables still exist.
            indicator(QStringLiteral("checkbox_") + suffix,
                [&](QPainter &p, const QRectF &r) { checkBox(p, r, s.state, l.look); });
            indicator(QStringLiteral("radio_") + suffix,
                [&](QPainter &p, const QRectF &r) { radioButton(p, r, s.state == Qt::Checked, l.look); });
        }
    }
    // The tree view's expand arrows. The three images after these are its connecting lines:
    // branch_more goes down and right, branch_end runs from the top to the centre and then right,
    // and vline is the straight vertical only.
    indicator(QStringLiteral("branch_closed"), [](QPainter &p, const QRectF &r) { triangle(p, r, false); });
    indicator(QStringLiteral("branch_open"), [](QPainter &p, const QRectF &r) { triangle(p, r, true); });
    indicator(
        QStringLiteral("branch_more"), [](QPainter &p, const QRectF &r) { treeLines(p, r, true, true); });
    indicator(
        QStringLiteral("branch_end"), [](QPainter &p, const QRectF &r) { treeLines(p, r, false, true); });
    indicator(QStringLiteral("vline"), [](QPainter &p, const QRectF &r) { treeLines(p, r, true, false); });
    // Dock window buttons, on the same 18-pixel canvas.
    indicator(QStringLiteral("close"), closeIcon);
    indicator(QStringLiteral("restore"), restoreIcon);
    return ok ? 0 : 1;
}
