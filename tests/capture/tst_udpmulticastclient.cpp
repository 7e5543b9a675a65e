/*
 * Tests UDPMulticastClient against two real senders in a network namespace: m_device at the peer
 * address and m_stranger at a second address on the same link. Each test starts a run through
 * capture(), feeds datagrams with sendFrames() and waits with QTRY_ macros, because frames arrive
 * asynchronously. The save tests hook progress with direct connections so that a send, a cancel or
 * a restart happens in the middle of a write, then check the file and the counters. The stop tests
 * check that frames sent after stop() never reach the next run.
 */
#include "capturebytes.h"
#include "ops/udpmulticastclient.h"
#include "support/capturesender.h"
#include "support/netns.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using vx::test::CaptureSender;
using vx::test::datagramBytes;
using vx::test::frameBytes;
using vx::test::FrameDescription;

class TestUDPMulticastClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keepsOnlyTheDevicesFrames();
    void chosenAddress();
    void saveWhileCapturing();
    void cancelKeepsTheEarlierFile();
    void startDuringASaveKeepsItsRecords();
    void saveFailsToOpen();
    void stopEndsTheThread();
    void immediateRestartStartsClean();

private:
    // Sends count frames of identifiers first, first + 1, ... in datagrams of 60 frames.
    void sendFrames(const CaptureSender &sender, int count, quint32 first = 0);
    // Starts the client on device() and waits for its one listening signal, so a test sends frames
    // only after the client reports that it listens.
    void capture(UDPMulticastClient &client);
    DeviceEndpoint device() const;

    CaptureSender m_device;
    CaptureSender m_stranger;
    // A second address put on the peer interface, so frames come from a sender on the same link
    // whose frames the client must drop.
    static constexpr char StrangerAddress[] = "fd10::3";
};

namespace {
// Returns an empty array when the file cannot be opened, so a missing file fails the content
// comparison instead of the test crashing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

void TestUDPMulticastClient::initTestCase()
{
    VX_REQUIRE_NETNS();
    // A second sender on the device's link that is not the device.
    QCOMPARE(
        QProcess::execute(QStringLiteral("ip"),
            { "-n", test::NetNs::peerName(), "-6", "addr", "add",
                QStringLiteral("%1/64").arg(StrangerAddress), "dev", test::NetNs::peerInterface(), "nodad" }),
        0);
    // The ip call above passes nodad, which skips duplicate address detection so m_stranger can
    // use the address at once; error receives the reason when a sender fails to open.
    QString error;
    QVERIFY2(m_device.open(test::NetNs::peerAddress(), &error), qPrintable(error));
    QVERIFY2(m_stranger.open(QLatin1String(StrangerAddress), &error), qPrintable(error));
}

DeviceEndpoint TestUDPMulticastClient::device() const
{
    // Every test starts on this endpoint; its address is the one m_device sends from, which is
    // what keepsOnlyTheDevicesFrames relies on to tell the two senders apart.
    DeviceEndpoint endpoint;
    endpoint.address = QHostAddress(test::NetNs::peerAddress());
    endpoint.port = 31415;
    return endpoint;
}

void TestUDPMulticastClient::sendFrames(const CaptureSender &sender, int count, quint32 first)
{
    constexpr int PerDatagram = 60;
    // Example: count 130 gives three datagrams numbered 0, 60 and 120, carrying 60, 60 and 10
    // frames; a datagram's number is the index of its first frame.
    for (int sent = 0; sent < count; sent += PerDatagram) {
        QByteArray frames;
        for (int i = sent; i < qMin(count, sent + PerDatagram); ++i) {
            FrameDescription description;
            // Frame i gets identifier first + i, timestamp i, bus i % 3 and four data bytes; the
            // expected file lines in the save tests follow from these values.
            description.identifier = first + quint32(i);
            description.timestamp = quint32(i);
            description.length = 4;
            description.bus = quint8(i % 3);
            frames += frameBytes(description);
        }
        QVERIFY(sender.send(datagramBytes(quint32(sent), frames)));
    }
}

void TestUDPMulticastClient::capture(UDPMulticastClient &client)
{
    QSignalSpy listening(&client, &UDPMulticastClient::listening);
    client.start(device());
    QVERIFY(client.isCapturing());
    QTRY_COMPARE(listening.size(), 1);
}

void TestUDPMulticastClient::keepsOnlyTheDevicesFrames()
{
    UDPMulticastClient client;
    QSignalSpy failed(&client, &UDPMulticastClient::connectionFailed);
    capture(client);
    // The stranger's identifiers start at 0x1000 and the device's at 0, so any kept identifier at
    // or above 0x1000 came from the stranger; its frames go out first, so they would land before
    // the device's 130.
    sendFrames(m_stranger, 50, 0x1000);
    sendFrames(m_device, 130);
    QTRY_COMPARE(client.frameCount(), 130);
    const CaptureSummary::Table table = client.summaryTable();
    QCOMPARE(table.size(), 130);
    for (const FrameSummary &summary : table)
        QVERIFY2(summary.record.identifier() < 0x1000, "a frame from another sender was kept");
    QCOMPARE(client.takeUpdated().size(), 130);
    QVERIFY(client.hasData());
    QCOMPARE(failed.size(), 0);
}

void TestUDPMulticastClient::chosenAddress()
{
    UDPMulticastClient client;
    QStringList offered;
    // The chooser receives the candidate list as set, in order, and its answer is the address the
    // run uses; frames arriving shows the run works on that address.
    client.setCandidateAddresses({ "::1", test::NetNs::hostAddress() });
    client.setAddressChooser([&](const QStringList &candidates) {
        offered = candidates;
        return test::NetNs::hostAddress();
    });
    capture(client);
    QCOMPARE(offered, QStringList({ "::1", test::NetNs::hostAddress() }));
    sendFrames(m_device, 10);
    QTRY_COMPARE(client.frameCount(), 10);
}

void TestUDPMulticastClient::saveWhileCapturing()
{
    QTemporaryDir dir;
    UDPMulticastClient client;
    capture(client);
    sendFrames(m_device, 1200);
    QTRY_COMPARE(client.frameCount(), 1200);

    QSignalSpy progress(&client, &UDPMulticastClient::progress);
    QSignalSpy finished(&client, &UDPMulticastClient::saveFinished);
    // More frames while the file is written: receiving goes on, the file holds what was there.
    connect(
        &client, &UDPMulticastClient::progress, this,
        [&](int ctr) {
            // DirectConnection runs this on the thread that emits progress, so the 60 extra frames
            // (identifiers 5000 to 5059) go out while the write is under way; the count then
            // reaches 1200 + 60 = 1260.
            if (ctr == 0)
                sendFrames(m_device, 60, 5000);
        },
        Qt::DirectConnection);
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    client.save(path);
    QTRY_COMPARE(finished.size(), 1);
    QTRY_COMPARE(client.frameCount(), 1260);
    QVERIFY(client.isCapturing());

    QList<int> counts;
    for (const QList<QVariant> &report : std::as_const(progress)) {
        QCOMPARE(report.at(1).toInt(), 1200);
        counts << report.at(0).toInt();
    }
    QCOMPARE(counts, QList<int>({ 0, 500, 1000 }));
    const QList<QByteArray> lines = readAll(path).split('\n');
    // The header, 1200 records and the empty piece after the last newline; every line ends in CR
    // before the LF used to split.
    QCOMPARE(lines.size(), 1 + 1200 + 1);
    QCOMPARE(lines.first(), QByteArray("      Timestamp Bus       CAN ID Length Data\r"));
    // Frame 1199: timestamp 1199 shows as 1.199, bus 1199 % 3 = 2 shows as 3, identifier 1199 is
    // 0x4AF, and the four data bytes read 00 01 02 03.
    QCOMPARE(lines.at(1200), QByteArray("          1.199   3        0x4AF      4 00 01 02 03\r"));
}

void TestUDPMulticastClient::cancelKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\r\n");
    }
    UDPMulticastClient client;
    capture(client);
    sendFrames(m_device, 3000);
    QTRY_COMPARE(client.frameCount(), 3000);
    client.stop();
    QSignalSpy finished(&client, &UDPMulticastClient::saveFinished);
    QSignalSpy failed(&client, &UDPMulticastClient::saveFailed);
    QSignalSpy progress(&client, &UDPMulticastClient::progress);
    // The cancel comes while the thread reports the first 500 records, so it is seen before
    // the next ones are written.
    connect(
        &client, &UDPMulticastClient::progress, this,
        [&](int ctr) {
            if (ctr == 500)
                client.cancelSave();
        },
        Qt::DirectConnection);
    client.save(path);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(failed.size(), 0);
    // With 3000 records the reports would go on to 1000 and beyond; they stop at 500 after the
    // cancel.
    QCOMPARE(progress.last().at(0).toInt(), 500);
    // The earlier content is untouched and no other file is left in the folder, so a cancelled
    // save leaves neither a partial capture.txt nor any other file.
    QCOMPARE(readAll(path), QByteArray("earlier\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "capture.txt" });
}

void TestUDPMulticastClient::startDuringASaveKeepsItsRecords()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    UDPMulticastClient client;
    capture(client);
    sendFrames(m_device, 2000);
    QTRY_COMPARE(client.frameCount(), 2000);
    client.stop();
    QTRY_VERIFY(!client.isRunning());
    QSignalSpy finished(&client, &UDPMulticastClient::saveFinished);
    QSignalSpy listening(&client, &UDPMulticastClient::listening);
    // A new capture run empties the buffer while the save is still writing it.
    connect(
        &client, &UDPMulticastClient::progress, this,
        [&](int ctr) {
            if (ctr == 500)
                client.start(device());
        },
        Qt::DirectConnection);
    client.save(path);
    QTRY_COMPARE(finished.size(), 1);
    QTRY_COMPARE(listening.size(), 1);
    QCOMPARE(client.frameCount(), 0);
    const QList<QByteArray> lines = readAll(path).split('\n');
    // All 2000 records are still written, so clearing the buffer for the new run does not cut the
    // save short.
    QCOMPARE(lines.size(), 1 + 2000 + 1);
    // Frame 1999: bus 1999 % 3 = 1 shows as 2, and identifier 1999 is 0x7CF.
    QCOMPARE(lines.at(2000), QByteArray("          1.999   2        0x7CF      4 00 01 02 03\r"));
    sendFrames(m_device, 5);
    QTRY_COMPARE(client.frameCount(), 5);
}

void TestUDPMulticastClient::saveFailsToOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no such folder/capture.txt"));
    UDPMulticastClient client;
    QSignalSpy failed(&client, &UDPMulticastClient::saveFailed);
    QSignalSpy finished(&client, &UDPMulticastClient::saveFinished);
    client.save(path);
    QTRY_COMPARE(failed.size(), 1);
    // The message names the full path; no saveFinished follows the failure, and the client's
    // thread still ends.
    QCOMPARE(failed.first().first().toString(), QStringLiteral("Failed to open file: %1").arg(path));
    QCOMPARE(finished.size(), 0);
    QTRY_VERIFY(!client.isRunning());
}

void TestUDPMulticastClient::stopEndsTheThread()
{
    UDPMulticastClient client;
    capture(client);
    sendFrames(m_device, 3);
    QTRY_COMPARE(client.frameCount(), 3);
    client.stop();
    QVERIFY(!client.isCapturing());
    QTRY_VERIFY(!client.isRunning());
    QCOMPARE(client.frameCount(), 3);
    // Sent while stopped, with identifiers from 0x500, so they can be told apart from the next
    // run's identifiers 0 to 4.
    sendFrames(m_device, 3, 0x500);
    // A new run starts from an empty buffer, and what was sent while stopped never
    // arrives: it would come in ahead of the new run's frames.
    capture(client);
    QCOMPARE(client.frameCount(), 0);
    QVERIFY(client.summaryTable().isEmpty());
    sendFrames(m_device, 5);
    QTRY_COMPARE(client.frameCount(), 5);
    for (const FrameSummary &summary : client.summaryTable())
        QVERIFY2(summary.record.identifier() < 0x500, "a frame sent while stopped was kept");
}

void TestUDPMulticastClient::immediateRestartStartsClean()
{
    UDPMulticastClient client;
    capture(client);
    sendFrames(m_device, 3);
    QTRY_COMPARE(client.frameCount(), 3);
    // stop() returns once nothing more is received: what comes after it is never kept,
    // even when the next run starts at once.
    client.stop();
    QVERIFY(!client.isCapturing());
    sendFrames(m_device, 60, 0x500);
    capture(client);
    sendFrames(m_device, 5);
    QTRY_COMPARE(client.frameCount(), 5);
    // Waits a further 100 ms, giving a late datagram from before the restart time to show up in
    // the count.
    QTest::qWait(100);
    QCOMPARE(client.frameCount(), 5);
    for (const FrameSummary &summary : client.summaryTable())
        QVERIFY2(summary.record.identifier() < 0x500, "a frame sent after the stop was kept");
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestUDPMulticastClient)
#include "tst_udpmulticastclient.moc"
