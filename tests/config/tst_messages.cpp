/*
 * Tests the CAN message model. It covers identifiers built from raw words or from value and type,
 * with their order and text, and the DLC and cycle tables. It covers how a long payload is split
 * into frames forwarded to a classic or FD bus, validity per bus type, table columns, and copying
 * and conversion between receive and forward messages. It also checks the binary images and the
 * trace lines from construction and destruction. Data-driven slots read their rows with QFETCH, or
 * with QTEST, which compares a value against the current row's column of that name.
 */
#include "app/trace.h"
#include "config/cycletable.h"
#include "config/dlctable.h"
#include "config/rxforwardmessage.h"

#include <QSignalSpy>
#include <QTest>

using vx::CANID;
using vx::CANMessage;
using vx::DLCTable;
using vx::ForwardDestination;
using vx::ForwardFrame;

// Needed so CANID can be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(CANID)

namespace {
CANID standard(quint32 id)
{
    return CANID(id, CANID::Standard);
}
CANID extended(quint32 id)
{
    return CANID(id, CANID::Extended);
}
} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private slots:
    void idFromRaw_data();
    void idFromRaw();
    void idFromValueAndType_data();
    void idFromValueAndType();
    void idOrder_data();
    void idOrder();
    void typeTexts();
    void dlcTable_data();
    void dlcTable();
    void cycleTable();
    void forwardRequirement_data();
    void forwardRequirement();
    void forwardFrames_data();
    void forwardFrames();
    void forwardRange_data();
    void forwardRange();
    void validity_data();
    void validity();
    void forwardValidityNeedsMatchingWords();
    void columnsAndColours();
    void copiesTakeTheDefinition();
    void forwardConversionKeepsSignals();
    void destinationsInBusOrder();
    void messageImage();
    void forwardImage();
    void constructionAndDestructionTrace();
};

void TestMessages::idFromRaw_data()
{
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("isExtended");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("rawForm");
    // In the raw word bit 31 marks an extended ID and the low 29 bits are the value. A value above
    // 0x7FF is extended even without bit 31. Standard text has 3 hex digits and extended text has
    // 8. raw() always sets bit 31 for extended; for example 0x7FFFFFFF gives ID 0x1FFFFFFF and raw
    // 0x9FFFFFFF.
    QTest::newRow("0x7FF standard") << 0x7FFu << 0x7FFu << false << "0x7FF" << 0x7FFu;
    QTest::newRow("0x800 extended") << 0x800u << 0x800u << true << "0x00000800" << 0x80000800u;
    QTest::newRow("small standard") << 0x5u << 0x5u << false << "0x005" << 0x5u;
    QTest::newRow("bit 31 small") << 0x80000100u << 0x100u << true << "0x00000100" << 0x80000100u;
    QTest::newRow("raw of 0x18FF0001") << 0x98FF0001u << 0x18FF0001u << true << "0x18FF0001" << 0x98FF0001u;
    QTest::newRow("bits 29 and 30 dropped")
        << 0x7FFFFFFFu << 0x1FFFFFFFu << true << "0x1FFFFFFF" << 0x9FFFFFFFu;
}

void TestMessages::idFromRaw()
{
    QFETCH(quint32, raw);
    const CANID id = CANID::fromRaw(raw);
    QTEST(id.id(), "id");
    QTEST(id.isExtended(), "isExtended");
    QTEST(id.text(), "text");
    QTEST(id.raw(), "rawForm");
}

void TestMessages::idFromValueAndType_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<CANID>("expected");
    QTest::addColumn<QString>("text");
    // Type 1 is extended and 0 standard, but a value above 0x7FF or with bit 31 set is extended
    // whatever the type: 0x80000001 with type 0 gives extended ID 1.
    QTest::newRow("extended small stays extended")
        << 0x100u << 1 << CANID::fromRaw(0x80000100u) << "0x00000100";
    QTest::newRow("standard small") << 0x100u << 0 << CANID::fromRaw(0x100u) << "0x100";
    QTest::newRow("standard 0x800 forced extended")
        << 0x800u << 0 << CANID::fromRaw(0x80000800u) << "0x00000800";
    QTest::newRow("bit 31 forces extended")
        << 0x80000001u << 0 << CANID::fromRaw(0x80000001u) << "0x00000001";
    QTest::newRow("18FF0001") << 0x18FF0001u << 1 << CANID::fromRaw(0x98FF0001u) << "0x18FF0001";
}

void TestMessages::idFromValueAndType()
{
    QFETCH(quint32, value);
    QFETCH(int, type);
    QFETCH(CANID, expected);
    const CANID id(value, type);
    QCOMPARE(id, expected);
    QTEST(id.text(), "text");
}

void TestMessages::idOrder_data()
{
    QTest::addColumn<CANID>("lower");
    QTest::addColumn<CANID>("higher");
    // Every standard ID sorts before every extended one, and IDs of one type sort by value.
    QTest::newRow("standard 0x7FF before extended 0") << standard(0x7FF) << extended(0);
    QTest::newRow("by value within standard") << standard(0x100) << standard(0x101);
    QTest::newRow("by value within extended") << extended(0x100) << extended(0x18FF0001);
}

void TestMessages::idOrder()
{
    QFETCH(CANID, lower);
    QFETCH(CANID, higher);
    QVERIFY(lower < higher);
    QVERIFY(!(higher < lower));
    QVERIFY(lower != higher);
    QVERIFY(!(lower < lower));
    // A default-constructed ID equals standard 0.
    QCOMPARE(CANID(), standard(0));
}

void TestMessages::typeTexts()
{
    QCOMPARE(CANID::typeTexts(), (QStringList { "Standard", "Extended" }));
    qint32 type = -1;
    QVERIFY(CANID::typeFromText(QStringLiteral("Extended"), type));
    QCOMPARE(type, 1);
    QVERIFY(CANID::typeFromText(QStringLiteral("Standard"), type));
    QCOMPARE(type, 0);
    // typeFromText matches case-sensitively, so "extended" is refused.
    QVERIFY(!CANID::typeFromText(QStringLiteral("extended"), type));
    QCOMPARE(extended(1).typeText(), QStringLiteral("Extended"));
}

void TestMessages::dlcTable_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("dwords");
    // Codes 0–8 are byte counts and 9–15 stand for 12 to 64 bytes, shown as "code (bytes)". The
    // dword count is the length rounded up to 4-byte words but at least 1, so code 0 gives 1 and
    // code 11 gives 20 / 4 = 5. Code 16 is outside the table: empty text, length 0 and no dwords.
    QTest::newRow("0") << 0u << "0" << 0u << 1u;
    QTest::newRow("4") << 4u << "4" << 4u << 1u;
    QTest::newRow("5") << 5u << "5" << 5u << 2u;
    QTest::newRow("8") << 8u << "8" << 8u << 2u;
    QTest::newRow("9") << 9u << "9 (12)" << 12u << 3u;
    QTest::newRow("10") << 10u << "10 (16)" << 16u << 4u;
    QTest::newRow("11") << 11u << "11 (20)" << 20u << 5u;
    QTest::newRow("12") << 12u << "12 (24)" << 24u << 6u;
    QTest::newRow("13") << 13u << "13 (32)" << 32u << 8u;
    QTest::newRow("14") << 14u << "14 (48)" << 48u << 12u;
    QTest::newRow("15") << 15u << "15 (64)" << 64u << 16u;
    QTest::newRow("16") << 16u << "" << 0u << 0u;
}

void TestMessages::dlcTable()
{
    QFETCH(quint32, code);
    QTEST(DLCTable::text(code), "text");
    QTEST(DLCTable::payloadLength(code), "length");
    const CANMessage message(standard(1), code);
    QTEST(message.payloadLength(), "length");
    QTEST(message.dwordCount(), "dwords");
    // Column 1 of a message is its DLC text.
    QTEST(message.text(1), "text");
}

void TestMessages::cycleTable()
{
    QCOMPARE(vx::CycleTable::texts(),
        (QStringList {
            "1Hz", "2Hz", "5Hz", "10Hz", "20Hz", "25Hz", "50Hz", "100Hz", "200Hz", "500Hz", "1kHz", "FWD" }));
    // The twelfth entry, "FWD", is the forward cycle; index 12 is past the end and gives an empty
    // string.
    QCOMPARE(vx::CycleTable::text(12), QString());
}

void TestMessages::forwardRequirement_data()
{
    QTest::addColumn<quint32>("dlc");
    QTest::addColumn<bool>("destinationFD");
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("dwords");
    // Toward a classic bus the payload takes one message per 8 bytes, rounded up, while an FD bus
    // takes one message. The dword count is the payload's, so 20 bytes give 3 messages and 5
    // dwords.
    QTest::newRow("4 bytes") << 4u << false << 1 << 1;
    QTest::newRow("5 bytes") << 5u << false << 1 << 2;
    QTest::newRow("8 bytes to FD") << 8u << true << 1 << 2;
    QTest::newRow("12 bytes to classic") << 9u << false << 2 << 3;
    QTest::newRow("20 bytes to classic") << 11u << false << 3 << 5;
    QTest::newRow("64 bytes to classic") << 15u << false << 8 << 16;
    QTest::newRow("64 bytes to FD") << 15u << true << 1 << 16;
}

void TestMessages::forwardRequirement()
{
    QFETCH(quint32, dlc);
    QFETCH(bool, destinationFD);
    const vx::ForwardRequirement requirement
        = CANMessage(standard(1), dlc, 0, true).forwardRequirement(destinationFD);
    QTEST(int(requirement.messageCount), "messages");
    QTEST(int(requirement.dwordCount), "dwords");
}

void TestMessages::forwardFrames_data()
{
    QTest::addColumn<quint32>("dlc");
    QTest::addColumn<bool>("destinationFD");
    QTest::addColumn<CANID>("base");
    QTest::addColumn<QList<quint32>>("rawIds");
    QTest::addColumn<QList<quint32>>("dlcs");
    // Frames take consecutive IDs from the base and keep its type (extended raw IDs carry bit 31).
    // Every classic frame has DLC 8 except the last, which carries the remainder: 20 bytes from
    // extended 0x10 give 0x80000010–0x80000012 with DLCs 8, 8, 4. An FD destination gets one frame
    // with the original DLC.
    QTest::newRow("64 bytes to classic")
        << 15u << false << standard(0x100)
        << QList<quint32> { 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107 }
        << QList<quint32> { 8, 8, 8, 8, 8, 8, 8, 8 };
    QTest::newRow("12 bytes to classic")
        << 9u << false << standard(0x100) << QList<quint32> { 0x100, 0x101 } << QList<quint32> { 8, 4 };
    QTest::newRow("20 bytes to classic")
        << 11u << false << extended(0x10) << QList<quint32> { 0x80000010, 0x80000011, 0x80000012 }
        << QList<quint32> { 8, 8, 4 };
    QTest::newRow("64 bytes to FD") << 15u << true << standard(0x200) << QList<quint32> { 0x200 }
                                    << QList<quint32> { 15 };
    QTest::newRow("6 bytes") << 6u << false << standard(0x300) << QList<quint32> { 0x300 }
                             << QList<quint32> { 6 };
}

void TestMessages::forwardFrames()
{
    QFETCH(quint32, dlc);
    QFETCH(bool, destinationFD);
    QFETCH(CANID, base);
    QFETCH(QList<quint32>, rawIds);
    QFETCH(QList<quint32>, dlcs);
    const CANMessage message(standard(1), dlc, 0, true);
    const ForwardDestination destination(base, false, message.forwardRequirement(destinationFD));
    const QList<ForwardFrame> frames = destination.frames(dlc);
    QCOMPARE(frames.size(), rawIds.size());
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames.at(i).id.raw(), rawIds.at(i));
        QCOMPARE(frames.at(i).dlc, dlcs.at(i));
    }
}

void TestMessages::forwardRange_data()
{
    QTest::addColumn<CANID>("base");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<QString>("firstOut");
    QTest::addColumn<int>("frames");
    // All IDs base … base + count − 1 must fit the type: 0x7FE + 8 passes 0x7FF, so 0x800 is the
    // first ID out of range and only 0x7FE and 0x7FF become frames. At the top of the extended
    // range, 0x20000000 is the first out and one frame is left.
    QTest::newRow("standard 0x7F8 x 8") << standard(0x7F8) << 8 << true << "" << 8;
    QTest::newRow("standard 0x7FE x 8") << standard(0x7FE) << 8 << false << "0x800" << 2;
    QTest::newRow("standard 0x7FF x 1") << standard(0x7FF) << 1 << true << "" << 1;
    QTest::newRow("extended top x 2") << extended(0x1FFFFFFF) << 2 << false << "0x20000000" << 1;
}

void TestMessages::forwardRange()
{
    QFETCH(CANID, base);
    QFETCH(int, count);
    ForwardDestination destination;
    destination.id = base;
    destination.messageCount = quint8(count);
    // Two dwords per message, so frames(15) has enough words for every message the count allows.
    destination.dwordCount = quint8(2 * count);
    QTEST(destination.idsInRange(), "inRange");
    QTEST(destination.firstIdOutOfRangeText(), "firstOut");
    const QList<ForwardFrame> frames = destination.frames(15);
    QTEST(int(frames.size()), "frames");
    for (const ForwardFrame &frame : frames)
        QCOMPARE(frame.id.type(), base.type());
}

void TestMessages::validity_data()
{
    QTest::addColumn<quint32>("dlc");
    QTest::addColumn<bool>("fd");
    QTest::addColumn<bool>("onClassic");
    QTest::addColumn<bool>("onFD");
    // An FD frame is never valid on a classic bus, and a DLC above 8 without FD is valid nowhere.
    // A classic DLC 8 frame is valid on both buses.
    QTest::newRow("DLC 15 FD") << 15u << true << false << true;
    QTest::newRow("DLC 9 classic frame") << 9u << false << false << false;
    QTest::newRow("DLC 8 classic frame") << 8u << false << true << true;
    QTest::newRow("DLC 8 FD frame") << 8u << true << false << true;
}

void TestMessages::validity()
{
    QFETCH(quint32, dlc);
    QFETCH(bool, fd);
    const CANMessage message(standard(0x10), dlc, 0, fd);
    QTEST(message.isValidFor(false), "onClassic");
    QTEST(message.isValidFor(true), "onFD");
    // A receive message built from a CANMessage keeps its validity on a classic bus.
    const vx::RxMessage rx(message);
    QTEST(rx.isValidFor(false), "onClassic");
}

void TestMessages::forwardValidityNeedsMatchingWords()
{
    vx::RxForwardMessage message(vx::RxMessage(standard(0x100), 15, 0, true));
    // The destination is sized for a classic bus, which the FD message's payload fits in full.
    message.setDestination(1, ForwardDestination(standard(0x200), false, message.forwardRequirement(false)));
    QVERIFY(message.isValidFor(true));
    // The DLC changed after the destination was set: invalid until updated.
    message.setDlc(14);
    QVERIFY(!message.isValidFor(true));
    message.setDestination(1, ForwardDestination(standard(0x200), false, message.forwardRequirement(false)));
    QVERIFY(message.isValidFor(true));
    // A message whose DLC exceeds 8 stays invalid on a classic bus whatever its destinations are.
    QVERIFY(!message.isValidFor(false));
}

void TestMessages::columnsAndColours()
{
    // Columns 0–3 are ID, DLC, type and cycle; column 4 is past the end. Cycle 3 is the fourth
    // table entry, "10Hz".
    const CANMessage message(extended(0x18FF0001), 9, 3, true);
    QCOMPARE(message.text(0), QStringLiteral("0x18FF0001"));
    QCOMPARE(message.text(1), QStringLiteral("9 (12)"));
    QCOMPARE(message.text(2), QStringLiteral("Extended"));
    QCOMPARE(message.text(3), QStringLiteral("10Hz"));
    QCOMPARE(message.text(4), QString());
    // The numeric ID column and the key use the raw word, with bit 31 set for extended. The type
    // column gives 0 and is not numeric.
    QCOMPARE(message.number(0), qint64(0x98FF0001u));
    QCOMPARE(message.number(1), 9);
    QCOMPARE(message.number(2), 0);
    QCOMPARE(message.number(3), 3);
    QVERIFY(message.isNumeric(0) && message.isNumeric(1) && !message.isNumeric(2) && message.isNumeric(3));
    QVERIFY(!message.isNumeric(4));
    QCOMPARE(message.key(), qint64(0x98FF0001u));
    QVERIFY(!message.color());
    QCOMPARE(message.summaryText(), QStringLiteral("0x18FF0001 [FD -> 1, DLC -> 9]"));

    // A message on the forward cycle is dark green, a forward receive message is green, and a
    // transmit message on cycle 2 has no colour.
    QCOMPARE(CANMessage(standard(1), 8, vx::CycleTable::Forward).color(), std::optional(Qt::darkGreen));
    QCOMPARE(vx::RxForwardMessage(vx::RxMessage(standard(1), 8)).color(), std::optional(Qt::green));
    QVERIFY(!vx::TxMessage(CANMessage(standard(1), 8, 2)).color());
}

void TestMessages::copiesTakeTheDefinition()
{
    // A copy keeps ID, DLC, cycle, FD flag and the parent pointer.
    CANMessage parentRow;
    CANMessage message(extended(5), 12, 4, true);
    message.setParent(&parentRow);
    const CANMessage copy(message);
    QCOMPARE(copy.id(), extended(5));
    QCOMPARE(copy.dlc(), 12u);
    QCOMPARE(copy.cycle(), 4u);
    QVERIFY(copy.fd());
    QCOMPARE(copy.parent(), &parentRow);
}

void TestMessages::forwardConversionKeepsSignals()
{
    CANMessage parentRow;
    // Converting to a forward message shares the same signal objects and parent, and leaves the
    // source a plain receive message.
    auto rx = vx::RxMessagePtr::create(CANMessage(standard(0x100), 8, 3));
    rx->setParent(&parentRow);
    auto signal = QSharedPointer<vx::RXSignal>::create();
    rx->appendSignal(signal);
    vx::RxForwardMessage forward(*rx);
    QVERIFY(forward.isForward());
    QVERIFY(!rx->isForward());
    QCOMPARE(forward.signalList().first(), signal);
    QCOMPARE(forward.parent(), &parentRow);
    // A bus without a destination yields a default one: no messages and the default ID. Removing
    // it reports false.
    QCOMPARE(forward.destination(3).messageCount, quint8(0));
    QCOMPARE(forward.destination(3).id, CANID());
    QVERIFY(!forward.removeDestination(3));
    forward.setDestination(3, ForwardDestination(standard(0x300), true, { 1, 2 }));
    QVERIFY(forward.hasDestination(3));
    // Converting back drops the forward nature but keeps ID, cycle, signals and parent, and it
    // leaves the forward message's destinations in place.
    const vx::RxMessagePtr back = forward.toReceiveMessage();
    QVERIFY(!back->isForward());
    QCOMPARE(back->id(), standard(0x100));
    QCOMPARE(back->cycle(), 3u);
    QCOMPARE(back->signalList().first(), signal);
    QCOMPARE(back->parent(), &parentRow);
    QVERIFY(forward.removeDestination(3));
}

void TestMessages::destinationsInBusOrder()
{
    vx::RxForwardMessage forward(vx::RxMessage(standard(0x100), 8));
    // destinationBuses lists the buses ascending whatever the insertion order.
    for (quint32 bus : { 7u, 2u, 5u, 0u, 6u, 1u })
        forward.setDestination(bus, ForwardDestination(standard(0x100 + bus), false, { 1, 2 }));
    QCOMPARE(forward.destinationBuses(), (QList<quint32> { 0, 1, 2, 5, 6, 7 }));
}

void TestMessages::messageImage()
{
    vx::RxMessage message(CANMessage(standard(0x100), 8, 3));
    for (int id : { 0, 1 }) {
        auto signal = QSharedPointer<vx::RXSignal>::create();
        signal->setId(id);
        message.appendSignal(signal);
    }
    QByteArray image;
    message.toImage(image);
    // The expected bytes are fixed, so any change to the image layout must change them here too.
    QCOMPARE(image,
        QByteArray::fromHex("47246D47 00000000 00 03 00 00 00010000 08000000"
                            "02000000 00000000 01000000"));

    vx::TxMessage tx(CANMessage(extended(0x18FF0001), 15, 10, true));
    image.clear();
    tx.toImage(image);
    QCOMPARE(image, QByteArray::fromHex("47246D47 00000000 01 0a 01 00 0100ff18 0f000000 00000000"));
}

void TestMessages::forwardImage()
{
    vx::RxForwardMessage forward(vx::RxMessage(extended(0x18FF0001), 15, 0, true));
    forward.setDestination(4, ForwardDestination(standard(0x123), false, { 8, 16 }));
    forward.setDestination(1, ForwardDestination(extended(0x1234), true, { 1, 16 }));
    QByteArray image;
    forward.toImage(image);
    const QByteArray expected = QByteArray::fromHex("47246D47 01000000 01 00 01 00 0100ff18 0f000000 00000000"
                                                    "46445746 0100ff98 02000000"
                                                    "01000000 01000000 10000000 01 01 0000 34120000"
                                                    "04000000 08000000 10000000 00 00 0000 23010000");
    // Comparing spaced hex text makes a mismatch print readably.
    QCOMPARE(image.toHex(' '), expected.toHex(' '));
}

void TestMessages::constructionAndDestructionTrace()
{
    // The spy records one argument list for each debug line the trace sink sends.
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    {
        CANMessage plain;
        plain.setId(standard(0x12));
        CANMessage forwarded(standard(0x34), 8, vx::CycleTable::Forward);
        vx::TxMessage tx(CANMessage(extended(0x56), 8, 2));
        // Clearing here leaves only the lines from the destructors at the end of the block: the
        // transmit message first, then the plain one. The forwarded message, destroyed between
        // them, adds no line.
        debug.clear();
    }
    QStringList lines;
    for (const QList<QVariant> &arguments : std::as_const(debug))
        lines << arguments.at(0).toString();
    QCOMPARE(lines,
        (QStringList { "vx::CANMessage::~CANMessage: 0x00000056", "vx::CANMessage::~CANMessage: 0x012" }));

    // Default construction sends exactly one line, holding only the function name.
    debug.clear();
    CANMessage fresh;
    QCOMPARE(debug.size(), 1);
    QCOMPARE(debug.at(0).at(0).toString(), QStringLiteral("vx::CANMessage::CANMessage"));
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
