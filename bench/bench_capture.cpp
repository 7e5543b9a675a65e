// Capture receiving and the capture file, in a private network namespace: a sender in the
// gateway's namespace multicasts capture datagrams of the shortest standard frames at
// rising rates for a few seconds each, and the receiver counts what it stored (its buffer
// emptied between rates). Printed next to references; the first two are constants, and
// their lines say so:
//   - the highest rate without loss against the physical maximum of eight saturated buses
//     at 1 Mbit/s;
//   - the receiver's memory per captured frame against the record size;
//   - the capture file's lines per second against a plain C loop formatting the same lines,
//     measured in the same run.
//
// Runs itself under tests/net/netns-run when it is not inside a namespace already.
#include "ops/udpmulticastclient.h"
#include "support/capturesender.h"
#include "support/netns.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vx;

namespace {

// 8 x 21,277: the shortest standard frame (no data, no stuff bits) takes 47 bits at 1 Mbit/s.
constexpr double SaturatedBuses = 8 * 21277.0;
constexpr double ReceiveGoal = 10;
constexpr double FileGoal = 0.5;
constexpr double MemoryGoal = 1.1;
constexpr double Seconds = 2;
constexpr double Rates[] = { 170000, 425000, 850000, 1700000, 3400000, 6800000 };
constexpr qsizetype FileFrames = 1000000;
constexpr int Identifiers = 64;
constexpr int FrameHeader = 16;
constexpr int MaxDatagram = 1452;

// Capture datagrams as the gateway packs them: frames of dataBytes bytes, spread over the
// eight buses and Identifiers identifiers per bus, the leading word left for a counter.
class Traffic
{
public:
    explicit Traffic(int dataBytes)
        : m_frameSize(FrameHeader + ((dataBytes + 3) & ~3))
        , m_perDatagram((MaxDatagram - 4) / m_frameSize)
    {
        for (int d = 0; d < Templates; ++d) {
            QByteArray datagram(4 + m_perDatagram * m_frameSize, '\0');
            for (int f = 0; f < m_perDatagram; ++f) {
                const int n = d * m_perDatagram + f;
                auto *frame = reinterpret_cast<uchar *>(datagram.data() + 4 + f * m_frameSize);
                qToLittleEndian<quint32>(0x43404E43u, frame);
                qToLittleEndian<quint32>(quint32(0x100 + n % Identifiers), frame + 4);
                qToLittleEndian<quint32>(quint32(n / 16), frame + 8);
                frame[13] = quint8(dataBytes);
                frame[14] = quint8(dataBytes);
                frame[15] = quint8(n / Identifiers % 8);
                for (int b = 0; b < dataBytes; ++b)
                    frame[FrameHeader + b] = quint8(n + b);
            }
            m_datagrams.append(datagram);
        }
    }

    int perDatagram() const { return m_perDatagram; }
    QByteArray &datagram(quint64 index) { return m_datagrams[int(index % Templates)]; }

    // The lines of the capture file for the frames of the first count datagrams, in C.
    static double referenceLinesPerSecond(Traffic &traffic, qsizetype frames, const QString &path);

private:
    static constexpr int Templates = 256;
    int m_frameSize;
    int m_perDatagram;
    QList<QByteArray> m_datagrams;
};

double Traffic::referenceLinesPerSecond(Traffic &traffic, qsizetype frames, const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    FILE *out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out)
        return -1;
    std::fputs("      Timestamp Bus       CAN ID Length Data\r\n", out);
    const int frameSize = FrameHeader + 8;
    // The device's counter restarts with the datagram templates: the file carries on from there.
    unsigned offset = 0;
    unsigned previous = 0;
    for (qsizetype n = 0; n < frames; ++n) {
        const QByteArray &datagram = traffic.datagram(quint64(n / traffic.perDatagram()));
        const auto *frame = reinterpret_cast<const uchar *>(datagram.constData()) + 4
            + (n % traffic.perDatagram()) * frameSize;
        char id[16];
        std::snprintf(id, sizeof id, "0x%03X", unsigned(qFromLittleEndian<quint32>(frame + 4)));
        char data[64 * 3 + 1];
        int at = 0;
        for (int b = 0; b < frame[14]; ++b)
            at += std::snprintf(
                data + at, sizeof data - size_t(at), b ? " %02x" : "%02x", frame[FrameHeader + b]);
        data[at] = '\0';
        const unsigned timestamp = qFromLittleEndian<quint32>(frame + 8);
        if (timestamp < previous)
            offset += previous;
        previous = timestamp;
        std::fprintf(out, "%15.3f %3d %12s %6d %s\r\n", (offset + timestamp) / 1000.0, frame[15] + 1, id,
            frame[14], data);
    }
    if (std::fclose(out) != 0)
        return -1;
    return double(frames) / (double(clock.nsecsElapsed()) / 1e9);
}

// Sends datagrams at the rate (frames per second) for the time given, or until frames have
// gone; returns the frames sent.
qint64 send(const test::CaptureSender &sender, Traffic &traffic, double rate, double seconds, qint64 frames)
{
    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    quint32 counter = 0;
    for (;;) {
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        if (elapsed >= seconds || sent >= frames)
            return sent;
        const qint64 due = std::min(frames, qint64(rate * elapsed) + traffic.perDatagram());
        while (sent < due) {
            QByteArray &datagram = traffic.datagram(counter);
            qToLittleEndian<quint32>(counter++, datagram.data());
            if (!sender.send(datagram.constData(), int(datagram.size())))
                return -1;
            sent += traffic.perDatagram();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool waitFor(UDPMulticastClient &receiver, bool listening)
{
    QEventLoop loop;
    bool ok = false;
    if (listening) {
        QObject::connect(&receiver, &UDPMulticastClient::listening, &loop, [&] {
            ok = true;
            loop.quit();
        });
        QObject::connect(&receiver, &UDPMulticastClient::connectionFailed, &loop, &QEventLoop::quit);
    } else {
        QObject::connect(&receiver, &UDPMulticastClient::saveFinished, &loop, [&] {
            ok = true;
            loop.quit();
        });
        QObject::connect(&receiver, &UDPMulticastClient::saveFailed, &loop, &QEventLoop::quit);
    }
    loop.exec();
    return ok;
}

// Waits until the receiver has stored expected frames or stopped storing, and returns its count.
qsizetype drain(const UDPMulticastClient &receiver, qsizetype expected)
{
    qsizetype last = -1;
    QElapsedTimer still;
    still.start();
    for (;;) {
        const qsizetype now = receiver.frameCount();
        if (now >= expected)
            return now;
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() > 500) {
            return now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * sysconf(_SC_PAGESIZE) : 0;
}

DeviceEndpoint device()
{
    DeviceEndpoint endpoint;
    endpoint.address = QHostAddress(test::NetNs::peerAddress());
    return endpoint;
}

int failed(const char *what)
{
    std::fprintf(stderr, "bench_capture: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!test::NetNs::active())
        return test::NetNs::rerunInside(QStringLiteral(VX_NETNS_RUN), "bench_capture");

    test::CaptureSender sender;
    QString error;
    if (!sender.open(test::NetNs::peerAddress(), &error))
        return failed(qPrintable(error));
    UDPMulticastClient receiver;

    Traffic shortest(0);
    double best = 0;
    double bytesPerFrame = -1;
    for (double rate : Rates) {
        const long before = residentBytes();
        receiver.start(device());
        if (!waitFor(receiver, true))
            return failed("the receiver does not listen");
        QElapsedTimer clock;
        clock.start();
        const qint64 sent = send(sender, shortest, rate, Seconds, std::numeric_limits<qint64>::max());
        const double achieved = double(sent) / (double(clock.nsecsElapsed()) / 1e9);
        if (sent < 0)
            return failed("cannot send");
        const qsizetype stored = drain(receiver, sent);
        // Measured on the first run, before any buffer was freed, so that the growth is all ours.
        if (bytesPerFrame < 0)
            bytesPerFrame = double(residentBytes() - before) / double(stored);
        receiver.stop();
        if (stored != sent)
            break;
        best = std::max(best, achieved);
    }
    std::printf(
        "capture receiving without loss: %.0f frames/s; reference the physical maximum of eight "
        "saturated 1 Mbit/s buses (a constant, not measured) %.0f frames/s; ratio %.2f (goal at least "
        "%g)\n",
        best, SaturatedBuses, best / SaturatedBuses, ReceiveGoal);
    std::printf(
        "capture memory: %.1f bytes/frame; reference the size of a captured frame record (a constant, "
        "not measured) %d bytes; ratio %.2f (goal at most %g)\n",
        bytesPerFrame, int(sizeof(CANFrameRecord)), bytesPerFrame / double(sizeof(CANFrameRecord)),
        MemoryGoal);

    // The file: frames with eight data bytes, saved by the receiver and by a plain C loop.
    Traffic eightBytes(8);
    receiver.start(device());
    if (!waitFor(receiver, true))
        return failed("the receiver does not listen");
    const qint64 sent = send(sender, eightBytes, 1000000, 60, FileFrames);
    if (drain(receiver, sent) != sent)
        return failed("frames were lost before the file was written");
    receiver.stop();
    const QString folder = QDir::tempPath();
    const QString ours
        = folder + QStringLiteral("/bench_capture_%1.txt").arg(QCoreApplication::applicationPid());
    const QString plain = ours + QStringLiteral(".c");
    QElapsedTimer clock;
    clock.start();
    receiver.save(ours);
    if (!waitFor(receiver, false))
        return failed("the capture file was not written");
    const double linesPerSecond = double(sent) / (double(clock.nsecsElapsed()) / 1e9);
    const double reference = Traffic::referenceLinesPerSecond(eightBytes, sent, plain);
    QFile ourFile(ours);
    QFile plainFile(plain);
    const bool same = ourFile.open(QIODevice::ReadOnly) && plainFile.open(QIODevice::ReadOnly)
        && ourFile.readAll() == plainFile.readAll();
    ourFile.remove();
    plainFile.remove();
    if (reference < 0 || !same)
        return failed("the reference file differs");
    std::printf(
        "capture file writing (in this process): %.0f lines/s; reference a plain C loop writing the same "
        "lines (in this process) %.0f lines/s; ratio %.2f (goal at least %g)\n",
        linesPerSecond, reference, linesPerSecond / reference, FileGoal);
    return 0;
}
