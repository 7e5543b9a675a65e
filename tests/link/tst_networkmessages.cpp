/*
 * Checks the message classes and the header on their own, without a reader.
 * MessageHeader::fromBytes() or make(), followed by createMessage(), picks a class from magic,
 * kind and length. New messages start with a fixed header and a zeroed payload, and Command maps
 * indexed words, half-words and bytes into its payload. Received messages go through
 * prepareReceive(), appendReceived() and decode(), after which isValid() reflects the CRC check,
 * while messages being sent get their CRC from finalize(). The last test checks that a
 * NetworkMessagePtr can cross a queued signal once registerNetworkTypes() has run.
 */
#include "app/crc32.h"
#include "app/trace.h"
#include "link/messageheader.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"
#include "support/tracelines.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vx;
using vx::test::debugLines;

namespace {

// Builds a header with make() and then overwrites its magic, so bad magic values can be tried. The
// result is exactly MessageHeader::Size bytes.
QByteArray headerBytes(quint32 magic, quint8 kind, quint16 length)
{
    MessageHeader header = MessageHeader::make(kind, length);
    header.magic = magic;
    return QByteArray(reinterpret_cast<const char *>(&header), MessageHeader::Size);
}

// The full wire form of a message: its header and payload, length() bytes in all.
QByteArray wire(const INetworkMessage &message)
{
    return QByteArray(message.data(), message.length());
}

} // namespace

class TestNetworkMessages : public QObject
{
    Q_OBJECT
private slots:
    void factory_data();
    void factory();
    void newMessagesHaveTheirHeader_data();
    void newMessagesHaveTheirHeader();
    void commandWords_data();
    void commandWords();
    void commandParamsOutsideTheScheme();
    void commandSettersOutsideTheSchemeDoNothing();
    void crcCheckValue();
    void crcOfEmptyPayloadIsNeverComputed();
    void finalizeStoresPayloadCrc();
    void dataFinalizeWritesCrcLine();
    void dataSetPayload_data();
    void dataSetPayload();
    void receivedValidity_data();
    void receivedValidity();
    void receivedCommandTakesRecomputedCrc();
    void appendNeverPassesTheAnnouncedLength();
    void messagesTravelThroughQueuedSignals();
};

// Each row gives a magic, kind and length together with the class expected, or with an empty type
// and the single debug line expected. Accepted lengths are 24 for a keep-alive, 56 for a command
// and 68 for capabilities; data is tried with kinds 16 and 255 at lengths from 21 up to 1440.
void TestNetworkMessages::factory_data()
{
    QTest::addColumn<quint32>("magic");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("debug");

    const quint32 good = MessageHeader::Magic;
    QTest::newRow("keep-alive") << good << 1 << 24 << "vx::msg::KeepAlive"
                                << "";
    QTest::newRow("command") << good << 2 << 56 << "vx::msg::Command"
                             << "";
    QTest::newRow("capabilities") << good << 3 << 68 << "vx::msg::Capabilities"
                                  << "";
    QTest::newRow("smallest data") << good << 16 << 21 << "vx::msg::Data"
                                   << "";
    QTest::newRow("largest data") << good << 255 << 1440 << "vx::msg::Data"
                                  << "";
    QTest::newRow("keep-alive of 25 bytes") << good << 1 << 25 << ""
                                            << "Unknown packet";
    QTest::newRow("command of 24 bytes") << good << 2 << 24 << ""
                                         << "Unknown packet";
    QTest::newRow("capabilities of 56 bytes") << good << 3 << 56 << ""
                                              << "Unknown packet";
    QTest::newRow("data without payload") << good << 16 << 20 << ""
                                          << "Unknown packet";
    QTest::newRow("kind 0") << good << 0 << 24 << ""
                            << "Unknown packet";
    QTest::newRow("kind 4") << good << 4 << 24 << ""
                            << "Unknown packet";
    QTest::newRow("kind 15") << good << 15 << 100 << ""
                             << "Unknown packet";
    // The magic here is 0, yet the report is about the length, so the length is checked before the
    // magic.
    QTest::newRow("length 1441, before magic") << 0u << 16 << 1441 << ""
                                               << "Bad length: 1441";
    QTest::newRow("length 65535") << good << 16 << 65535 << ""
                                  << "Bad length: 65535";
    QTest::newRow("magic off by one bit") << 0x2057504Bu << 1 << 24 << ""
                                          << "Bad header: 2057504b";
    // The magic is printed as eight hex digits, zero-padded on the left.
    QTest::newRow("small magic is zero-padded") << 0xABu << 1 << 24 << ""
                                                << "Bad header: 000000ab";
}

void TestNetworkMessages::factory()
{
    QFETCH(quint32, magic);
    QFETCH(int, kind);
    QFETCH(int, length);
    QFETCH(QString, type);
    QFETCH(QString, debug);

    QSignalSpy debugSpy(TraceSink::instance(), &TraceSink::do_debug);
    const QByteArray bytes = headerBytes(magic, quint8(kind), quint16(length));
    // createMessage() returns null when the header is rejected, and the debug line says why.
    std::unique_ptr<INetworkMessage> message(MessageHeader::fromBytes(bytes.constData()).createMessage());

    QCOMPARE(message ? message->typeName() : QString(), type);
    QCOMPARE(debugLines(debugSpy), debug.isEmpty() ? QStringList() : QStringList { debug });
    if (!message)
        return;
    // The created message carries the header bytes unchanged.
    QCOMPARE(QByteArray(message->data(), MessageHeader::Size), bytes);
    message->prepareReceive();
    // prepareReceive() sets remaining() to the payload length, for example 56 - 20 = 36 for a
    // command.
    QCOMPARE(message->remaining(), length - MessageHeader::Size);
}

// Both data block kinds start with no payload, so their length is just the 20-byte header.
void TestNetworkMessages::newMessagesHaveTheirHeader_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("keep-alive") << "keep-alive"
                                << QByteArray::fromHex("4b505721 01 00 1800 00000000 00000000 00000000");
    QTest::newRow("command") << "command"
                             << QByteArray::fromHex("4b505721 02 00 3800 00000000 00000000 00000000");
    QTest::newRow("configuration block")
        << "configuration" << QByteArray::fromHex("4b505721 11 00 1400 00000000 00000000 00000000");
    QTest::newRow("firmware block") << "firmware"
                                    << QByteArray::fromHex("4b505721 10 00 1400 00000000 00000000 00000000");
}

void TestNetworkMessages::newMessagesHaveTheirHeader()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, header);
    std::unique_ptr<INetworkMessage> message;
    if (kind == QLatin1String("keep-alive"))
        message = std::make_unique<msg::KeepAlive>();
    else if (kind == QLatin1String("command"))
        message = std::make_unique<msg::Command>();
    else if (kind == QLatin1String("configuration"))
        message = std::make_unique<msg::Data>(msg::Data::Block::Configuration);
    else
        message = std::make_unique<msg::Data>(msg::Data::Block::Firmware);
    // Past the header, every payload byte is zero.
    QCOMPARE(wire(*message).left(MessageHeader::Size), header);
    QCOMPARE(
        wire(*message).mid(MessageHeader::Size), QByteArray(message->length() - MessageHeader::Size, '\0'));
}

// Words 0 to 3 are stored little-endian, words 4 and 5 as two half-words with the high half first,
// and word 6 big-endian. Offsets step by 4 from 8 into the payload.
void TestNetworkMessages::commandWords_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("word 0") << 0 << 8 << QByteArray::fromHex("78563412");
    QTest::newRow("word 3") << 3 << 20 << QByteArray::fromHex("78563412");
    QTest::newRow("word 4, high half first") << 4 << 24 << QByteArray::fromHex("34127856");
    QTest::newRow("word 5, high half first") << 5 << 28 << QByteArray::fromHex("34127856");
    QTest::newRow("word 6, big-endian") << 6 << 32 << QByteArray::fromHex("12345678");
}

void TestNetworkMessages::commandWords()
{
    QFETCH(int, index);
    QFETCH(int, offset);
    QFETCH(QByteArray, stored);

    msg::Command command;
    // param<quint32> must read back what setWord() wrote, whatever the stored layout.
    command.setWord(index, 0x12345678u);
    QCOMPARE(command.param<quint32>(index), 0x12345678u);
    const QByteArray payload = wire(command).mid(MessageHeader::Size);
    QCOMPARE(payload.mid(offset, 4), stored);
    // Only the 4 bytes of the chosen word change; the rest of the 36-byte payload stays zero.
    QCOMPARE(payload.count('\0'), msg::Command::PayloadLength - 4);
}

void TestNetworkMessages::commandParamsOutsideTheScheme()
{
    msg::Command command;
    command.setWord(6, 0x12345678u);
    // Byte params 0 and 3 read the same storage as word 6, giving its first and last big-endian
    // bytes.
    QCOMPARE(command.param<quint8>(0), quint8(0x12));
    QCOMPARE(command.param<quint8>(3), quint8(0x78));
    command.setHalfWord(2, 0xBEEF);
    QCOMPARE(command.param<quint16>(2), quint16(0xBEEF));
    // An index outside the scheme, negative or too high, reads as all ones of the requested type
    // instead of failing.
    QCOMPARE(command.param<quint8>(4), quint8(0xFF));
    QCOMPARE(command.param<quint8>(-1), quint8(0xFF));
    QCOMPARE(command.param<quint16>(4), quint16(0xFFFF));
    QCOMPARE(command.param<quint32>(7), 0xFFFFFFFFu);
    QCOMPARE(command.param<quint32>(-1), 0xFFFFFFFFu);
}

void TestNetworkMessages::commandSettersOutsideTheSchemeDoNothing()
{
    msg::Command command;
    const QByteArray before = wire(command);
    // Setters with an index outside the scheme leave every wire byte unchanged.
    command.setWord(7, 1);
    command.setWord(-1, 1);
    command.setHalfWord(4, 1);
    command.setByte(4, 1);
    command.setByte(-1, 1);
    QCOMPARE(wire(command), before);

    // Code and status fill the first 8 payload bytes, each little-endian. The status -2 is stored
    // in two's complement and read back as a signed value.
    command.setCode(0x1117);
    command.setStatus(-2);
    QCOMPARE(wire(command).mid(MessageHeader::Size, 8), QByteArray::fromHex("17110000feffffff"));
    QCOMPARE(command.status(), -2);
}

void TestNetworkMessages::crcCheckValue()
{
    // 0x340BC6D9 is the standard CRC-32 check value for "123456789", and Data::crc() covers the
    // payload only.
    QCOMPARE(crc32(QByteArrayLiteral("123456789")), 0x340BC6D9u);
    msg::Data data;
    QVERIFY(data.setPayload("123456789", 9));
    QCOMPARE(data.crc(), 0x340BC6D9u);
}

void TestNetworkMessages::crcOfEmptyPayloadIsNeverComputed()
{
    QSignalSpy debugSpy(TraceSink::instance(), &TraceSink::do_debug);
    // A Data with no payload is just the 20-byte header; crc() then returns all ones and logs a
    // line instead of computing anything.
    msg::Data data;
    QCOMPARE(data.length(), 20);
    QCOMPARE(data.crc(), 0xFFFFFFFFu);
    QCOMPARE(debugLines(debugSpy),
        QStringList { "vx::INetworkMessage::crc: Cannot calcuate CRC as length() is not long enough" });
}

void TestNetworkMessages::finalizeStoresPayloadCrc()
{
    msg::KeepAlive keepAlive;
    keepAlive.setSequenceNumber(7);
    // finalize() stores the payload's CRC in the header, so the message is valid afterwards.
    keepAlive.finalize();
    QCOMPARE(quint32(keepAlive.header().crc), crc32(QByteArray::fromHex("07000000")));
    QCOMPARE(wire(keepAlive).mid(20), QByteArray::fromHex("07000000"));
    QVERIFY(keepAlive.isValid());
}

void TestNetworkMessages::dataFinalizeWritesCrcLine()
{
    QSignalSpy debugSpy(TraceSink::instance(), &TraceSink::do_debug);
    msg::Data data;
    QVERIFY(data.setPayload("123456789", 9));
    // For Data, finalize() also logs the CRC in hex and stores it little-endian in header bytes 16
    // to 19.
    data.finalize();
    QCOMPARE(debugLines(debugSpy), QStringList { "CRC: 340bc6d9" });
    QCOMPARE(wire(data).mid(16, 4), QByteArray::fromHex("d9c60b34"));
}

void TestNetworkMessages::dataSetPayload_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one byte") << 1 << true;
    QTest::newRow("full buffer") << msg::Data::MaxPayload << true;
    QTest::newRow("one byte too many") << msg::Data::MaxPayload + 1 << false;
}

// A rejected payload keeps the previous 3 bytes, so payloadLength(), length() and the header
// length all stay unchanged. An accepted payload sets them to size and size + 20.
void TestNetworkMessages::dataSetPayload()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    msg::Data data;
    QVERIFY(data.setPayload("abc", 3));
    const QByteArray bytes(size, 'x');
    QCOMPARE(data.setPayload(bytes.constData(), size), accepted);
    const int expected = accepted ? size : 3;
    QCOMPARE(data.payloadLength(), expected);
    QCOMPARE(data.length(), expected + 20);
    QCOMPARE(int(data.header().length), expected + 20);
    QCOMPARE(QByteArray(data.payload(), expected), accepted ? bytes : QByteArrayLiteral("abc"));
}

void TestNetworkMessages::receivedValidity_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("goodCrc");
    QTest::addColumn<bool>("valid");

    // A capabilities payload is 48 bytes (68 - 20), and the data rows use kind 18 with 204 bytes.
    const QByteArray caps(48, 'c');
    QTest::newRow("keep-alive, good crc") << 1 << QByteArray::fromHex("01000000") << true << true;
    QTest::newRow("keep-alive, bad crc") << 1 << QByteArray::fromHex("01000000") << false << false;
    QTest::newRow("capabilities, good crc") << 3 << caps << true << true;
    QTest::newRow("capabilities, bad crc") << 3 << caps << false << false;
    QTest::newRow("data, good crc") << 18 << QByteArray(204, 's') << true << true;
    QTest::newRow("data, bad crc") << 18 << QByteArray(204, 's') << false << false;
}

void TestNetworkMessages::receivedValidity()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, payload);
    QFETCH(bool, goodCrc);
    QFETCH(bool, valid);

    MessageHeader header = MessageHeader::make(quint8(kind), quint16(payload.size() + 20));
    // XOR with 1 flips the lowest bit, making the stored CRC wrong by a single bit.
    header.crc = crc32(payload) ^ (goodCrc ? 0u : 1u);
    std::unique_ptr<INetworkMessage> message(header.createMessage());
    QVERIFY(message);
    message->prepareReceive();
    // appendReceived() returns false here because the whole announced payload has arrived in this
    // one call.
    QVERIFY(!message->appendReceived(payload.constData(), int(payload.size())));
    message->decode();
    QCOMPARE(message->isValid(), valid);
    // The payload is kept as received whether or not the CRC matches.
    QCOMPARE(wire(*message).mid(MessageHeader::Size), payload);
}

// The header claims CRC 0xDEADBEEF, yet the received command is valid after decode(), and its
// header then holds the CRC computed from the payload.
void TestNetworkMessages::receivedCommandTakesRecomputedCrc()
{
    msg::Command sent;
    sent.setCode(0x22223);
    sent.setStatus(20);
    const QByteArray payload = wire(sent).mid(MessageHeader::Size);

    MessageHeader header = MessageHeader::make(MessageHeader::KindCommand, 56);
    header.crc = 0xDEADBEEF;
    msg::Command received(header);
    received.prepareReceive();
    received.appendReceived(payload.constData(), int(payload.size()));
    received.decode();
    QVERIFY(received.isValid());
    QCOMPARE(quint32(received.header().crc), crc32(payload));
    QCOMPARE(received.code(), 0x22223u);
    QCOMPARE(received.status(), 20);
}

// The keep-alive announces 24 bytes, so only 4 of the 100 are taken and remaining() drops to 0.
// The sequence read back is four 'z' bytes, 0x7A each.
void TestNetworkMessages::appendNeverPassesTheAnnouncedLength()
{
    MessageHeader header = MessageHeader::make(MessageHeader::KindKeepAlive, 24);
    msg::KeepAlive keepAlive(header);
    keepAlive.prepareReceive();
    const QByteArray tooMuch(100, 'z');
    QVERIFY(!keepAlive.appendReceived(tooMuch.constData(), int(tooMuch.size())));
    QCOMPARE(keepAlive.remaining(), 0);
    keepAlive.decode();
    QCOMPARE(keepAlive.sequenceNumber(), 0x7A7A7A7Au);
}

namespace {

// Carrier exists only to emit a NetworkMessagePtr through a queued connection.
class Carrier : public QObject
{
    Q_OBJECT
signals:
    void carried(NetworkMessagePtr message);
};

} // namespace

void TestNetworkMessages::messagesTravelThroughQueuedSignals()
{
    // Registering the types makes NetworkMessagePtr known by name to the meta-type system, which a
    // queued connection needs in order to store the argument.
    registerNetworkTypes();
    QCOMPARE(QMetaType::fromName("NetworkMessagePtr"), QMetaType::fromType<NetworkMessagePtr>());

    Carrier carrier;
    NetworkMessagePtr received;
    connect(
        &carrier, &Carrier::carried, this, [&](const NetworkMessagePtr &message) { received = message; },
        Qt::QueuedConnection);
    auto keepAlive = QSharedPointer<msg::KeepAlive>::create();
    keepAlive->setSequenceNumber(3);
    emit carrier.carried(keepAlive);
    // A queued slot runs only when events are processed, so nothing has arrived right after the
    // emit.
    QVERIFY(!received);
    // The same object arrives, not a copy, because only the shared pointer is passed along.
    QTRY_COMPARE(received.data(), keepAlive.data());
}

QTEST_GUILESS_MAIN(TestNetworkMessages)
#include "tst_networkmessages.moc"
