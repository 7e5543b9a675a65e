/*
 * Tests the multicast DNS packet parser MdnsPacket on datagrams assembled with the dns builder
 * helpers (header, question, record, name, pointer, txtData). Each reads row is parsed, and
 * describe() renders every stored PTR, SRV, A, AAAA and TXT record into one string that is
 * compared exactly. The rows cover section order, truncated counts and records, name compression
 * and its limits, per-type rules on record data length, and the rule that a broken question name
 * empties the whole packet. readName is also checked directly for the name it produces and the
 * position it leaves. A large TXT case and a seeded random-mutation run check volume and that
 * results stay within the datagram.
 */
#include "dnsbuilder.h"
#include "link/mdnspacket.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace vx::test::dns;
using vx::MdnsPacket;

namespace {

// Control bytes and DEL become \xNN so expected strings can show them. For example, byte 0x01
// becomes "\x01".
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// One line per stored record, by kind, each kind in the order read.
QString describe(const MdnsPacket &p)
{
    QStringList parts;
    for (const auto &r : p.ptrRecords())
        parts << QStringLiteral("PTR %1 -> %2").arg(r.name, r.target);
    for (const auto &r : p.srvRecords())
        parts << QStringLiteral("SRV %1 %2 %3 %4 -> %5")
                     .arg(r.name)
                     .arg(r.priority)
                     .arg(r.weight)
                     .arg(r.port)
                     .arg(r.target);
    for (const auto &r : p.aRecords())
        parts << QStringLiteral("A %1 %2").arg(r.name, QHostAddress(r.address).toString());
    // The constructor taking a quint8 pointer reads 16 bytes. This stays in range because only
    // AAAA data of exactly 16 bytes is stored (see the 15 and 17 byte row).
    for (const auto &r : p.aaaaRecords())
        parts << QStringLiteral("AAAA %1 %2")
                     .arg(r.name,
                         QHostAddress(reinterpret_cast<const quint8 *>(r.address.constData())).toString());
    for (const auto &e : p.txtEntries())
        parts << QStringLiteral("TXT %1=%2").arg(escaped(e.key), escaped(e.value));
    return parts.join(QStringLiteral("; "));
}

const QByteArray Service = "_vx_gateway._udp.local";
// Instance is "gw." followed by Service, so a compressed name can be built as "\x02gw" plus a
// pointer to Service.
const QByteArray Instance = "gw._vx_gateway._udp.local";

// A name of n labels of the given size: "xx...x.xx...x".
QByteArray labels(int count, int size)
{
    QList<QByteArray> parts;
    for (int i = 0; i < count; ++i)
        parts << QByteArray(size, char('a' + i % 26));
    return parts.join('.');
}

} // namespace

class TestMdnsPacket : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void questionNamesThatBreakEmptyThePacket_data();
    void questionNamesThatBreakEmptyThePacket();
    void txtEntries_data();
    void txtEntries();
    void readNameLimits_data();
    void readNameLimits();
    void manyTxtEntries();
    void randomBytesStayInside();
};

void TestMdnsPacket::reads_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("expected");

    const QByteArray ptr = record(name(Service), PTR, name(Instance));
    const QByteArray aaaa = record(name("gw-12.local"), AAAA, aaaaData("fd10::2"));
    const QByteArray txt = record(name(Instance), TXT, txtData({ "s=1234", "v=1.2.3b45" }));

    QTest::newRow("empty datagram") << QByteArray() << QString();
    // The header is 12 bytes, so 11 bytes are one too few to read anything.
    QTest::newRow("shorter than the header") << header(0, 1).left(11) << QString();
    QTest::newRow("no answer, authority or additional record")
        << header(1, 0) + question(name(Service)) << QString();
    QTest::newRow("gateway answer")
        << answer(Service, "gw-12.local", 7000, { "s=1234", "v=1.2.3b45" })
        << "PTR _vx_gateway._udp.local -> gw._vx_gateway._udp.local; "
           "SRV gw._vx_gateway._udp.local 0 0 7000 -> gw-12.local; AAAA gw-12.local fd10::2; "
           "TXT s=1234; TXT v=1.2.3b45";
    QTest::newRow("questions are skipped")
        << header(2, 1) + question(name(Service)) + question(name("other.local"), AAAA) + aaaa
        << "AAAA gw-12.local fd10::2";
    // The header arguments are questions, then answers, authority and additional counts. Records
    // from all three record sections are stored.
    QTest::newRow("sections in order: answers, authority, additional") << header(0, 1, 1, 1)
            + record(name("one"), PTR, name("a")) + record(name("two"), PTR, name("b"))
            + record(name("three"), PTR, name("c")) << "PTR one -> a; PTR two -> b; PTR three -> c";
    // The counts promise 52 records, but reading stops at the end of the data, and the two records
    // already read are kept.
    QTest::newRow("counts larger than the data")
        << header(0, 40, 3, 9) + ptr + aaaa
        << "PTR _vx_gateway._udp.local -> gw._vx_gateway._udp.local; "
           "AAAA gw-12.local fd10::2";
    // The last record has its name, type and class, but no TTL or data length.
    QTest::newRow("record cut in its fixed part")
        << header(0, 2) + aaaa + name("x") + u16(AAAA) + u16(1) << "AAAA gw-12.local fd10::2";
    QTest::newRow("record data past the end is skipped")
        << header(0, 2) + aaaa + record(name("x"), AAAA, aaaaData("fd10::3")).chopped(1)
        << "AAAA gw-12.local fd10::2";
    QTest::newRow("A record") << header(0, 1) + record(name("gw.local"), A, QByteArray("\x0a\x00\x00\x02", 4))
                              << "A gw.local 10.0.0.2";
    QTest::newRow("other types are skipped")
        << header(0, 2) + record(name("x"), 47, QByteArray(5, 'z')) + aaaa << "AAAA gw-12.local fd10::2";
    // The PTR data points to offset 12, the Service name. The second owner points to 12 + 24 + 10
    // = 46: Service encodes to 24 bytes, then come 10 fixed bytes, which lands on the PTR data
    // "gw" plus pointer.
    QTest::newRow("compressed names") << header(0, 2) + record(name(Service), PTR, "\x02gw" + pointer(12))
            + record(pointer(12 + 24 + 10), SRV, srvData(7000, "gw-12.local"))
                                      << "PTR _vx_gateway._udp.local -> gw._vx_gateway._udp.local; "
                                         "SRV gw._vx_gateway._udp.local 0 0 7000 -> gw-12.local";
    // Offset 12 + 2 (the pointer) + 10 (fixed part) + 16 (address) = 40 is where name("gw.local")
    // starts, after the record that refers to it.
    QTest::newRow("forward pointer") << header(0, 1)
            + record(pointer(12 + 2 + 10 + 16), AAAA, aaaaData("fd10::2"))
            + name("gw.local") << "AAAA gw.local fd10::2";
    QTest::newRow("question cut before its type and class")
        << header(1, 1) + name("x") + u16(PTR) << QString();

    // Record names that break are kept as far as they were read.
    QTest::newRow("pointer to itself") << header(0, 2) + record(pointer(12), AAAA, aaaaData("fd10::2")) + aaaa
                                       << "AAAA  fd10::2; AAAA gw-12.local fd10::2";
    // Offset 40 holds "\x02gw" followed by a pointer back to 40. Sixteen hops each add "gw" before
    // the name is given up.
    QTest::newRow("pointer loop abandoned after 16 hops")
        << header(0, 1) + record(pointer(40), AAAA, aaaaData("fd10::2")) + "\x02gw" + pointer(40)
        << "AAAA " + QStringList(16, QStringLiteral("gw")).join(QLatin1Char('.')) + " fd10::2";
    QTest::newRow("pointer past the end")
        << header(0, 1) + record(pointer(0x3FFF), AAAA, aaaaData("fd10::2")) << "AAAA  fd10::2";
    // The label claims 0x3F = 63 bytes, but only two follow.
    QTest::newRow("label overrun stops the reading") << header(0, 2) + aaaa + "\x3Fgw"
                                                     << "AAAA gw-12.local fd10::2";
    // Label bytes with top bits 01 or 10 are neither lengths nor pointers. Reading stops there
    // even though a valid record follows.
    QTest::newRow("0x40 label type stops the reading")
        << header(0, 2) + aaaa + "\x40gw" + record(name(""), AAAA, aaaaData("fd10::3"))
        << "AAAA gw-12.local fd10::2";
    QTest::newRow("0x80 label type stops the reading")
        << header(0, 2) + aaaa + "\x80gw" + record(name(""), AAAA, aaaaData("fd10::3"))
        << "AAAA gw-12.local fd10::2";
    // The 0x41 byte after "gw" ends the target. The 70 filler bytes only make the data long enough
    // for the record.
    QTest::newRow("SRV target with a 0x40 label is kept as far as read")
        << header(0, 1)
            + record(name(Instance), SRV, u16(0) + u16(0) + u16(7000) + "\x02gw\x41" + QByteArray(70, 'x'))
        << "SRV gw._vx_gateway._udp.local 0 0 7000 -> gw";
    // Five labels of 63 bytes encode to 5 * 64 + 1 = 321 bytes, more than the 255 allowed.
    QTest::newRow("owner name longer than 255 bytes stops the reading") << header(0, 2) + aaaa
            + record(name(labels(5, 63)), AAAA, aaaaData("fd10::3")) << "AAAA gw-12.local fd10::2";

    // Record data by type.
    QTest::newRow("AAAA of 15 or 17 bytes is not stored, the next record is read") << header(0, 3)
            + record(name("a"), AAAA, aaaaData("fd10::3").left(15))
            + record(name("b"), AAAA, aaaaData("fd10::3") + 'x') + txt << "TXT s=1234; TXT v=1.2.3b45";
    QTest::newRow("data length beyond the content: the reader advances by the length")
        << header(0, 2) + record(name("s"), SRV, srvData(7000, "gw.local") + "pad!") + aaaa
        << "SRV s 0 0 7000 -> gw.local; AAAA gw-12.local fd10::2";
    // The explicit length of 8 is shorter than the 16 bytes of SRV data. The target is read
    // anyway, but the next record is looked for 8 bytes into the data, inside the target, so the
    // following AAAA is never read.
    QTest::newRow("data length inside the content: the target is read, the next record is not")
        << header(0, 2) + record(name("s"), SRV, srvData(7000, "gw.local"), 8) + aaaa
        << "SRV s 0 0 7000 -> gw.local";
    // None of the four empty records is stored, and the AAAA after them is still read.
    QTest::newRow("empty data") << header(0, 5) + record(name("p"), PTR, {}) + record(name("s"), SRV, {})
            + record(name("t"), TXT, {}) + record(name("a"), AAAA, {})
            + aaaa << "AAAA gw-12.local fd10::2";
    // A single zero byte is too short for PTR data. pointer(12) refers to the owner name "p" right
    // after the header.
    QTest::newRow("PTR of one byte is not stored, of two is")
        << header(0, 2) + record(name("p"), PTR, QByteArray(1, '\0')) + record(name("q"), PTR, pointer(12))
        << "PTR q -> p";
    // Eight bytes are six fixed bytes plus a root name, so the stored target is empty.
    QTest::newRow("SRV of seven bytes is not stored, of eight is")
        << header(0, 2) + record(name("s"), SRV, u16(1) + u16(2) + u16(3) + 'x')
            + record(name("t"), SRV, u16(1) + u16(2) + u16(3) + QByteArray(2, '\0'))
        << "SRV t 1 2 3 -> ";
    QTest::newRow("SRV target gw-12.local")
        << header(0, 1) + record(name(Instance), SRV, srvData(7000, "gw-12.local"))
        << "SRV gw._vx_gateway._udp.local 0 0 7000 -> gw-12.local";
}

void TestMdnsPacket::reads()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, expected);
    const MdnsPacket packet(datagram);
    QCOMPARE(describe(packet), expected);
    // A packet counts as empty exactly when no record of any kind was stored.
    QCOMPARE(packet.isEmpty(), expected.isEmpty());
}

void TestMdnsPacket::questionNamesThatBreakEmptyThePacket_data()
{
    QTest::addColumn<QByteArray>("questionBytes");
    // The question starts at offset 12, so pointer(12) refers to itself. In the next row, 12 and
    // 14 point to each other.
    QTest::newRow("pointer to itself") << pointer(12);
    QTest::newRow("two pointers to each other") << pointer(14) + pointer(12);
    QTest::newRow("label running past the datagram") << QByteArray("\x3Fgw");
    QTest::newRow("0x40 label") << QByteArray("\x40") + name("gw");
    QTest::newRow("0x80 label") << QByteArray("\x80") + name("gw");
    // labels(65, 1) is one label over 64. labels(4, 63) encodes to 4 * 64 + 1 = 257 bytes.
    QTest::newRow("more than 64 labels") << name(labels(65, 1));
    QTest::newRow("longer than 255 bytes") << name(labels(4, 63));
}

void TestMdnsPacket::questionNamesThatBreakEmptyThePacket()
{
    QFETCH(QByteArray, questionBytes);
    // Every case puts its question first, where the answers' names could not be found again.
    const QByteArray datagram = header(1, 1) + questionBytes + u16(PTR) + u16(1)
        + record(name("gw.local"), AAAA, aaaaData("fd10::2"));
    QVERIFY(MdnsPacket(datagram).isEmpty());
}

void TestMdnsPacket::txtEntries_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    QTest::newRow("s and v") << txtData({ "s=1234", "v=1.2.3b45" }) << "TXT s=1234; TXT v=1.2.3b45";
    QTest::newRow("key before the last =") << txtData({ "a=b=c" }) << "TXT a=b=c";
    QTest::newRow("empty value") << txtData({ "k=" }) << "TXT k=";
    QTest::newRow("no = gives nothing") << txtData({ "flag", "s=1" }) << "TXT s=1";
    QTest::newRow("= first gives nothing") << txtData({ "=x", "s=1" }) << "TXT s=1";
    // Only the printable bytes before 0x01 are searched for "=". That gives key "k", and the value
    // keeps the rest, including the control byte and the second "=".
    QTest::newRow("only the printable prefix is scanned")
        << txtData({ QByteArray("k=v\x01=w", 6) }) << "TXT k=v\\x01=w";
    QTest::newRow("control byte first gives nothing") << txtData({ QByteArray("\x01k=v", 4) }) << QString();
    // DEL (0x7F) ends the key scan just as a control byte does, and it stays in the value.
    QTest::newRow("byte above 0x7E ends the scan") << txtData({ "k=v\x7F=w" }) << "TXT k=v\\x7f=w";
    QTest::newRow("UTF-8 value") << txtData({ "n=gr\xC3\xBC\xC3\x9F" })
                                 << QString::fromUtf8("TXT n=gr\xC3\xBC\xC3\x9F");
    QTest::newRow("empty strings are skipped") << txtData({ "", "s=1", "" }) << "TXT s=1";
    // The appended length byte 9 claims more than the 3 bytes left in the record data. That string
    // is dropped, even though bytes of the next record follow.
    QTest::newRow("string past the record data is dropped") << txtData({ "s=1" }) + "\x09v=1"
                                                            << "TXT s=1";
}

void TestMdnsPacket::txtEntries()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    // The record is followed by more bytes, which a string must not run into.
    const QByteArray datagram
        = header(0, 2) + record(name(Instance), TXT, data) + record(name("x"), 47, "zzzz");
    QCOMPARE(describe(MdnsPacket(datagram)), expected);
}

void TestMdnsPacket::readNameLimits_data()
{
    QTest::addColumn<QByteArray>("bytes"); // read from offset 2, after two filler bytes
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("next");

    // name("gw-12.local") encodes to 1 + 5 + 1 + 5 + 1 = 13 bytes, so reading from 2 ends at 15.
    QTest::newRow("plain") << "xx" + name("gw-12.local") + "yy" << true << "gw-12.local" << 15;
    QTest::newRow("root") << "xx" + name("") << true << QString() << 3;
    QTest::newRow("64 labels") << "xx" + name(labels(64, 1)) << true << QString::fromLatin1(labels(64, 1))
                               << 2 + 129;
    // The name is incomplete and holds only the first 64 labels. pos still moves past all 65
    // labels and the root: 2 + 65 * 2 + 1 = 133.
    QTest::newRow("65 labels") << "xx" + name(labels(65, 1)) << false << QString::fromLatin1(labels(64, 1))
                               << 2 + 131;
    // Three labels of 63 plus one of 61 encode to 3 * 64 + 62 + 1 = 255 bytes, which is allowed.
    // With 62 in the next row the total is 256, which is refused, and only the first three labels
    // are kept.
    QTest::newRow("255 bytes") << "xx" + name(labels(3, 63) + "." + labels(1, 61)) << true
                               << QString::fromLatin1(labels(3, 63) + "." + labels(1, 61)) << 2 + 255;
    QTest::newRow("256 bytes") << "xx" + name(labels(3, 63) + "." + labels(1, 62)) << false
                               << QString::fromLatin1(labels(3, 63)) << 2 + 256;
    // Byte 0x40 ends the name after "gw". pos still stops 69 bytes on: 3 for "\x02gw", 1, the 64
    // filler bytes and the final zero.
    QTest::newRow("label of 64") << "xx\x02gw\x40" + QByteArray(64, 'x') + '\0' << false << "gw" << 2 + 69;
    QTest::newRow("label length 0xBF")
        << "xx\x02gw\xBF" + QByteArray(191, 'x') + '\0' << false << "gw" << 2 + 196;
    // Pointers sit at offsets 2 to 32, each pointing 2 bytes further on, and the last reaches "gw"
    // at 34. pos stops after the first pointer, at 4.
    QTest::newRow("16 pointer hops followed") << "xx" + pointer(4) + pointer(6) + pointer(8) + pointer(10)
            + pointer(12) + pointer(14) + pointer(16) + pointer(18) + pointer(20) + pointer(22) + pointer(24)
            + pointer(26) + pointer(28) + pointer(30) + pointer(32) + pointer(34)
            + name("gw") << true << "gw" << 4;
    QTest::newRow("17th pointer refused") << "xx" + pointer(4) + pointer(6) + pointer(8) + pointer(10)
            + pointer(12) + pointer(14) + pointer(16) + pointer(18) + pointer(20) + pointer(22) + pointer(24)
            + pointer(26) + pointer(28) + pointer(30) + pointer(32) + pointer(34) + pointer(36) + name("gw")
                                          << false << QString() << 4;
    // "gw" is at offsets 2 to 4, the pointer at 5 and 6 refers to offset 7, and "local" starts at
    // 7. pos ends after the pointer, at 7.
    QTest::newRow("labels after a pointer")
        << "xx\x02gw" + pointer(7) + name("local") << true << "gw.local" << 7;
    // 0xC0 starts a pointer, but the datagram ends before its second byte.
    QTest::newRow("pointer cut at the end") << QByteArray("xx\x02gw\xC0") << false << "gw" << 6;
    QTest::newRow("label overrun") << QByteArray("xx\x02gw\x05lo") << false << "gw" << 8;
    QTest::newRow("at the end") << QByteArray("xx") << false << QString() << 2;
}

void TestMdnsPacket::readNameLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(QString, name);
    QFETCH(int, next);
    int pos = 2;
    QString read;
    // readName reports whether the name was complete, keeps what it read in read, and moves pos.
    QCOMPARE(MdnsPacket::readName(bytes, pos, read), complete);
    QCOMPARE(read, name);
    QCOMPARE(pos, next);
}

void TestMdnsPacket::manyTxtEntries()
{
    // Seven records of 16,000 "k=v" strings each: 112,000 entries.
    QList<QByteArray> strings(16000, QByteArray("k=v"));
    const QByteArray one = record(name("t"), TXT, txtData(strings));
    QByteArray datagram = header(0, 7);
    for (int i = 0; i < 7; ++i)
        datagram += one;
    const MdnsPacket packet(datagram);
    QCOMPARE(packet.txtEntries().size(), 112000);
    QCOMPARE(packet.txtEntries().last().value, QStringLiteral("v"));
}

void TestMdnsPacket::randomBytesStayInside()
{
    // Mutations of a real answer and plain noise; a sanitizer build sees any stray read.
    const QByteArray base = answer(Service, "gw-12.local", 7000, { "s=1234", "v=1.2.3b45" });
    // A fixed seed makes every run test the same mutations.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 20000; ++round) {
        QByteArray datagram = base;
        const int edits = 1 + int(random.bounded(8));
        for (int i = 0; i < edits; ++i)
            datagram[int(random.bounded(int(datagram.size())))] = char(random.bounded(256));
        // Every fourth round also cuts the datagram to a random length from 0 to its full size.
        // Every fifth round then replaces it with up to 599 random bytes. Round 0 does both.
        if (round % 4 == 0)
            datagram.truncate(int(random.bounded(int(datagram.size()) + 1)));
        if (round % 5 == 0) {
            datagram.resize(int(random.bounded(600)));
            for (char &c : datagram)
                c = char(random.bounded(256));
        }
        // A separate copy holding just the datagram's bytes is parsed.
        const QByteArray exact(datagram.constData(), datagram.size());
        const MdnsPacket packet(exact);
        // Each entry comes from bytes of its own after the header: a length byte, a key
        // of printable ASCII, "=" and the value (at most one character a byte).
        qsizetype used = 0;
        for (const MdnsPacket::TXTEntry &entry : packet.txtEntries()) {
            QVERIFY(!entry.key.isEmpty());
            for (const QChar c : entry.key)
                QVERIFY(c.unicode() >= 0x20 && c.unicode() <= 0x7E);
            // 2 counts the length byte and "=". Each value character needs at least one byte. The
            // base answer gives 2 + 1 + 4 + 2 + 1 + 8 = 18.
            used += 2 + entry.key.size() + entry.value.size();
        }
        // Entries can only come from bytes after the 12-byte header. used == 0 also covers
        // datagrams shorter than the header, where size - 12 is negative.
        QVERIFY(used == 0 || used <= exact.size() - 12);
    }
}

// The parser needs no application object or event loop.
QTEST_APPLESS_MAIN(TestMdnsPacket)
#include "tst_mdnspacket.moc"
