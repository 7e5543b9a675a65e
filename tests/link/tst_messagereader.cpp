/*
 * Checks how MessageReader cuts a byte stream into messages. feed() takes a whole buffer and
 * returns every message it completes, while consume() returns at most one message per call.
 * wanted() tells how many bytes the current header or payload still lacks, and atHeaderStart() and
 * readingHeader() tell where the reader stands. Debug lines sent through TraceSink are captured to
 * check how bad headers, unknown kinds and oversized blocks are reported, and reset() drops a
 * half-read message.
 */
#include "app/crc32.h"
#include "app/trace.h"
#include "link/messagereader.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"
#include "support/devicemessages.h"
#include "support/tracelines.h"

#include <QSignalSpy>
#include <QTest>

using namespace vx;
using vx::test::commandBytes;
using vx::test::debugLines;
using vx::test::keepAliveBytes;
using vx::test::rawFrame;

namespace {

// Builds one line per message: the type name, then the keep-alive sequence, the command code in
// hex or the data payload length, then "valid" or "invalid". For example, a keep-alive with
// sequence 9 gives "vx::msg::KeepAlive 9 valid".
QStringList summary(std::vector<std::unique_ptr<INetworkMessage>> &messages)
{
    QStringList lines;
    for (const auto &message : messages) {
        QString line = message->typeName();
        if (auto *k = qobject_cast<msg::KeepAlive *>(message.get()))
            line += QLatin1Char(' ') + QString::number(k->sequenceNumber());
        if (auto *c = qobject_cast<msg::Command *>(message.get()))
            line += QLatin1Char(' ') + QString::number(c->code(), 16);
        if (auto *d = qobject_cast<msg::Data *>(message.get()))
            line += QLatin1Char(' ') + QString::number(d->payloadLength());
        line += QLatin1String(message->isValid() ? " valid" : " invalid");
        lines << line;
    }
    return lines;
}

} // namespace

class TestMessageReader : public QObject
{
    Q_OBJECT
private slots:
    void cutting_data();
    void cutting();
    void byteByByteGivesTheSame();
    void wantedFollowsTheFrame();
    void resetDropsThePartialMessage();
};

// Each row gives an input stream, the expected message summaries and the debug lines expected from
// the reader.
void TestMessageReader::cutting_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("debug");

    QTest::newRow("two messages in one segment")
        << keepAliveBytes(1) + commandBytes(0x03000000, 0x22222)
        << QStringList { "vx::msg::KeepAlive 1 valid", "vx::msg::Command 22222 valid" } << QStringList();

    // These twenty bytes do not form a valid header; the reader reports it and still finds the
    // keep-alive right behind it.
    const QByteArray garbage = QByteArray::fromHex("0102030405060000") + QByteArray(12, '\x55');
    QTest::newRow("garbage header, then a good message")
        << garbage + keepAliveBytes(9) << QStringList { "vx::msg::KeepAlive 9 valid" }
        << QStringList { "Bad header: 04030201", "Failed ID" };

    // The kind 5 frame carries a whole keep-alive as its payload. The reader must skip that
    // payload by its announced length rather than parse it, so only sequence 2 comes out.
    QTest::newRow("unknown kind has its payload skipped")
        << rawFrame(5, keepAliveBytes(77)) + keepAliveBytes(2) << QStringList { "vx::msg::KeepAlive 2 valid" }
        << QStringList { "Unknown packet", "Failed ID" };

    // The kind-1 frame here is 25 bytes long where a keep-alive has 24, so the whole frame,
    // payload included, is skipped and the command after it is still found.
    QTest::newRow("keep-alive of the wrong length is skipped whole")
        << rawFrame(1, QByteArray(5, '\0')) + commandBytes(0x03000000, 0x1111)
        << QStringList { "vx::msg::Command 1111 valid" } << QStringList { "Unknown packet", "Failed ID" };

    QTest::newRow("data kind without payload")
        << rawFrame(16, QByteArray()) + keepAliveBytes(3) << QStringList { "vx::msg::KeepAlive 3 valid" }
        << QStringList { "Unknown packet", "Failed ID" };

    // 1441 is one past the largest length a header may announce (1440), so only these 20 header
    // bytes are dropped and the next 20 are read as a new header.
    MessageHeader tooLong = MessageHeader::make(16, 1441);
    QTest::newRow("bad length: the next 20 bytes are a new header")
        << QByteArray(reinterpret_cast<const char *>(&tooLong), 20) + keepAliveBytes(4)
        << QStringList { "vx::msg::KeepAlive 4 valid" } << QStringList { "Bad length: 1441", "Failed ID" };

    QByteArray corrupt = keepAliveBytes(5);
    // Byte 20 is the first payload byte, so the header's CRC no longer matches. The reader still
    // returns the message marked invalid, with sequence 6 instead of 5, and checking the CRC is
    // left to the caller.
    corrupt[20] = '\x06';
    QTest::newRow("bad crc is left to the caller")
        << corrupt + keepAliveBytes(6)
        << QStringList { "vx::msg::KeepAlive 6 invalid", "vx::msg::KeepAlive 6 valid" } << QStringList();

    // Kind 19 with MaxPayload (1416) bytes is the largest Data block kept, and it comes through
    // whole.
    QTest::newRow("largest block we hold")
        << rawFrame(19, QByteArray(msg::Data::MaxPayload, 'p')) + keepAliveBytes(8)
        << QStringList { "vx::msg::Data 1416 valid", "vx::msg::KeepAlive 8 valid" } << QStringList();

    // Past the largest block we hold, up to the largest frame a header may announce.
    for (int length = MessageHeader::Size + msg::Data::MaxPayload + 1; length <= MessageHeader::MaxLength;
         ++length) {
        // Lengths run from 1437 (20 + 1416 + 1) up to MaxLength 1440. The payload is too big to
        // keep, yet the reader still consumes it so the following keep-alive stays intact. The
        // Data then comes out empty and invalid, and the keep-alive carries the frame length as
        // its sequence so each row's output differs.
        const int payload = length - MessageHeader::Size;
        QTest::addRow("data frame of %d bytes is dropped in step", length)
            << rawFrame(20, QByteArray(payload, 'o')) + keepAliveBytes(quint32(length))
            << QStringList { "vx::msg::Data 0 invalid",
                   QStringLiteral("vx::msg::KeepAlive %1 valid").arg(length) }
            << QStringList { QStringLiteral(
                   "vx::msg::Data::decode: dropping a block of %1 bytes, the limit is 1416")
                                 .arg(payload) };
    }
}

void TestMessageReader::cutting()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, debug);

    // The spy records every debug line emitted while the stream is fed.
    QSignalSpy debugSpy(TraceSink::instance(), &TraceSink::do_debug);
    MessageReader reader;
    auto received = reader.feed(stream.constData(), stream.size());
    QCOMPARE(summary(received), messages);
    QCOMPARE(debugLines(debugSpy), debug);
    // After every row the reader must sit at a header boundary, with no half-read bytes left.
    QVERIFY(reader.atHeaderStart());
}

void TestMessageReader::byteByByteGivesTheSame()
{
    // The stream holds twenty zero bytes (a bad header), a kind-9 frame, a command, a 204-byte
    // data block and a keep-alive. Fed one byte at a time, only the last three come out.
    const QByteArray stream = QByteArray(20, '\0') + rawFrame(9, QByteArray(3, 'u'))
        + commandBytes(0x03000000, 0x111A) + rawFrame(18, QByteArray(204, 's')) + keepAliveBytes(11);
    MessageReader reader;
    std::vector<std::unique_ptr<INetworkMessage>> received;
    for (char byte : stream) {
        // consume() returns a message only on the byte that completes it.
        if (auto message = reader.consume(&byte, 1))
            received.push_back(std::move(message));
    }
    QCOMPARE(summary(received),
        (QStringList {
            "vx::msg::Command 111a valid", "vx::msg::Data 204 valid", "vx::msg::KeepAlive 11 valid" }));
}

void TestMessageReader::wantedFollowsTheFrame()
{
    const QByteArray data = rawFrame(18, QByteArray(204, 's'));
    MessageReader reader;
    // A fresh reader wants a full 20-byte header; after 7 bytes it wants 13, and once the header
    // is complete it wants the 204-byte payload.
    QCOMPARE(reader.wanted(), 20);
    QVERIFY(!reader.consume(data.constData(), 7));
    QCOMPARE(reader.wanted(), 13);
    QVERIFY(!reader.atHeaderStart());
    QVERIFY(!reader.consume(data.constData() + 7, 13));
    QVERIFY(!reader.readingHeader());
    QCOMPARE(reader.wanted(), 204);
    // More than wanted is never taken.
    QVERIFY(reader.consume(data.constData() + 20, 500));
    QCOMPARE(reader.wanted(), 20);
}

void TestMessageReader::resetDropsThePartialMessage()
{
    const QByteArray first = keepAliveBytes(1);
    MessageReader reader;
    // Twenty bytes complete only the keep-alive's header, so nothing is returned and its payload
    // is still pending when reset() runs.
    QVERIFY(!reader.consume(first.constData(), 20));
    reader.reset();
    QVERIFY(reader.atHeaderStart());
    const QByteArray second = keepAliveBytes(2);
    auto received = reader.feed(second.constData(), second.size());
    QCOMPARE(summary(received), QStringList { "vx::msg::KeepAlive 2 valid" });
}

QTEST_GUILESS_MAIN(TestMessageReader)
#include "tst_messagereader.moc"
