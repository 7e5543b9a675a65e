/*
 * Feeds hand-built capture datagrams to CANDatagram and checks how many frame records it keeps. It
 * also checks which fault it reports on the trace sink's debug signal, the fields of each record,
 * and that records pile up across process calls until clear. A datagram is a 4-byte little-endian
 * leading word followed by frames, each a 16-byte header and data padded to a multiple of 4.
 * lengths() parses an exactly sized heap copy of each row.
 */
#include "app/trace.h"
#include "capturebytes.h"
#include "ops/candatagram.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;
using vx::test::datagramBytes;
using vx::test::frameBytes;
using vx::test::FrameDescription;

class TestCANDatagram : public QObject
{
    Q_OBJECT
private slots:
    void lengths_data();
    void lengths();
    void recordFields();
    void appendsAcrossDatagrams();
};

namespace {
// Builds a header whose length and dlc agree, with dlc capped at 15, the largest CAN DLC; the data
// defaults to the bytes 0, 1, 2 and so on, up to that length.
FrameDescription withLength(int length, quint32 identifier = 0x100)
{
    FrameDescription description;
    description.identifier = identifier;
    description.length = quint8(length);
    description.dlc = quint8(qMin(length, 15));
    return description;
}

// A frame without data in which only the magic is changed, for the rows that test the magic check.
FrameDescription withMagic(quint32 magic)
{
    FrameDescription description;
    description.magic = magic;
    return description;
}
} // namespace

void TestCANDatagram::lengths_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("frames");
    // The fault that ends the parse, as the end of the debug line; empty when none.
    QTest::addColumn<QString>("fault");

    const QByteArray fourBytes = frameBytes(withLength(4));
    // 4 bytes of leading word, 16 of header and 4 of data that need no padding give exactly one
    // frame and no fault.
    QTest::newRow("4 + 16 + 4 with 4 data bytes") << datagramBytes(1, fourBytes) << 1 << "";
    FrameDescription twelve = withLength(12);
    twelve.data = QByteArray(8, 'x');
    twelve.padding = 0;
    // With padding 0, only 8 data bytes follow the header, 4 short of the 12 it claims, so the
    // frame is dropped and the parse ends with Not enough remaining.
    QTest::newRow("4 + 16 + 8 claiming 12 bytes")
        << datagramBytes(1, frameBytes(twelve)) << 0 << " -> Not enough remaining";
    QTest::newRow("exactly 4 + 16, a frame without data")
        << datagramBytes(1, frameBytes(withLength(0))) << 1 << "";
    QTest::newRow("frame without data after another")
        << datagramBytes(1, fourBytes + frameBytes(withLength(0, 0x200))) << 2 << "";
    // 16 bytes fill a header, but their magic matches neither kind, so they count as malformed;
    // the 15 bytes in the next row are shorter than a header and end the parse with no message.
    QTest::newRow("16 trailing bytes that are no frame")
        << datagramBytes(1, fourBytes + QByteArray(16, '\x55')) << 1 << " -> Malformed";
    QTest::newRow("15 trailing bytes are left alone")
        << datagramBytes(1, fourBytes + QByteArray(15, '\x55')) << 1 << "";
    QTest::newRow("64 data bytes") << datagramBytes(1, frameBytes(withLength(64))) << 1 << "";
    // 64 is the largest CAN FD payload; 65 and 255 are refused as too many bytes, and no frame is
    // kept.
    QTest::newRow("65 data bytes") << datagramBytes(1, frameBytes(withLength(65))) << 0
                                   << " -> Too many bytes";
    QTest::newRow("255 data bytes") << datagramBytes(1, frameBytes(withLength(255))) << 0
                                    << " -> Too many bytes";
    // A magic that matches neither ClassicMagic nor FDMagic ends the parse as malformed.
    QTest::newRow("magic off by one bit")
        << datagramBytes(1, frameBytes(withMagic(0x20404E43))) << 0 << " -> Malformed";
    QTest::newRow("CAN FD magic") << datagramBytes(1, frameBytes(withMagic(CANFrameRecord::FDMagic))) << 1
                                  << "";
    // Frames parsed before a malformed header stay in frames(); the parse stops at the bad one.
    QTest::newRow("frames before a bad one are kept")
        << datagramBytes(1, fourBytes + fourBytes + frameBytes(withMagic(0))) << 2 << " -> Malformed";
    FrameDescription cutPadding = withLength(5);
    cutPadding.padding = 1;
    // 5 data bytes need 3 padding bytes; a last frame with only 1 or 0 of them is still kept with
    // no fault.
    QTest::newRow("last frame with its padding cut short")
        << datagramBytes(1, frameBytes(cutPadding)) << 1 << "";
    cutPadding.padding = 0;
    QTest::newRow("last frame without its padding") << datagramBytes(1, frameBytes(cutPadding)) << 1 << "";
    // Inputs shorter than a leading word plus a full header give no frames and no debug line.
    QTest::newRow("empty") << QByteArray() << 0 << "";
    QTest::newRow("3 bytes") << QByteArray(3, '\x43') << 0 << "";
    QTest::newRow("only the leading word") << datagramBytes(1, QByteArray()) << 0 << "";
    // Only 15 of the header's 16 bytes are present.
    QTest::newRow("header cut short") << datagramBytes(1, frameBytes(withLength(0)).left(15)) << 0 << "";
}

void TestCANDatagram::lengths()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, frames);
    QFETCH(QString, fault);
    QSignalSpy debug(TraceSink::instance(), &TraceSink::do_debug);
    // A copy of exactly the datagram's size, so that a read past its end is caught by the
    // address sanitizer.
    std::unique_ptr<char[]> exact(new char[size_t(qMax<qsizetype>(1, datagram.size()))]);
    std::memcpy(exact.get(), datagram.constData(), size_t(datagram.size()));
    CANDatagram parsed;
    parsed.process(exact.get(), datagram.size());
    QCOMPARE(int(parsed.frames().size()), frames);
    if (fault.isEmpty()) {
        QCOMPARE(debug.size(), 0);
    } else {
        // A faulty datagram gives exactly one debug line, and only its ending is compared with the
        // fault column.
        QCOMPARE(debug.size(), 1);
        QVERIFY2(
            debug.first().first().toString().endsWith(fault), qPrintable(debug.first().first().toString()));
    }
}

void TestCANDatagram::recordFields()
{
    FrameDescription first;
    first.magic = CANFrameRecord::FDMagic;
    first.identifier = 0x18DAF110;
    first.timestamp = 123456;
    first.kind = 1;
    // dlc 9 with length 12: the two are separate header fields, and the record reports each
    // exactly as written.
    first.dlc = 9;
    first.length = 12;
    first.bus = 7;
    // Identifier 0x7FF with kind 2 and the classic magic, so the record is neither FD nor
    // extended.
    FrameDescription second = withLength(3, 0x7FF);
    second.data = QByteArray("\xAA\xBB\xCC", 3);
    second.kind = 2;
    const QByteArray datagram = datagramBytes(0xCAFEF00D, frameBytes(first) + frameBytes(second));

    CANDatagram parsed;
    parsed.process(datagram.constData(), datagram.size());
    // leadingWord is the first 4 bytes of the datagram read little-endian.
    QCOMPARE(parsed.leadingWord(), 0xCAFEF00Du);
    QCOMPARE(int(parsed.frames().size()), 2);
    const CANFrameRecord &fd = parsed.frames().at(0);
    QVERIFY(fd.isFD());
    QVERIFY(fd.isExtended());
    QCOMPARE(fd.identifier(), 0x18DAF110u);
    QCOMPARE(fd.timestamp(), 123456u);
    QCOMPARE(fd.dlc(), quint8(9));
    QCOMPARE(fd.length(), 12);
    QCOMPARE(fd.bus(), quint8(7));
    // header holds the 16 bytes after the leading word, and data holds the 12 bytes after those.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(fd.header), 16), datagram.mid(4, 16));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(fd.data), 12), datagram.mid(20, 12));
    const CANFrameRecord &classic = parsed.frames().at(1);
    QVERIFY(!classic.isFD());
    QVERIFY2(!classic.isExtended(), "only kind 1 is extended");
    QCOMPARE(classic.identifier(), 0x7FFu);
    // Reading 4 bytes of a 3-byte frame takes in the padding byte, written as zero, so the data is
    // read from the padded datagram.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(classic.data), 4), QByteArray("\xAA\xBB\xCC\0", 4));
}

void TestCANDatagram::appendsAcrossDatagrams()
{
    const QByteArray one = datagramBytes(1, frameBytes(withLength(8)));
    const QByteArray two = datagramBytes(2, frameBytes(withLength(1)) + frameBytes(withLength(2)));
    CANDatagram parsed;
    parsed.process(one.constData(), one.size());
    parsed.process(two.constData(), two.size());
    // The second process call appends its frames and replaces the leading word with its own: 1
    // frame plus 2 frames gives 3.
    QCOMPARE(parsed.leadingWord(), 2u);
    QCOMPARE(int(parsed.frames().size()), 3);
    parsed.clear();
    QVERIFY(parsed.frames().empty());
}

QTEST_GUILESS_MAIN(TestCANDatagram)
#include "tst_candatagram.moc"
