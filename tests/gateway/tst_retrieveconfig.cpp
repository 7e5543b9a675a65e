/*
 * Tests act::RetrieveConfig, which reads the stored configuration from the device, and the CRC
 * check of ConfigFile. The Retrieval fixture drives the usual path: start queues "open", and the
 * open ack queues "details". The device's ConfigDetails command then gives size, total size and
 * CRC, and configuration-block data packets fill the buffer, each queuing a "packet N" request. An
 * ack of ConfigEnd completes the retrieval. Other tests check refused sizes, data outside the
 * transfer, rejection, unknown commands and that no timeout fires once the transfer has ended.
 */
#include "support/devicemessages.h"

#include "app/crc32.h"
#include "config/configfile.h"
#include "link/msg_data.h"
#include "link/tcpclient.h"
#include "ops/retrieveconfig.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;
using vx::test::acknowledge;
using vx::test::command;
using vx::test::data;
using vx::test::LongTimeout;
using vx::test::rejection;

namespace {

// "open", "details", "packet N", "end".
QStringList describe(const QList<NetworkMessagePtr> &queued)
{
    // ConfigPacket requests show the packet index from their first parameter.
    return test::describe(queued, route::RetrieveConfig, [](const msg::Command &c) {
        switch (c.code()) {
        case cmd::ConfigOpen:
            return QStringLiteral("open");
        case cmd::ConfigDetails:
            return QStringLiteral("details");
        case cmd::ConfigPacket:
            return QStringLiteral("packet %1").arg(c.param<quint32>(0));
        case cmd::ConfigEnd:
            return QStringLiteral("end");
        default:
            return QString::number(c.code(), 16);
        }
    });
}

// Members are built in declaration order, so client exists before activity takes its address, and
// activity exists before the spies attach to it.
struct Retrieval {
    TCPClient client;
    act::RetrieveConfig activity { &client, LongTimeout };
    QSignalSpy errors { &activity, &act::RetrieveConfig::error };
    QSignalSpy completed { &activity, &act::RetrieveConfig::completed };
    QSignalSpy total { &activity, &act::RetrieveConfig::totalSize };

    // Up to the details answer.
    void open(quint32 size, quint32 totalSize, quint32 crc)
    {
        activity.start();
        activity.ack(*acknowledge(route::RetrieveConfig, cmd::ConfigOpen));
        // The details parameters come in the order size, total size, CRC.
        activity.handle(*command(route::RetrieveConfig, cmd::ConfigDetails, { size, totalSize, crc }));
    }
    void packet(const QByteArray &bytes)
    {
        activity.handle(*data(route::RetrieveConfig, msg::Data::KindConfigurationBlock, bytes));
    }
};

} // namespace

class TestRetrieveConfig : public QObject
{
    Q_OBJECT
private slots:
    void twoPacketsFor2832Bytes();
    void refusedTotalSizes_data();
    void refusedTotalSizes();
    void dataOutsideTheTransferIsIgnored();
    void completedOnlyFromEndWhileNotEnded();
    void rejectionAborts();
    void otherDeviceCommand();
    void noTimeOutOnceEnded();
    void fetchedBytesCheckedAndCut_data();
    void fetchedBytesCheckedAndCut();
};

void TestRetrieveConfig::twoPacketsFor2832Bytes()
{
    Retrieval r;
    QSignalSpy progress(&r.activity, &act::RetrieveConfig::progress);
    // 2832 bytes are two full packets of 1416; the configuration is 2830 bytes, and the total 2832
    // is that length rounded up to a multiple of 4.
    const QByteArray bytes(2 * msg::Data::MaxPayload, 'c');
    r.open(2830, 2832, crc32(bytes));
    QCOMPARE(r.total.count(), 1);
    QCOMPARE(r.total.at(0).at(0).toUInt(), 2832u);
    r.packet(bytes.left(msg::Data::MaxPayload));
    r.packet(bytes.mid(msg::Data::MaxPayload));
    r.activity.ack(*acknowledge(route::RetrieveConfig, cmd::ConfigEnd));
    QCOMPARE(
        describe(r.client.takeQueued()), (QStringList { "open", "details", "packet 0", "packet 1", "end" }));
    QCOMPARE(r.completed.count(), 1);
    QCOMPARE(r.errors.count(), 0);
    // The buffer keeps all 2832 received bytes, while size() reports the 2830 given in the
    // details.
    QCOMPARE(r.activity.buffer(), bytes);
    QCOMPARE(r.activity.size(), 2830u);
    QCOMPARE(r.activity.crc(), crc32(bytes));
    // Progress goes from retrieving details, to the start of receiving, to 1416 bytes, to the full
    // 2832.
    QCOMPARE(progress.at(0), (QVariantList { 0, "Retrieving details..." }));
    QCOMPARE(progress.at(1), (QVariantList { 0, "Receiving..." }));
    QCOMPARE(progress.at(2), (QVariantList { msg::Data::MaxPayload, "" }));
    QCOMPARE(progress.at(3), (QVariantList { 2832, "" }));
}

void TestRetrieveConfig::refusedTotalSizes_data()
{
    QTest::addColumn<quint32>("totalSize");
    // The total size must be a nonzero multiple of 4 and at most 16 MiB; 0xFFFFFFFC is a multiple
    // of 4 but far too large.
    QTest::newRow("2833, not a multiple of 4") << 2833u;
    QTest::newRow("0") << 0u;
    QTest::newRow("above 16 MiB") << 16u * 1024 * 1024 + 4;
    QTest::newRow("4 GiB - 4") << 0xFFFFFFFCu;
}

void TestRetrieveConfig::refusedTotalSizes()
{
    QFETCH(quint32, totalSize);
    Retrieval r;
    r.open(totalSize, totalSize, 0);
    QCOMPARE(r.errors.count(), 1);
    QCOMPARE(r.errors.at(0).at(0).toString(), "Invalid configuration - size mismatch.");
    // A refused size ends the transfer right away, so no packet is requested and totalSize is
    // never emitted.
    QCOMPARE(describe(r.client.takeQueued()), (QStringList { "open", "details", "end" }));
    QCOMPARE(r.total.count(), 0);
    // After the refusal, later data and the end ack are ignored, and the buffer stays empty.
    r.packet(QByteArray(8, 'x'));
    r.activity.ack(*acknowledge(route::RetrieveConfig, cmd::ConfigEnd));
    QVERIFY(r.client.takeQueued().isEmpty());
    QCOMPARE(r.completed.count(), 0);
    QVERIFY(r.activity.buffer().isEmpty());
}

void TestRetrieveConfig::dataOutsideTheTransferIsIgnored()
{
    Retrieval r;
    r.activity.start();
    // Data that arrives before the details is dropped, so only the later 'a' bytes reach the
    // buffer.
    r.packet(QByteArray(16, 'e'));
    r.activity.ack(*acknowledge(route::RetrieveConfig, cmd::ConfigOpen));
    r.activity.handle(*command(route::RetrieveConfig, cmd::ConfigDetails, { 8, 8, 0 }));
    r.packet(QByteArray(8, 'a'));
    // Beyond the one packet expected.
    r.packet(QByteArray(8, 'b'));
    QCOMPARE(describe(r.client.takeQueued()), (QStringList { "open", "details", "packet 0", "end" }));
    QCOMPARE(r.activity.buffer(), QByteArray(8, 'a'));
}

void TestRetrieveConfig::completedOnlyFromEndWhileNotEnded()
{
    Retrieval r;
    r.open(4, 4, 0);
    // Only the ConfigEnd ack completes the transfer; an ack of a packet request does not.
    r.activity.ack(*acknowledge(route::RetrieveConfig, cmd::ConfigPacket));
    QCOMPARE(r.completed.count(), 0);
    // stop() ends the transfer early, queuing "end".
    r.activity.stop();
    QCOMPARE(describe(r.client.takeQueued()), (QStringList { "open", "details", "packet 0", "end" }));
    // The end ack that arrives after stop() no longer signals completion.
    r.activity.ack(*acknowledge(route::RetrieveConfig, cmd::ConfigEnd));
    QCOMPARE(r.completed.count(), 0);
    // stop() ends the transfer on the device even after the end.
    r.activity.stop();
    QCOMPARE(describe(r.client.takeQueued()), QStringList { "end" });
}

void TestRetrieveConfig::rejectionAborts()
{
    Retrieval r;
    r.activity.start();
    // Rejecting the open step with code 24 and value 0 gives an error naming err_flash_cfg_none,
    // followed by the rejected command's number and 0; "end" is still queued.
    r.activity.rejected(*rejection(route::RetrieveConfig, cmd::ConfigOpen, 24, 0));
    QCOMPARE(r.errors.at(0).at(0).toString(), "Fatal error: err_flash_cfg_none 4374 0");
    QCOMPARE(describe(r.client.takeQueued()), (QStringList { "open", "end" }));
    QVERIFY(r.activity.ended());
}

void TestRetrieveConfig::otherDeviceCommand()
{
    Retrieval r;
    r.activity.start();
    // ConfigProgress is a command the activity does not take from the device, so it reports
    // "Unknown command".
    r.activity.handle(*command(route::RetrieveConfig, cmd::ConfigProgress, { 1, 2 }));
    QCOMPARE(r.errors.at(0).at(0).toString(), "Unknown command");
}

void TestRetrieveConfig::noTimeOutOnceEnded()
{
    TCPClient client;
    // A 50 ms timeout; after stop(), restarting the timer must not produce a second timeout within
    // 200 ms.
    act::RetrieveConfig activity(&client, 50);
    QSignalSpy timedOut(&activity, &act::RetrieveConfig::timedOut);
    activity.start();
    QTRY_COMPARE(timedOut.count(), 1);
    activity.stop();
    activity.restartTimer();
    QTest::qWait(200);
    QCOMPARE(timedOut.count(), 1);
}

void TestRetrieveConfig::fetchedBytesCheckedAndCut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("size");
    QTest::addColumn<int>("crcDelta");
    QTest::addColumn<bool>("valid");
    // Five bytes of text padded with three 0xAA bytes, with size 5; the CRC is computed over all 8
    // bytes.
    QTest::newRow("CRC matches") << QByteArray("hello\xAA\xAA\xAA") << 5u << 0 << true;
    QTest::newRow("CRC differs") << QByteArray("hello\xAA\xAA\xAA") << 5u << 1 << false;
}

void TestRetrieveConfig::fetchedBytesCheckedAndCut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, size);
    QFETCH(int, crcDelta);
    QFETCH(bool, valid);
    // A crcDelta of 1 makes the stated CRC differ from the bytes, which must make the file
    // invalid.
    ConfigFile file(bytes, size, crc32(bytes) + quint32(crcDelta));
    QCOMPARE(file.valid(), valid);
}

QTEST_GUILESS_MAIN(TestRetrieveConfig)
#include "tst_retrieveconfig.moc"
