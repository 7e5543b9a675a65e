/*
 * Checks the binary image that ConfigImage builds from a DeviceConfiguration, byte by byte. The
 * image opens with a 20-byte header of little-endian 32-bit words: four marker bytes, the signal
 * count, the bus count, the body size and a CRC-32 of everything from byte 20 on. The body holds
 * the receive-signal table in 20-byte records, then a 24-byte record per bus, with bus 0's
 * messages placed after its record and before the next bus record. build(false) only returns the
 * bytes and keeps them for image(), while build() with no argument also writes a copy into the
 * documents folder.
 */
#include "app/crc32.h"
#include "app/trace.h"
#include "config/configimage.h"
#include "support/tempenv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

using vx::BusSettings;
using vx::CANID;
using vx::CANMessage;
using vx::ConfigImage;
using vx::DeviceConfiguration;
using vx::DeviceConfigurationPtr;

namespace {

CANID standard(quint32 id)
{
    return CANID(id, CANID::Standard);
}
CANID extended(quint32 id)
{
    return CANID(id, CANID::Extended);
}

// Reads a little-endian 32-bit word at a byte offset with no bounds check, so the caller must keep
// offset + 4 within the array.
quint32 u32At(const QByteArray &bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Puts the signal in the configuration's receive-signal list and on the message; its position in
// rxSignals() is the index the build writes for it, whatever id it carries.
QSharedPointer<vx::RXSignal> addSignal(DeviceConfiguration &config, const vx::RxMessagePtr &message,
    quint32 offset, quint32 length, quint32 mask)
{
    auto signal = QSharedPointer<vx::RXSignal>::create();
    signal->setOffset(offset);
    signal->setLength(length);
    signal->setMask(mask);
    config.addRxSignal(signal);
    message->appendSignal(signal);
    return signal;
}

} // namespace

class TestConfigImage : public QObject
{
    Q_OBJECT
private slots:
    void crcCheckValue();
    void emptyEightBusImage();
    void signalTableAndMessages();
    void busRecord_data();
    void busRecord();
    void forwardBlock();
    void crcCoversTheBodyOnly();
    void sameConfigurationSameBytes();
    void traceLines();
    void debugCopy();
    void debugCopySkippedWhenFolderCannotBeMade();
};

void TestConfigImage::crcCheckValue()
{
    // Pins the CRC variant by the conventional check input "123456789"; every CRC word in the
    // image tests below depends on it.
    QCOMPARE(vx::crc32(QByteArrayLiteral("123456789")), 0x340BC6D9u);
}

void TestConfigImage::emptyEightBusImage()
{
    // With no signals, the bus records start straight after the header: 212 = 20 + 8 × 24, and the
    // body size word is 8 × 24 = 192.
    ConfigImage image(DeviceConfigurationPtr::create(8));
    const QByteArray bytes = image.build(false);
    QCOMPARE(bytes.size(), 212);
    QCOMPARE(bytes.left(4), QByteArray::fromHex("43215747"));
    QCOMPARE(u32At(bytes, 4), 0u);
    QCOMPARE(u32At(bytes, 8), 8u);
    QCOMPARE(u32At(bytes, 12), 192u);
    // The CRC is taken over bytes 20 to 211 only, so it never covers itself or the rest of the
    // header.
    QCOMPARE(u32At(bytes, 16), vx::crc32(bytes.mid(20)));
    for (int bus = 0; bus < 8; ++bus) {
        const QByteArray record = bytes.mid(20 + 24 * bus, 24);
        // Disabled, 250K, TX enable on, watermark Half, no messages.
        QCOMPARE(record, QByteArray::fromHex("24756247 00 01 00 00 01 00 0400 00000000 00000000 00000000"));
    }
    // image() must return the bytes produced by the last build.
    QCOMPARE(image.image(), bytes);
}

void TestConfigImage::signalTableAndMessages()
{
    auto config = DeviceConfigurationPtr::create(3);
    const auto rx = config->bus(0)->addReceiveMessage(CANMessage(standard(0x100), 8, 3));
    addSignal(*config, rx, 2, 2, 0xFFFF);
    addSignal(*config, rx, 0, 1, 0x0F);
    // Ids out of step are renumbered by the build.
    config->rxSignals().at(0)->setId(9);
    const auto tx = config->bus(0)->addTransmitMessage(CANMessage(standard(0x200), 8, 10));
    auto txSignal = QSharedPointer<vx::TXSignal>::create();
    txSignal->setOffset(4);
    txSignal->setLength(1);
    txSignal->setShift(2);
    txSignal->setMask(0x3C);
    // The source is the second receive signal, so the embedded transmit record ends with index 1.
    txSignal->setSource(config->rxSignals().at(1));
    tx->appendSignal(txSignal);

    const QByteArray bytes = ConfigImage(config).build(false);
    QCOMPARE(u32At(bytes, 4), 2u);
    QCOMPARE(u32At(bytes, 8), 3u);
    // Signal record: marker, offset 2, a length byte of 2, shift byte 0 at byte 10, mask 0xFFFF
    // and index 0 in the last word.
    QCOMPARE(bytes.mid(20, 20), QByteArray::fromHex("47692447 02000000 02 00 00 00 ffff0000 00000000"));
    QCOMPARE(bytes.mid(40, 20), QByteArray::fromHex("47692447 00000000 01 00 00 00 0f000000 01000000"));
    // Bus 0's record counts one receive and one transmit message in the words at bytes 12 and 16;
    // the last word is the stats id, 0 here.
    QCOMPARE(
        bytes.mid(60, 24), QByteArray::fromHex("24756247 00 01 00 00 01 00 0400 01000000 01000000 00000000"));
    // A receive message is 24 bytes before its signals: cycle 3 in byte 9, identifier 0x100, DLC 8
    // and a signal count of 2, followed by one index word per signal (0 and 1), so it refers to
    // the table rather than copying records.
    QCOMPARE(bytes.mid(84, 32),
        QByteArray::fromHex("47246D47 00000000 00 03 00 00 00010000 08000000"
                            "02000000 00000000 01000000"));
    // A transmit message has the same 24-byte head (cycle 10 is 0x0a) followed by its signal
    // inlined as a full 20-byte record, here with shift 2 in byte 10, mask 0x3C and source index
    // 1.
    QCOMPARE(bytes.mid(116, 44),
        QByteArray::fromHex("47246D47 00000000 00 0a 00 00 00020000 08000000 01000000"
                            "47692447 04000000 01 00 02 00 3c000000 01000000"));
    // 160 = 20 header + 2 × 20 signals + 24 for bus 0 + 32 + 44 for its messages; the two
    // remaining 24-byte records are the empty buses 1 and 2.
    QCOMPARE(bytes.size(), 160 + 2 * 24);
    QCOMPARE(u32At(bytes, 12), quint32(bytes.size() - 20));
}

void TestConfigImage::busRecord_data()
{
    // Watermark settings 0, 1 and 2 become the 16-bit codes 4, 2 and 1, written little-endian at
    // bytes 10 and 11 of the bus record.
    QTest::addColumn<int>("watermark");
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("Half") << 0 << QByteArray::fromHex("0400");
    QTest::newRow("Quarter") << 1 << QByteArray::fromHex("0200");
    QTest::newRow("Off") << 2 << QByteArray::fromHex("0100");
}

void TestConfigImage::busRecord()
{
    QFETCH(int, watermark);
    QFETCH(QByteArray, code);
    auto config = DeviceConfigurationPtr::create(3);
    BusSettings &settings = config->bus(1)->settings();
    settings.setMode(BusSettings::ISOCANFD);
    settings.setRate(BusSettings::Rate500K5M);
    settings.setTermination(true);
    settings.setSendStats(true);
    settings.setTxEnable(false);
    settings.setBusLoad(true);
    settings.setStatsId(0x7A5);
    settings.setWatermark(watermark);
    const QByteArray bytes = ConfigImage(config).build(false);
    const QByteArray record = bytes.mid(20 + 24, 24);
    QCOMPARE(record.mid(10, 2), code);
    // Byte by byte: mode ISOCANFD as 2, rate as 5, termination 1, stats 1, tx enable 0, bus load
    // 1, then the watermark code, two zero message counts and stats id 0x7A5 in the last word.
    QCOMPARE(record,
        QByteArray::fromHex("24756247 02 05 01 01 00 01") + code
            + QByteArray::fromHex("00000000 00000000 a5070000"));
}

void TestConfigImage::forwardBlock()
{
    auto config = DeviceConfigurationPtr::create(3);
    config->bus(0)->settings().setMode(BusSettings::ISOCANFD);
    config->bus(2)->settings().setMode(BusSettings::CAN20B);
    const auto rx = config->bus(0)->addReceiveMessage(CANMessage(extended(0x18FF0001), 8));
    QVERIFY(config->addForward(0, rx, 2, 0x321, CANID::Standard, false));
    const QByteArray bytes = ConfigImage(config).build(false);
    const qsizetype record = 20 + 24;
    // The record straight after bus 0's 24-byte record is the receive message, and its byte 4
    // counts its one forward.
    QCOMPARE(bytes.mid(record, 4), QByteArray::fromHex("47246D47"));
    QCOMPARE(bytes.at(record + 4), char(1));
    // The message has no signals, so its head ends after the count word at +20 and the forward
    // block follows at +24.
    const qsizetype block = record + 20 + 4;
    // The block carries the source identifier 0x18FF0001 with bit 31 set for the extended type and
    // ends with the new standard identifier 0x321.
    QCOMPARE(bytes.mid(block, 32),
        QByteArray::fromHex("46445746 0100ff98 01000000"
                            "02000000 01000000 02000000 00 00 0000 21030000"));
}

void TestConfigImage::crcCoversTheBodyOnly()
{
    auto config = DeviceConfigurationPtr::create(3);
    const QByteArray before = ConfigImage(config).build(false);
    QByteArray headerChanged = before;
    // Changing a header byte leaves the body CRC unchanged because the CRC is only computed from
    // byte 20 on.
    headerChanged[4] = char(0x7F);
    QCOMPARE(vx::crc32(headerChanged.mid(20)), u32At(before, 16));
    // Termination changes one byte of bus 2's record, so the size stays the same but the CRC must
    // differ.
    config->bus(2)->settings().setTermination(true);
    const QByteArray after = ConfigImage(config).build(false);
    QCOMPARE(after.size(), before.size());
    QVERIFY(u32At(after, 16) != u32At(before, 16));
    QCOMPARE(u32At(after, 16), vx::crc32(after.mid(20)));
}

void TestConfigImage::sameConfigurationSameBytes()
{
    // Builds eight CAN 2.0B buses and forwards from bus 0 to each listed bus; an empty array
    // signals that addForward failed, and the isEmpty check tells that apart from a real image.
    auto build = [](const QList<int> &order) {
        auto config = DeviceConfigurationPtr::create(8);
        for (int i = 0; i < 8; ++i)
            config->bus(i)->settings().setMode(BusSettings::CAN20B);
        auto rx = config->bus(0)->addReceiveMessage(CANMessage(standard(0x100), 8));
        for (int bus : order) {
            rx = config->addForward(0, rx, bus, 0x400 + bus, CANID::Standard, false);
            if (!rx)
                return QByteArray();
        }
        return ConfigImage(config).build(false);
    };
    const QByteArray ascending = build({ 1, 2, 3, 4, 5, 6, 7 });
    QVERIFY(!ascending.isEmpty());
    // The bytes must not depend on the order in which the forwards were added.
    QCOMPARE(build({ 7, 3, 5, 1, 6, 2, 4 }), ascending);
}

void TestConfigImage::traceLines()
{
    auto config = DeviceConfigurationPtr::create(3);
    const auto rx = config->bus(1)->addReceiveMessage(CANMessage(standard(0x100), 8));
    addSignal(*config, rx, 0, 1, 0xFF);
    config->bus(1)->addTransmitMessage(CANMessage(standard(0x200), 8));
    config->bus(1)->addTransmitMessage(CANMessage(standard(0x201), 8));
    // Every emission of do_debug during the build is recorded, and its first argument is one trace
    // line.
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    const QByteArray bytes = ConfigImage(config).build(false);
    QStringList lines;
    for (const QList<QVariant> &arguments : std::as_const(debug))
        lines << arguments.at(0).toString();
    // The closing line gives the body size (total minus the 20-byte header) and the CRC in
    // unpadded hexadecimal (width 0, base 16).
    const QString last = QStringLiteral("Serialized: 1 signals, 3 busses, %1 size. CRC: %2")
                             .arg(bytes.size() - 20)
                             .arg(u32At(bytes, 16), 0, 16);
    // Every bus gets its own line with receive and transmit counts, empty buses included, after a
    // first line with the signal count.
    QCOMPARE(lines,
        (QStringList { "Serialized 1 signals", "Serialize bus 0", "  Rx: 0", "  Tx: 0", "Serialize bus 1",
            "  Rx: 1", "  Tx: 2", "Serialize bus 2", "  Rx: 0", "  Tx: 0", last }));
}

void TestConfigImage::debugCopy()
{
    vx::test::TempHome home;
    const QString copy = home.documents() + QStringLiteral("/Velantrix/confg.ser");
    auto config = DeviceConfigurationPtr::create(8);
    // build(false) must not write the copy, which is why the file is still missing here.
    ConfigImage(config).build(false);
    QVERIFY(!QFile::exists(copy));
    ConfigImage image(config);
    // The default build writes the copy, and its content must equal image().
    image.build();
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), image.image());
}

void TestConfigImage::debugCopySkippedWhenFolderCannotBeMade()
{
    vx::test::TempHome home;
    // A plain file in place of the Velantrix folder makes creating the folder impossible.
    QFile blocker(home.documents() + QStringLiteral("/Velantrix"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ConfigImage image(DeviceConfigurationPtr::create(3));
    // The build still returns the full image, 20 + 3 × 24 bytes, even though the copy cannot be
    // written.
    QCOMPARE(image.build().size(), 20 + 3 * 24);
    // The blocking file must be left as a file and not replaced by a folder.
    QCOMPARE(QFileInfo(blocker.fileName()).isFile(), true);
}

QTEST_GUILESS_MAIN(TestConfigImage)
#include "tst_configimage.moc"
