/*
 * Checks how a DBC signal placement becomes a read plan. renumberStart mirrors the bit inside its
 * byte. toLayout turns start, length and byte order into a byte offset, a read of 1, 2 or 4 bytes,
 * a mask, a shift and a swap flag, and it fails when more than four bytes would be needed.
 * layoutDescription prints both sides, and each data table feeds the slot of the same name.
 */
#include "config/dbcsignal.h"

#include <QTest>

using vx::DBCSignal;
using vx::SignalLayout;

// DBC placements (start bit as the file writes it, length, byte order) turned into the 1-, 2-
// or 4-byte reads of a receive signal.
class TestDBCLayout : public QObject
{
    Q_OBJECT
private slots:
    void renumberStart_data();
    void renumberStart();
    void layout_data();
    void layout();
    void moreThanFourBytes_data();
    void moreThanFourBytes();
    void description();
};

void TestDBCLayout::renumberStart_data()
{
    QTest::addColumn<int>("dbcStart");
    QTest::addColumn<int>("start");
    // The byte is kept and the bit is mirrored inside it, start = 8*(n/8) + 7 - n%8: for 12 that
    // is 8 + 7 - 4 = 11, and for 511 it is 504 + 7 - 7 = 504.
    QTest::newRow("0") << 0 << 7;
    QTest::newRow("7") << 7 << 0;
    QTest::newRow("8") << 8 << 15;
    QTest::newRow("12") << 12 << 11;
    QTest::newRow("63") << 63 << 56;
    QTest::newRow("511") << 511 << 504;
}

void TestDBCLayout::renumberStart()
{
    QFETCH(int, dbcStart);
    QTEST(int(DBCSignal::renumberStart(dbcStart)), "start");
}

void TestDBCLayout::layout_data()
{
    QTest::addColumn<int>("dbcStart");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<quint32>("bytes");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("shift");
    QTest::addColumn<bool>("swap");
    QTest::newRow("LE 16 at 0") << 0 << 16u << true << 0u << 2u << 0xFFFFu << 0u << true;
    // Little-endian reads wider than one byte set swap. With start 4 and 8 bits the signal covers
    // bits 4 to 11 over bytes 0 and 1, so the swapped 16-bit word is masked with 0x0FF0 and
    // shifted by 4.
    QTest::newRow("LE 8 at 4") << 4 << 8u << true << 0u << 2u << 0xFF0u << 4u << true;
    QTest::newRow("LE 8 at 0") << 0 << 8u << true << 0u << 1u << 0xFFu << 0u << false;
    QTest::newRow("LE 1 at 63") << 63 << 1u << true << 7u << 1u << 0x80u << 7u << false;
    QTest::newRow("LE 12 at 20") << 20 << 12u << true << 2u << 2u << 0xFFF0u << 4u << true;
    // Three bytes is not a read width, so 24 bits take a 4-byte read whose top byte the mask
    // leaves out.
    QTest::newRow("LE 24 at 0 reads 4 bytes") << 0 << 24u << true << 0u << 4u << 0xFFFFFFu << 0u << true;
    QTest::newRow("LE 32 at 0") << 0 << 32u << true << 0u << 4u << 0xFFFFFFFFu << 0u << true;
    QTest::newRow("BE 16 at 7") << 7 << 16u << false << 0u << 2u << 0xFFFFu << 0u << false;
    // Big-endian start 3 holds the most significant bit. The 6 bits are bits 3..0 of byte 0 and
    // bits 7..6 of byte 1, which in the unswapped word byte0<<8|byte1 are bits 11..6, giving mask
    // 0xFC0 and shift 6.
    QTest::newRow("BE 6 at 3") << 3 << 6u << false << 0u << 2u << 0xFC0u << 6u << false;
    // A big-endian 24-bit signal in a 4-byte read sits in the top three bytes, so the shift is 8.
    QTest::newRow("BE 24 at 7") << 7 << 24u << false << 0u << 4u << 0xFFFFFF00u << 8u << false;
    QTest::newRow("BE 8 at 7") << 7 << 8u << false << 0u << 1u << 0xFFu << 0u << false;
    QTest::newRow("BE 4 at 5") << 5 << 4u << false << 0u << 1u << 0x3Cu << 2u << false;
    QTest::newRow("BE 12 at 7") << 7 << 12u << false << 0u << 2u << 0xFFF0u << 4u << false;
    QTest::newRow("BE 32 at 7") << 7 << 32u << false << 0u << 4u << 0xFFFFFFFFu << 0u << false;
    // Start 55 lies in byte 6, which becomes the offset.
    QTest::newRow("BE 16 at 55") << 55 << 16u << false << 6u << 2u << 0xFFFFu << 0u << false;
    QTest::newRow("BE 20 at 3") << 3 << 20u << false << 0u << 4u << 0xFFFFF00u << 8u << false;
    // An empty mask has no lowest bit.
    QTest::newRow("length 0") << 0 << 0u << true << 0u << 1u << 0x0u << 32u << false;
}

void TestDBCLayout::layout()
{
    QFETCH(int, dbcStart);
    QFETCH(quint32, length);
    QFETCH(bool, littleEndian);
    DBCSignal signal;
    signal.start = DBCSignal::renumberStart(dbcStart);
    signal.length = length;
    signal.littleEndian = littleEndian;
    SignalLayout layout;
    QVERIFY(signal.toLayout(layout));
    QTEST(layout.offset, "offset");
    QTEST(layout.length(), "bytes");
    QTEST(layout.mask, "mask");
    QTEST(layout.shift, "shift");
    QTEST(layout.swap, "swap");
    // bitCount must equal the signal length for every row except length 0.
    if (length > 0)
        QCOMPARE(quint32(layout.bitCount()), length);
}

void TestDBCLayout::moreThanFourBytes_data()
{
    QTest::addColumn<int>("dbcStart");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("littleEndian");
    // LE 32 at 4 covers bits 4 to 35, which is five bytes. BE 32 at 3 needs 4 bits of byte 0,
    // three whole bytes and 4 bits of byte 4. toLayout must refuse both, as well as 64 bits and
    // the largest length.
    QTest::newRow("LE 32 at 4") << 4 << 32u << true;
    QTest::newRow("BE 32 at 3") << 3 << 32u << false;
    QTest::newRow("LE 64") << 0 << 64u << true;
    QTest::newRow("BE 64") << 7 << 64u << false;
    QTest::newRow("largest length") << 0 << 0xFFFFFFFFu << true;
}

void TestDBCLayout::moreThanFourBytes()
{
    QFETCH(int, dbcStart);
    QFETCH(quint32, length);
    QFETCH(bool, littleEndian);
    DBCSignal signal;
    signal.start = DBCSignal::renumberStart(dbcStart);
    signal.length = length;
    signal.littleEndian = littleEndian;
    SignalLayout layout;
    QVERIFY(!signal.toLayout(layout));
}

void TestDBCLayout::description()
{
    DBCSignal signal;
    signal.name = QStringLiteral("Rpm");
    signal.start = DBCSignal::renumberStart(4);
    signal.length = 8;
    signal.littleEndian = true;
    // The description shows the renumbered start (DBC 4 becomes 3) and prints the mask with four
    // hex digits.
    QCOMPARE(signal.layoutDescription(),
        QStringLiteral(
            "Rpm: start 3, 8 bits, little-endian -> offset 0, length 2, mask 0x0ff0, shift 4, swap true"));
    // The same signal grown to 32 bits from start 4 needs five bytes, and the description says so
    // instead of giving a layout.
    signal.length = 32;
    QCOMPARE(signal.layoutDescription(),
        QStringLiteral("Rpm: start 3, 32 bits, little-endian -> needs more than 4 bytes"));
}

QTEST_GUILESS_MAIN(TestDBCLayout)
#include "tst_dbclayout.moc"
