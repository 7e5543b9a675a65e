/*
 * Tests the simulator's capture side directly, without the command-line tool. CaptureTraffic is
 * checked for its synthetic frame mix, for loading candump -L logs and for CAN FD DLC codes.
 * CaptureStreamer is driven by start and stop commands built by captureCommand. It must either
 * send one bus's multicast datagrams, which a local socket receives and parses with CANDatagram,
 * or reject a bus the gateway state lacks.
 */
#include "ops/candatagram.h"
#include "sim/capturestreamer.h"
#include "sim/capturetraffic.h"
#include "sim/gatewaystate.h"
#include "support/devicemessages.h"
#include "support/netns.h"

#include <QFile>
#include <QHash>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace vx;
using vx::sim::CaptureStreamer;
using vx::sim::CaptureTraffic;

class TestSimCapture : public QObject
{
    Q_OBJECT
private slots:
    void syntheticMix();
    void candump_data();
    void candump();
    void dlcCodes_data();
    void dlcCodes();
    void streamsDatagrams();
    void refusesAMissingBus();

private:
    static std::unique_ptr<msg::Command> captureCommand(quint32 code, quint8 bus = 0);
};

void TestSimCapture::syntheticMix()
{
    CaptureTraffic traffic;
    QVERIFY(traffic.naturalRate() > 400 && traffic.naturalRate() < 1000);
    QHash<quint32, QList<quint8>> counters;
    bool extended = false;
    bool fd = false;
    quint64 previous = 0;
    for (int i = 0; i < 5000; ++i) {
        const CaptureTraffic::Frame frame = traffic.next();
        QVERIFY2(frame.timeUs >= previous, "frames come in time order");
        previous = frame.timeUs;
        // Each frame's dlc must be the code for its data length, the same mapping that dlcCodes
        // checks.
        QCOMPARE(frame.dlc, CaptureTraffic::dlcFor(int(frame.data.size())));
        extended = extended || frame.extended;
        fd = fd || frame.fd;
        // The first data byte acts as a counter per identifier; the loop needs every synthetic
        // frame to carry at least one data byte.
        counters[frame.identifier].append(quint8(frame.data.at(0)));
    }
    QVERIFY(extended);
    QVERIFY(fd);
    QVERIFY(counters.size() >= 15);
    for (const QList<quint8> &values : std::as_const(counters)) {
        for (int i = 1; i < values.size(); ++i)
            QCOMPARE(values.at(i), quint8(values.at(i - 1) + 1));
    }
    traffic.rewind();
    // rewind() restarts the sequence, so the next time equals the first frame's time in a fresh
    // CaptureTraffic.
    QCOMPARE(traffic.next().timeUs, CaptureTraffic().next().timeUs);
}

void TestSimCapture::candump_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("frames");
    // The lines have timestamps with and without six decimals. They hold an empty classic frame,
    // an FD frame (##) with nine data bytes and a remote frame (R).
    QTest::newRow("classic, extended, FD and remote")
        << QByteArray("(100.000000) can0 123#0011\n(100.5) can1 1ABCDEF0#\n"
                      "(101.000000) can0 7FF##2000102030405060708\n(101.25) can0 10#R\n")
        << "" << 4;
    QTest::newRow("blank lines are skipped") << QByteArray("\n(1.0) can0 1#01\n\n") << "" << 1;
    QTest::newRow("not a candump line")
        << QByteArray("(1.0) can0 1#01\ncan0 1 [1] 01\n") << ":2: not a candump -L line" << 0;
    QTest::newRow("nine classic bytes")
        << QByteArray("(1.0) can0 1#000102030405060708\n") << ":1: too many data bytes" << 0;
    QTest::newRow("empty file") << QByteArray() << "no frames in" << 0;
}

void TestSimCapture::candump()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, error);
    QFETCH(int, frames);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    file.close();
    CaptureTraffic traffic;
    QString problem;
    QCOMPARE(traffic.loadCandump(path, problem), error.isEmpty());
    if (!error.isEmpty()) {
        QVERIFY2(problem.contains(error), qPrintable(problem));
        return;
    }
    QList<CaptureTraffic::Frame> read;
    // Reading twice the frame count makes the replay wrap once, which the last check relies on.
    for (int i = 0; i < 2 * frames; ++i)
        read.append(traffic.next());
    if (frames == 4) {
        QCOMPARE(read.at(0).identifier, 0x123u);
        QCOMPARE(read.at(0).data, QByteArray("\x00\x11", 2));
        QVERIFY(!read.at(0).extended);
        QCOMPARE(read.at(1).identifier, 0x1ABCDEF0u);
        QVERIFY(read.at(1).extended);
        // Times are relative to the first frame: 100.5 - 100.0 s gives 500000 µs.
        QCOMPARE(read.at(1).timeUs, 500000u);
        QVERIFY(read.at(2).fd);
        QCOMPARE(read.at(2).data.size(), 9);
        // Nine bytes round up to the CAN FD size of 12, whose DLC code is 9.
        QCOMPARE(read.at(2).dlc, quint8(9));
        QVERIFY(read.at(3).data.isEmpty());
        // The next pass follows a mean gap (1.25 s / 3) after the last frame.
        QCOMPARE(read.at(4).timeUs, 1250000u + 416666u);
    }
    // The frame after the last one is the first one again.
    QCOMPARE(read.at(frames).identifier, read.at(0).identifier);
}

void TestSimCapture::dlcCodes_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("dlc");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("8") << 8 << 8;
    // A length between CAN FD sizes takes the code of the next size up: 9 bytes round up to 12
    // (code 9) and 33 to 48 (code 14). Up to 8, the code is the length itself.
    QTest::newRow("9 rounds up to 12") << 9 << 9;
    QTest::newRow("12") << 12 << 9;
    QTest::newRow("33 rounds up to 48") << 33 << 14;
    QTest::newRow("64") << 64 << 15;
}

void TestSimCapture::dlcCodes()
{
    QFETCH(int, length);
    QFETCH(int, dlc);
    QCOMPARE(int(CaptureTraffic::dlcFor(length)), dlc);
}

std::unique_ptr<msg::Command> TestSimCapture::captureCommand(quint32 code, quint8 bus)
{
    // A CANForward command with the given code and the bus in byte 0; the stop command leaves the
    // bus at 0.
    auto command = std::make_unique<msg::Command>();
    command->setRoutingId(route::CANForward);
    command->setCode(code);
    command->setByte(0, bus);
    return command;
}

void TestSimCapture::streamsDatagrams()
{
    VX_REQUIRE_NETNS();
    // The streamer sends from this side's own address; the datagrams loop back to the group.
    const QNetworkInterface host = QNetworkInterface::interfaceFromName(test::NetNs::hostInterface());
    QUdpSocket listener;
    QVERIFY(listener.bind(QHostAddress(QStringLiteral("ff02::1%") + host.name()), CaptureStreamer::Port,
        QUdpSocket::ShareAddress));
    QVERIFY(listener.joinMulticastGroup(QHostAddress(QStringLiteral("ff02::1")), host));

    // GatewayState with a default identity; the streamer is asked for bus 4 and must answer with
    // exactly one Acknowledge.
    sim::GatewayState state({});
    CaptureStreamer streamer(state);
    streamer.setSource(QHostAddress(test::NetNs::hostAddress()));
    streamer.setRate(20000);
    sim::GatewayState::Replies replies;
    streamer.command(*captureCommand(cmd::CaptureStart, 4), replies);
    QCOMPARE(replies.size(), size_t(1));
    QCOMPARE(static_cast<msg::Command *>(replies.front().data())->code(), quint32(cmd::Acknowledge));
    QVERIFY(streamer.isStreaming());

    int datagrams = 0;
    int frames = 0;
    quint32 expectedWord = 0;
    // The lambda cannot use QVERIFY, which returns void, so a broken rule aborts through qFatal,
    // while a lost datagram only logs a warning.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (listener.hasPendingDatagrams()) {
                const QNetworkDatagram datagram = listener.receiveDatagram();
                // Datagrams from other senders on the link are ignored.
                if (datagram.senderAddress() != QHostAddress(test::NetNs::hostAddress()))
                    continue;
                const QByteArray bytes = datagram.data();
                if (bytes.size() > CaptureStreamer::MaxDatagram)
                    qFatal("datagram of %d bytes", int(bytes.size()));
                CANDatagram parsed;
                parsed.process(bytes.constData(), bytes.size());
                // The first datagram sets the starting leading word; each later datagram is
                // expected to be one higher.
                if (datagrams++ == 0)
                    expectedWord = parsed.leadingWord();
                if (parsed.leadingWord() != expectedWord++)
                    qWarning("datagram %u missing", expectedWord - 1);
                for (const CANFrameRecord &frame : parsed.frames()) {
                    if (frame.bus() != 4)
                        qFatal("frame of bus %d", frame.bus());
                }
                frames += int(parsed.frames().size());
            }
            return frames >= 2000;
        }(),
        10000);
    // Fewer datagrams than a tenth of the frames means more than ten frames per datagram on
    // average; for example, 2000 frames need fewer than 200 datagrams.
    QVERIFY2(datagrams < frames / 10, "frames are packed into full datagrams");

    replies.clear();
    streamer.command(*captureCommand(cmd::CaptureStop), replies);
    QCOMPARE(static_cast<msg::Command *>(replies.front().data())->code(), quint32(cmd::Acknowledge));
    QVERIFY(!streamer.isStreaming());
}

void TestSimCapture::refusesAMissingBus()
{
    sim::GatewayIdentity lumo;
    lumo.buses = 3;
    sim::GatewayState state(lumo);
    CaptureStreamer streamer(state);
    sim::GatewayState::Replies replies;
    // With buses set to 3, a start for bus 3 is expected to be rejected, and streaming must stay
    // off.
    streamer.command(*captureCommand(cmd::CaptureStart, 3), replies);
    const auto *rejection = static_cast<msg::Command *>(replies.front().data());
    QCOMPARE(rejection->code(), quint32(cmd::Reject));
    QCOMPARE(rejection->status(), 61); // err_canfw_invalid_bus
    QVERIFY(!streamer.isStreaming());
}

QTEST_GUILESS_MAIN(TestSimCapture)
#include "tst_simcapture.moc"
