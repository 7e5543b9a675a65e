/*
 * Unit tests for the signal configuration types. They cover SignalLayout's length rule, the column
 * texts and numbers that RXSignal and TXSignal show, their bit geometry and frame fit, and their
 * binary image and XML round trip. Receive signals are built with the rxSignal helper. Signals are
 * read or written through readSignal and writeSignal, which wrap one QXmlStreamReader or
 * QXmlStreamWriter around a string. A TXSignal takes most of what it shows from the RXSignal it is
 * bound to, through setSource or bindSource, so several tests attach a source before checking
 * names, fits and output.
 */
#include "config/fileversion.h"
#include "config/rxsignal.h"
#include "config/txsignal.h"

#include <QTest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <limits>

using vx::RXSignal;
using vx::SignalLayout;
using vx::TXSignal;

namespace {

// Receive signals are returned as shared pointers because setSource and bindSource take them in
// that form. The default mask of all ones and shift 0 are the same values a new RXSignal keeps
// when its XML has no mask or shift.
QSharedPointer<RXSignal> rxSignal(
    quint32 offset, quint32 length, quint32 mask = 0xFFFFFFFFu, quint32 shift = 0)
{
    auto signal = QSharedPointer<RXSignal>::create();
    signal->setOffset(offset);
    signal->setLength(length);
    signal->setMask(mask);
    signal->setShift(shift);
    return signal;
}

// Reads the first <signal> element of xml with the reader of the given signal.
bool readSignal(vx::Signal &signal, const QString &xml, QString &error, int version = vx::FileVersion13)
{
    QXmlStreamReader reader(xml);
    // Moves the reader onto the outer element so that readXml starts at <signal>. An empty or
    // broken string fails here and leaves error untouched.
    if (!reader.readNextStartElement())
        return false;
    // Tests that depend on the file version pass it in; all the others read as FileVersion13.
    return signal.readXml(reader, error, version);
}

QString writeSignal(const vx::Signal &signal)
{
    // writeXml appends to out through the writer. A transmit signal with no source writes nothing,
    // so an empty string is a real result here.
    QString out;
    QXmlStreamWriter writer(&out);
    signal.writeXml(writer);
    return out;
}

} // namespace

class TestSignals : public QObject
{
    Q_OBJECT
private slots:
    void lengthAcceptsOnlyOneTwoFour_data();
    void lengthAcceptsOnlyOneTwoFour();
    void columns_data();
    void columns();
    void numericColumns();
    void bitCountAndFirstBit_data();
    void bitCountAndFirstBit();
    void fits_data();
    void fits();
    void receiveSignalTexts();
    void shortName_data();
    void shortName();
    void transmitSignalFollowsSource();
    void bindSource_data();
    void bindSource();
    void imageForms();
    void writeXmlForms();
    void readXml_data();
    void readXml();
    void readXmlErrors_data();
    void readXmlErrors();
    void threePartNames_data();
    void threePartNames();
    void transmitSignalIsNotReadAlone();
};

// setLength keeps only 1, 2 and 4. Every other value, 0 included, is stored as 0, which the later
// tests treat as an invalid length.
void TestSignals::lengthAcceptsOnlyOneTwoFour_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("stored");
    QTest::newRow("1") << 1u << 1u;
    QTest::newRow("2") << 2u << 2u;
    QTest::newRow("4") << 4u << 4u;
    QTest::newRow("0") << 0u << 0u;
    QTest::newRow("3") << 3u << 0u;
    QTest::newRow("8") << 8u << 0u;
}

void TestSignals::lengthAcceptsOnlyOneTwoFour()
{
    QFETCH(quint32, length);
    QFETCH(quint32, stored);
    SignalLayout layout;
    layout.setLength(length);
    QCOMPARE(layout.length(), stored);
}

// After the name, the columns are offset, length, mask, shift, swap and an empty last column. The
// mask is printed in lower-case hex, zero-padded to two digits per byte of length, so 0xFF in 2
// bytes reads 00ff. An invalid length prints Invalid and pads the mask to two digits, so 0x5 gives
// 05.
void TestSignals::columns_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("2 bytes, mask ff")
        << 2u << 0xFFu << true << QStringList { "n", "3", "2", "00ff", "5", "true", "" };
    QTest::newRow("4 bytes, default mask")
        << 4u << 0xFFFFFFFFu << false << QStringList { "n", "3", "4", "ffffffff", "5", "false", "" };
    QTest::newRow("1 byte, mask 0f") << 1u << 0x0Fu << false
                                     << QStringList { "n", "3", "1", "0f", "5", "false", "" };
    QTest::newRow("invalid length pads to 2")
        << 3u << 0x5u << false << QStringList { "n", "3", "Invalid", "05", "5", "false", "" };
}

void TestSignals::columns()
{
    QFETCH(quint32, length);
    QFETCH(quint32, mask);
    QFETCH(bool, swap);
    QFETCH(QStringList, texts);
    TXSignal signal;
    signal.setName(QStringLiteral("n"));
    signal.setOffset(3);
    signal.setLength(length);
    signal.setMask(mask);
    signal.setShift(5);
    signal.setSwap(swap);
    // TXSignal::text(0) shows its source and is empty without one, so the name column is checked
    // through the base-class text, and the loop starts at column 1.
    QCOMPARE(signal.vx::Signal::text(0), QStringLiteral("n"));
    for (int column = 1; column < texts.size(); ++column)
        QCOMPARE(signal.text(column), texts.at(column));
}

void TestSignals::numericColumns()
{
    const auto signal = rxSignal(6, 2, 0xFF, 3);
    // Columns 1, 2 and 4 (offset 6, length 2, shift 3) are the only numeric ones. The name, mask,
    // swap and last columns report 0, even though the mask is 0xFF.
    const QList<qint64> numbers { 0, 6, 2, 0, 3, 0, 0 };
    for (int column = 0; column < numbers.size(); ++column) {
        QCOMPARE(signal->isNumeric(column), column == 1 || column == 2 || column == 4);
        QCOMPARE(signal->number(column), numbers.at(column));
    }
    // A signal has no key, reported as -1, and no color.
    QCOMPARE(signal->key(), -1);
    QVERIFY(!signal->color());
}

// Every row matches firstBit = the leading zero bits of the mask within 8 × length bits, plus the
// shift, and bitCount = 8 × length − firstBit. For 2 bytes and 0x0FF0 >> 4 that is 4 zeros + 4 =
// 8, and 16 − 8 = 8. A mask wider than the length is cut first: 0x10000 in 16 bits is 0, giving 16
// + 3 = 19 and −3. An invalid length counts the zeros in 8 bits but uses width 0, so 0x0F gives 4
// and −4.
void TestSignals::bitCountAndFirstBit_data()
{
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("shift");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("firstBit");
    QTest::newRow("2 bytes, 0x0FF0 >> 4") << 2u << 0x0FF0u << 4u << 8 << 8;
    QTest::newRow("2 bytes, mask cut to 0, shift 3") << 2u << 0x10000u << 3u << -3 << 19;
    QTest::newRow("1 byte, full") << 1u << 0xFFFFFFFFu << 0u << 8 << 0;
    QTest::newRow("1 byte, 0x0E >> 1") << 1u << 0x0Eu << 1u << 3 << 5;
    QTest::newRow("4 bytes, full") << 4u << 0xFFFFFFFFu << 0u << 32 << 0;
    QTest::newRow("4 bytes, zero mask") << 4u << 0u << 0u << 0 << 32;
    QTest::newRow("invalid length cuts to 8 bits") << 0u << 0x0Fu << 0u << -4 << 4;
    // A shift near 2^32 must not overflow int. firstBit saturates at the int maximum and bitCount
    // at the int minimum instead of wrapping to small values.
    QTest::newRow("huge shift does not wrap")
        << 4u << 0xFFFFFFFFu << 0xFFFFFFF0u << std::numeric_limits<int>::min()
        << std::numeric_limits<int>::max();
}

void TestSignals::bitCountAndFirstBit()
{
    QFETCH(quint32, length);
    QFETCH(quint32, mask);
    QFETCH(quint32, shift);
    QFETCH(int, bitCount);
    QFETCH(int, firstBit);
    const auto signal = rxSignal(0, length, mask, shift);
    QCOMPARE(signal->bitCount(), bitCount);
    QCOMPARE(signal->firstBit(), firstBit);
}

// A signal fits when offset + length is at most the frame size, and the sum is checked without
// 32-bit wraparound: 0xFFFFFFFE + 4 would wrap to 2 and pass a plain comparison. Length 0 never
// fits, even at offset 0 in a 64-byte frame.
void TestSignals::fits_data()
{
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("frame");
    QTest::addColumn<bool>("fits");
    QTest::newRow("4 bytes at 4 in 8") << 4u << 4u << 8u << true;
    QTest::newRow("4 bytes at 5 in 8") << 5u << 4u << 8u << false;
    QTest::newRow("length 0 never fits") << 0u << 0u << 64u << false;
    QTest::newRow("1 byte at 63 in 64") << 63u << 1u << 64u << true;
    QTest::newRow("empty frame") << 0u << 1u << 0u << false;
    QTest::newRow("offset that would wrap") << 0xFFFFFFFEu << 4u << 8u << false;
}

void TestSignals::fits()
{
    QFETCH(quint32, offset);
    QFETCH(quint32, length);
    QFETCH(quint32, frame);
    QFETCH(bool, fits);
    QCOMPARE(rxSignal(offset, length)->fits(frame), fits);
}

void TestSignals::receiveSignalTexts()
{
    RXSignal signal;
    signal.setId(7);
    // text(0) becomes the bus number plus one, then the message text, then the third argument, or
    // the id when that argument is empty. So bus 2 with id 7 reads bus3.0x123.7.
    signal.attach(2, QStringLiteral("0x123"), QString());
    QCOMPARE(signal.text(0), QStringLiteral("bus3.0x123.7"));
    signal.attach(0, QStringLiteral("0x18FF0001"), QStringLiteral("Speed"));
    QCOMPARE(signal.text(0), QStringLiteral("bus1.0x18FF0001.Speed"));
    QCOMPARE(signal.bus(), 0);
    QCOMPARE(signal.messageText(), QStringLiteral("0x18FF0001"));
    // Attaching to a message does not on its own mark the signal as assigned.
    QVERIFY(!signal.isAssigned());
}

// A receive signal's shortName is the text after the last dot: the whole name when there are no
// dots, and empty after a trailing dot. A transmit signal's shortName is empty whatever its name.
void TestSignals::shortName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortName");
    QTest::newRow("three parts") << "Engine.Msg.Speed"
                                 << "Speed";
    QTest::newRow("no dots") << "Speed"
                             << "Speed";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("trailing dot") << "a.b."
                                  << "";
}

void TestSignals::shortName()
{
    QFETCH(QString, name);
    QFETCH(QString, shortName);
    RXSignal signal;
    signal.setName(name);
    QCOMPARE(signal.shortName(), shortName);
    TXSignal tx;
    tx.setName(name);
    QCOMPARE(tx.shortName(), QString());
}

void TestSignals::transmitSignalFollowsSource()
{
    TXSignal tx;
    tx.setOffset(0);
    tx.setLength(4);
    // Without a source, text(0) is empty and nothing fits, not even 4 bytes at offset 0 in an
    // 8-byte frame.
    QCOMPARE(tx.text(0), QString());
    QVERIFY(!tx.fits(8)); // no source

    const auto source = rxSignal(0, 2);
    source->attach(1, QStringLiteral("0x100"), QStringLiteral("Rpm"));
    // Binding renames the transmit signal to TX: plus the source's name and takes text(0) from the
    // source. Column 2 still shows the transmit signal's own length.
    tx.setSource(source);
    QCOMPARE(tx.name(), QStringLiteral("TX: Rpm"));
    QCOMPARE(tx.text(0), QStringLiteral("bus2.0x100.Rpm"));
    QCOMPARE(tx.text(2), QStringLiteral("4"));
    QVERIFY(!tx.fits(64)); // 4 bytes from a 2-byte source fit no frame
    // Once the lengths agree, the usual offset + length ≤ frame rule applies: 0 + 2 fits a 2-byte
    // frame but not a 1-byte one.
    tx.setLength(2);
    QVERIFY(tx.fits(2));
    QVERIFY(!tx.fits(1));
}

// sourceId indexes the list, so only 0 and 1 exist, and 3 is the id given to the transmit signal.
// An index outside the list, or a length that differs from the source's, makes bindSource fail
// with one of the two messages.
void TestSignals::bindSource_data()
{
    QTest::addColumn<qint64>("sourceId");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<QString>("error");
    QTest::newRow("bound") << qint64(1) << 2u << QString();
    QTest::newRow("beyond the list") << qint64(2) << 2u
                                     << "Indicated signal in transmit message does not exist.";
    QTest::newRow("negative") << qint64(-1) << 2u << "Indicated signal in transmit message does not exist.";
    QTest::newRow("length differs") << qint64(1) << 4u
                                    << "Transmit signal length and receive signal lengths do not match.";
}

void TestSignals::bindSource()
{
    QFETCH(qint64, sourceId);
    QFETCH(quint32, length);
    QFETCH(QString, error);
    const QList<QSharedPointer<RXSignal>> list { rxSignal(0, 1), rxSignal(0, 2) };
    list.at(1)->setName(QStringLiteral("B"));
    TXSignal tx;
    tx.setLength(length);
    QString text;
    // The return value and the error text agree: bindSource returns true exactly when it wrote no
    // message.
    QCOMPARE(tx.bindSource(list, sourceId, 3, text), error.isEmpty());
    QCOMPARE(text, error);
    if (error.isEmpty()) {
        QCOMPARE(tx.source(), list.at(1));
        QCOMPARE(tx.id(), 3);
        QCOMPARE(tx.name(), QStringLiteral("TX: B"));
    }
}

// toImage(true) emits the full layout record followed by the 4-byte id, while toImage(false) emits
// only the id.
void TestSignals::imageForms()
{
    const auto rx = rxSignal(2, 2, 0xFFFF, 0);
    rx->setId(5);
    const QByteArray record = QByteArray::fromHex("47692447 02000000 02 00 00 00 ffff0000");
    QCOMPARE(rx->toImage(true), record + QByteArray::fromHex("05000000"));
    QCOMPARE(rx->toImage(false), QByteArray::fromHex("05000000"));

    TXSignal tx;
    tx.setOffset(1);
    tx.setLength(2);
    tx.setSwap(true);
    tx.setShift(3);
    tx.setMask(0x0FF0);
    tx.setSource(rx);
    // A transmit signal's image is the same with either flag: its own layout fields, followed by
    // the same four bytes that rx->toImage(false) produces.
    const QByteArray expected = QByteArray::fromHex("47692447 01000000 02 01 03 00 f00f0000 05000000");
    QCOMPARE(tx.toImage(false), expected);
    QCOMPARE(tx.toImage(true), expected);
}

void TestSignals::writeXmlForms()
{
    const auto rx = rxSignal(2, 2, 0x0FF0, 4);
    rx->setId(3);
    rx->setName(QStringLiteral("Rpm"));
    rx->setSwap(true);
    // The mask is written in hex with no prefix or padding (0x0FF0 becomes ff0), swap as true or
    // false, and the id as an attribute.
    QCOMPARE(writeSignal(*rx),
        QStringLiteral("<signal id=\"3\"><name>Rpm</name><offset>2</offset><length>2</length>"
                       "<mask>ff0</mask><shift>4</shift><swap>true</swap></signal>"));

    TXSignal tx;
    tx.setOffset(0);
    tx.setLength(0);
    tx.setMask(0xFF);
    tx.setId(3);
    // Without a source nothing is written, whatever the transmit signal's own id is.
    QCOMPARE(writeSignal(tx), QString()); // no source yet: nothing to bind on reading
    tx.setId(0);
    tx.setSource(rx);
    // With a source, the id attribute is the source's id 3 rather than the transmit signal's own
    // 0. No name element is written, and length 0 is written as Invalid.
    QCOMPARE(writeSignal(tx),
        QStringLiteral("<signal id=\"3\"><offset>0</offset><length>Invalid</length>"
                       "<mask>ff</mask><shift>0</shift><swap>false</swap></signal>"));
}

void TestSignals::readXml_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("shift");
    QTest::addColumn<bool>("swap");
    // Children may come in any order, and unknown ones, nested or not, are skipped. The mask
    // accepts an optional 0x prefix, and swap is set only by the exact lower-case text true.
    // Elements that are left out keep a new RXSignal's values: offset 0, mask all ones, shift 0
    // and an empty name.
    QTest::newRow("written form")
        << "<signal id=\"3\"><name>Rpm</name><offset>2</offset><length>2</length><mask>ff0</mask>"
           "<shift>4</shift><swap>true</swap></signal>"
        << 3 << "Rpm" << 2u << 2u << 0xFF0u << 4u << true;
    QTest::newRow("any order, unknown children skipped")
        << "<signal id=\"0\"><swap>false</swap><x><y/></x><mask>0xFF</mask><length>1</length>"
           "<offset>7</offset></signal>"
        << 0 << "" << 7u << 1u << 0xFFu << 0u << false;
    QTest::newRow("swap only for true") << "<signal id=\"1\"><length>4</length><swap>TRUE</swap></signal>"
                                        << 1 << "" << 0u << 4u << 0xFFFFFFFFu << 0u << false;
    // The written form of a length never set reads back as that (a saved file opens again).
    QTest::newRow("length Invalid") << "<signal id=\"2\"><length>Invalid</length><mask>ff</mask></signal>"
                                    << 2 << "" << 0u << 0u << 0xFFu << 0u << false;
}

void TestSignals::readXml()
{
    QFETCH(QString, xml);
    RXSignal signal;
    QString error;
    // QVERIFY2 prints the reader's error message when a row fails to parse.
    QVERIFY2(readSignal(signal, xml, error), qPrintable(error));
    QTEST(signal.id(), "id");
    QTEST(signal.name(), "name");
    QTEST(signal.offset(), "offset");
    QTEST(signal.length(), "length");
    QTEST(signal.mask(), "mask");
    QTEST(signal.shift(), "shift");
    QTEST(signal.swap(), "swap");
}

// Each row makes readXml return false with exactly this message. The id must be a decimal that
// fits a non-negative int, so -1 and 4294967295 are refused. The swap check runs after all
// children are read: swap before length 1 still fails, and swap with no length fails because the
// length stays 0.
void TestSignals::readXmlErrors_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("error");
    QTest::newRow("no id") << "<signal><length>1</length></signal>"
                           << "Signal has no id.";
    QTest::newRow("id not a number") << "<signal id=\"x\"/>"
                                     << "Could not read signal id.";
    QTest::newRow("negative id") << "<signal id=\"-1\"/>"
                                 << "Could not read signal id.";
    QTest::newRow("id past int") << "<signal id=\"4294967295\"/>"
                                 << "Could not read signal id.";
    QTest::newRow("offset") << "<signal id=\"0\"><offset>-2</offset></signal>"
                            << "Could not read signal offset.";
    QTest::newRow("length text") << "<signal id=\"0\"><length>two</length></signal>"
                                 << "Could not read signal length.";
    QTest::newRow("length 3") << "<signal id=\"0\"><length>3</length></signal>"
                              << "Invalid length on signal.";
    QTest::newRow("mask") << "<signal id=\"0\"><mask>fg</mask></signal>"
                          << "Could not read signal mask.";
    QTest::newRow("shift") << "<signal id=\"0\"><shift>1.5</shift></signal>"
                           << "Could not read signal shift.";
    QTest::newRow("swap on 1 byte") << "<signal id=\"0\"><swap>true</swap><length>1</length></signal>"
                                    << "Receive signal swap is set, but the length does not allow it.";
    QTest::newRow("swap without length") << "<signal id=\"0\"><swap>true</swap></signal>"
                                         << "Receive signal swap is set, but the length does not allow it.";
}

void TestSignals::readXmlErrors()
{
    QFETCH(QString, xml);
    QFETCH(QString, error);
    RXSignal signal;
    QString text;
    QVERIFY(!readSignal(signal, xml, text));
    QCOMPARE(text, error);
}

// Only FileVersion11 rewrites names. A name of exactly three dot-separated parts keeps just the
// last part; two or four parts, and any name under 1.2 or 1.3, are kept as written.
void TestSignals::threePartNames_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    QTest::newRow("1.1 three parts") << int(vx::FileVersion11) << "bus1.0x100.Speed"
                                     << "Speed";
    QTest::newRow("1.1 two parts") << int(vx::FileVersion11) << "Msg.Speed"
                                   << "Msg.Speed";
    QTest::newRow("1.1 four parts") << int(vx::FileVersion11) << "a.b.c.d"
                                    << "a.b.c.d";
    QTest::newRow("1.2 three parts") << int(vx::FileVersion12) << "bus1.0x100.Speed"
                                     << "bus1.0x100.Speed";
    QTest::newRow("1.3 three parts") << int(vx::FileVersion13) << "bus1.0x100.Speed"
                                     << "bus1.0x100.Speed";
}

void TestSignals::threePartNames()
{
    QFETCH(int, version);
    QFETCH(QString, name);
    QFETCH(QString, kept);
    RXSignal signal;
    QString error;
    QVERIFY(readSignal(signal,
        QStringLiteral("<signal id=\"0\"><name>%1</name><length>1</length></signal>").arg(name), error,
        version));
    QCOMPARE(signal.name(), kept);
}

// TXSignal's own readXml fails on a lone <signal>, yet the base class Signal::readXml reads the
// same element and sets the length. So the shared fields parse, and it is the transmit-specific
// step that refuses.
void TestSignals::transmitSignalIsNotReadAlone()
{
    const QString xml = QStringLiteral("<signal id=\"0\"><length>1</length></signal>");
    TXSignal tx;
    QString error;
    QVERIFY(!readSignal(tx, xml, error));
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    QVERIFY(tx.vx::Signal::readXml(reader, error, vx::FileVersion13));
    QCOMPARE(tx.length(), 1u);
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
