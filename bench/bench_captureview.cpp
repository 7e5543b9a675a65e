// The capture view under load, offscreen: 2,000 identifiers on 8 buses, every one changing
// on every 33 ms refresh tick. One refresh is what the tick does (the batch update of the
// view's model with every changed frame) plus the repaint of the visible rows; its median
// over many ticks is compared with the tick itself.
#include "ui/capture/cancapturedialog.h"
#include "ui/capture/canmessagelistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int Identifiers = 2000;
constexpr int Buses = 8;
constexpr int Ticks = 200;
constexpr double TickMs = 33;
constexpr double Goal = 0.15;

// Frame n at a tick: 8 data bytes of which the first two count the ticks.
vx::CANFrameRecord frameAt(int n, quint32 tick)
{
    vx::CANFrameRecord record;
    std::memset(&record, 0, sizeof record);
    qToLittleEndian<quint32>(vx::CANFrameRecord::ClassicMagic, record.header);
    const bool extended = n % 4 == 3;
    qToLittleEndian<quint32>(
        extended ? 0x18FE0000u + quint32(n) : quint32(0x100 + n / Buses), record.header + 4);
    qToLittleEndian<quint32>(tick * 33 + quint32(n % 7), record.header + 8);
    record.header[12] = extended ? vx::CANFrameRecord::ExtendedKind : 0;
    record.header[13] = 8;
    record.header[14] = 8;
    record.header[15] = quint8(n % Buses);
    qToLittleEndian<quint16>(quint16(tick), record.data);
    for (int b = 2; b < 8; ++b)
        record.data[b] = quint8(n + b);
    return record;
}

double refresh(vx::CANCaptureDialog &dialog, quint32 tick)
{
    QElapsedTimer clock;
    clock.start();
    dialog.beginUpdate();
    for (int n = 0; n < Identifiers; ++n)
        dialog.view()->update(frameAt(n, tick), 33);
    dialog.endUpdate();
    dialog.view()->viewport()->repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vx::CANCaptureDialog dialog;
    dialog.show();
    const double first = refresh(dialog, 0);
    QApplication::processEvents();
    std::vector<double> times;
    for (quint32 tick = 1; tick <= Ticks; ++tick) {
        times.push_back(refresh(dialog, tick));
        // What runs between ticks: the highlight timer and whatever else is queued.
        QApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf(
        "capture view refresh (%d identifiers on %d buses, all changed; first tick %.1f ms): %.2f ms; "
        "reference the refresh tick (a constant, not measured) %.0f ms; ratio %.3f (goal at most %g)\n",
        Identifiers, Buses, first, median, TickMs, median / TickMs, Goal);
    return 0;
}
