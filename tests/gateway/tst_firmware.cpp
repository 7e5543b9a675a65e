/*
 * Tests the firmware update pieces: FirmwarePackage header parsing, the act::Firmware transfer and
 * compareVersions. The transfer is driven by hand-made acknowledgements and rejections.
 * act::Firmware queues its messages on a TCPClient that the tests never connect, and each test
 * reads that queue with takeQueued and turns it into text through describe(). The successful path
 * is start, an ack of FirmwareBegin, one ack per data packet giving the bytes taken, then an ack
 * of FirmwareValidate. Tests watch the progress, completed, error and timedOut signals along it,
 * and check that stop() on a transfer already ended queues nothing more.
 */
#include "support/devicemessages.h"

#include "link/firmwarepackage.h"
#include "link/msg_data.h"
#include "link/tcpclient.h"
#include "ops/firmware.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

Q_DECLARE_METATYPE(vx::DeviceVersion)

using namespace vx;
using vx::test::acknowledge;
using vx::test::LongTimeout;
using vx::test::rejection;

namespace {

// Commands become "begin N", with N the first parameter, or else their code in hex; data messages
// show payload length and kind. Code 2224 is queued on every way out seen below: completion, size
// mismatch, rejection and timeout.
QStringList describe(const QList<NetworkMessagePtr> &queued)
{
    return test::describe(
        queued, route::Firmware,
        [](const msg::Command &c) {
            if (c.code() == cmd::FirmwareBegin)
                return QStringLiteral("begin %1").arg(c.param<quint32>(0));
            return QString::number(c.code(), 16);
        },
        [](const msg::Data &d) {
            return QStringLiteral("data %1 kind %2").arg(d.payloadLength()).arg(d.kind());
        });
}

// A 64-byte header with two magic words at offsets 0 and 4 and the four version numbers at 8 to
// 20, all little-endian; the rest stays zero.
QByteArray header(quint32 magic, quint32 magic2, const DeviceVersion &version)
{
    QByteArray bytes(64, '\0');
    qToLittleEndian<quint32>(magic, bytes.data());
    qToLittleEndian<quint32>(magic2, bytes.data() + 4);
    qToLittleEndian<quint32>(version.major, bytes.data() + 8);
    qToLittleEndian<quint32>(version.minor, bytes.data() + 12);
    qToLittleEndian<quint32>(version.patch, bytes.data() + 16);
    qToLittleEndian<quint32>(version.build, bytes.data() + 20);
    return bytes;
}

} // namespace

class TestFirmware : public QObject
{
    Q_OBJECT
private slots:
    void packageHeader_data();
    void packageHeader();
    void carriedPackage();
    void threeThousandBytesInThreePackets();
    void sizeMismatch();
    void rejectionEndsTwice();
    void neverAcknowledgedBeginTimesOut();
    void stopAfterCompletedSendsNothing();
    void versionOrder_data();
    void versionOrder();
};

void TestFirmware::packageHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("bootloader");
    QTest::addColumn<QString>("versionText");
    const DeviceVersion v { 1, 2, 3, 4 };
    QTest::newRow("application") << header(0x56405866u, 0x6D242A63u, v) << true << false << "1.2.3b4";
    QTest::newRow("boot loader") << header(0x56405862u, 0x6D406763u, v) << true << true << "0.0.0b0";
    // The two magic words must belong to the same pair; mixing them makes the package invalid.
    QTest::newRow("mixed magic pair") << header(0x56405866u, 0x6D406763u, v) << false << false << "Unknown";
    // One byte short of the 64-byte header is enough to make the package invalid.
    QTest::newRow("63 bytes") << header(0x56405866u, 0x6D242A63u, v).left(63) << false << false << "Unknown";
    // The magic bytes are written out in the order they sit in the file, confirming little-endian
    // storage; the zero version reads as 0.0.0b0.
    QTest::newRow("bytes on the wire")
        << QByteArray::fromHex("66584056632a246d") + QByteArray(56, '\0') << true << false << "0.0.0b0";
}

void TestFirmware::packageHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(bool, bootloader);
    QFETCH(QString, versionText);
    const FirmwarePackage package(bytes);
    QCOMPARE(package.isValid(), valid);
    QCOMPARE(package.isBootloader(), bootloader);
    QCOMPARE(package.versionText(), versionText);
}

void TestFirmware::carriedPackage()
{
    const FirmwarePackage package = FirmwarePackage::load(QString::fromLatin1(FirmwarePackage::CarriedPath));
    QVERIFY(package.isValid());
    QVERIFY(!package.isBootloader());
    QCOMPARE(package.version(), DeviceVersion::fromFirmware(CarriedFirmwareVersion));
    QVERIFY(package.bytes().size() > 100 * 1024);
    // A missing file yields an invalid package rather than failing the load.
    QVERIFY(!FirmwarePackage::load(QStringLiteral(":/fw/missing.vxfw")).isValid());
}

void TestFirmware::threeThousandBytesInThreePackets()
{
    TCPClient client;
    // 2936 bytes of content plus the 64-byte header give 3000 bytes, the size sent with begin. At
    // 1416 bytes per packet this splits into 1416 + 1416 + 168.
    const QByteArray package = FirmwarePackage::build({ 9, 0, 0, 1 }, QByteArray(2936, 'f'));
    act::Firmware firmware(package, &client, LongTimeout);
    QSignalSpy progress(&firmware, &act::Firmware::progress);
    QSignalSpy completed(&firmware, &act::Firmware::completed);
    firmware.start();
    firmware.ack(*acknowledge(route::Firmware, cmd::FirmwareBegin));
    firmware.ack(*acknowledge(route::Firmware, 0, { msg::Data::MaxPayload }));
    firmware.ack(*acknowledge(route::Firmware, 0, { msg::Data::MaxPayload }));
    firmware.ack(*acknowledge(route::Firmware, 0, { 168 }));
    firmware.ack(*acknowledge(route::Firmware, cmd::FirmwareValidate));
    // The validate step (2223) follows the last data packet, and 2224 closes the transfer after
    // the validate ack.
    QCOMPARE(describe(client.takeQueued()),
        (QStringList {
            "begin 3000", "data 1416 kind 16", "data 1416 kind 16", "data 168 kind 16", "2223", "2224" }));
    QCOMPARE(completed.count(), 1);
    QList<QVariantList> reports;
    for (const QVariantList &p : std::as_const(progress))
        reports << p;
    // One report on start, then one per acknowledgement; the byte counts grow by the acknowledged
    // amounts to 1416, 2832 and 3000.
    QCOMPARE(reports,
        (QList<QVariantList> { { 0, "Transmitting..." }, { 0, "" }, { msg::Data::MaxPayload, "" },
            { 2 * msg::Data::MaxPayload, "" }, { 3000, "Validating..." }, { 3000, "Finished" } }));
}

void TestFirmware::sizeMismatch()
{
    TCPClient client;
    // The 3000 raw bytes carry no valid header, yet they are still sent with begin 3000.
    act::Firmware firmware(QByteArray(3000, 'f'), &client, LongTimeout);
    QSignalSpy errors(&firmware, &act::Firmware::error);
    firmware.start();
    firmware.ack(*acknowledge(route::Firmware, cmd::FirmwareBegin));
    // The device acknowledges 1415 of the 1416 bytes sent; the mismatch stops the transfer and
    // queues 2224 at once.
    firmware.ack(*acknowledge(route::Firmware, 0, { msg::Data::MaxPayload - 1 }));
    QCOMPARE(errors.at(0).at(0).toString(), "Data size mismatch.");
    QCOMPARE(describe(client.takeQueued()), (QStringList { "begin 3000", "data 1416 kind 16", "2224" }));
    // stop() after the error adds nothing, because the transfer has already ended.
    firmware.stop();
    QVERIFY(client.takeQueued().isEmpty());
}

void TestFirmware::rejectionEndsTwice()
{
    TCPClient client;
    act::Firmware firmware(QByteArray(100, 'f'), &client, LongTimeout);
    QSignalSpy errors(&firmware, &act::Firmware::error);
    firmware.start();
    firmware.ack(*acknowledge(route::Firmware, cmd::FirmwareBegin));
    firmware.ack(*acknowledge(route::Firmware, 0, { 100 }));
    // Rejecting the validate step with 47 and 100 gives an error naming err_bl_upload_corrupt,
    // then 8739, which is 0x2223 written in decimal, then 100.
    firmware.rejected(*rejection(route::Firmware, cmd::FirmwareValidate, 47, 100));
    QCOMPARE(describe(client.takeQueued()),
        (QStringList { "begin 100", "data 100 kind 16", "2223", "2224", "2224" }));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), "Fatal error: err_bl_upload_corrupt 8739 100");
}

void TestFirmware::neverAcknowledgedBeginTimesOut()
{
    TCPClient client;
    // A 50 ms timeout, so QTRY_COMPARE below can wait for the begin that is never acknowledged.
    act::Firmware firmware(QByteArray(100, 'f'), &client, 50);
    QSignalSpy timedOut(&firmware, &act::Firmware::timedOut);
    firmware.start();
    QTRY_COMPARE(timedOut.count(), 1);
    firmware.stop();
    // Timeout and stop together leave a single 2224 after begin.
    QCOMPARE(describe(client.takeQueued()), (QStringList { "begin 100", "2224" }));
}

void TestFirmware::stopAfterCompletedSendsNothing()
{
    TCPClient client;
    act::Firmware firmware(QByteArray(4, 'f'), &client, 50);
    QSignalSpy timedOut(&firmware, &act::Firmware::timedOut);
    firmware.start();
    firmware.ack(*acknowledge(route::Firmware, cmd::FirmwareBegin));
    firmware.ack(*acknowledge(route::Firmware, 0, { 4 }));
    firmware.ack(*acknowledge(route::Firmware, cmd::FirmwareValidate));
    client.takeQueued();
    // Restarting the timer after completion must not arm it; 200 ms is four times the timeout.
    firmware.restartTimer();
    QTest::qWait(200);
    QCOMPARE(timedOut.count(), 0);
    firmware.stop();
    QVERIFY(client.takeQueued().isEmpty());
}

void TestFirmware::versionOrder_data()
{
    QTest::addColumn<DeviceVersion>("device");
    QTest::addColumn<DeviceVersion>("package");
    QTest::addColumn<int>("order");
    const int older = int(VersionOrder::DeviceOlder);
    const int same = int(VersionOrder::Same);
    const int newer = int(VersionOrder::DeviceNewer);
    // Versions are compared field by field, major first, then minor, patch and build.
    QTest::newRow("1.2.3b4 against 1.2.4b0")
        << DeviceVersion { 1, 2, 3, 4 } << DeviceVersion { 1, 2, 4, 0 } << older;
    QTest::newRow("1.2.3b4 against 1.2.3b4")
        << DeviceVersion { 1, 2, 3, 4 } << DeviceVersion { 1, 2, 3, 4 } << same;
    QTest::newRow("1.2.3b4 against 1.2.2b9")
        << DeviceVersion { 1, 2, 3, 4 } << DeviceVersion { 1, 2, 2, 9 } << newer;
    QTest::newRow("1.2.3b4 against 1.2.3b5")
        << DeviceVersion { 1, 2, 3, 4 } << DeviceVersion { 1, 2, 3, 5 } << older;
    QTest::newRow("1.3.0b0 against 1.2.9b99")
        << DeviceVersion { 1, 3, 0, 0 } << DeviceVersion { 1, 2, 9, 99 } << newer;
    // Fields compare as unsigned, so 0x80000000 ranks above 1 instead of below it.
    QTest::newRow("numbers unsigned")
        << DeviceVersion { 0x80000000u, 0, 0, 0 } << DeviceVersion { 1, 0, 0, 0 } << newer;
}

void TestFirmware::versionOrder()
{
    QFETCH(DeviceVersion, device);
    QFETCH(DeviceVersion, package);
    QFETCH(int, order);
    // The order is stated from the device's side: DeviceOlder means the device version is lower
    // than the package version.
    QCOMPARE(int(compareVersions(device, package)), order);
}

QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
