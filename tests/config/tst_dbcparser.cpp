/*
 * Feeds DBC text to DBCParser and checks what it keeps. BO_ lines become messages keyed by
 * identifier, SG_ lines attach signals to the most recent accepted message, and BA_ VFrameFormat
 * attributes mark messages as CAN FD. Counters separate message lines seen, signals attached and
 * signal lines skipped. A progress callback can cancel a parse, and parseFile reads the same text
 * from disk. Most slots pair a data table of text with the fields or counters it should produce.
 */
#include "config/dbcparser.h"

#include <QTemporaryDir>
#include <QTest>

using vx::CANID;
using vx::DBCMessage;
using vx::DBCParser;

namespace {

// The only entry of a parsed text (a default one, failing the test, when there is not
// exactly one).
DBCMessage onlyEntry(const DBCParser &parser)
{
    // A failed check still needs a return value, so a default message is given back after qFail.
    if (parser.messages().size() != 1) {
        QTest::qFail(
            qPrintable(QStringLiteral("%1 entries").arg(parser.messages().size())), __FILE__, __LINE__);
        return {};
    }
    return parser.messages().first();
}

} // namespace

// Lines of DBC text as the parser reads them: messages, signals, the frame format attribute,
// and what it leaves out.
class TestDBCParser : public QObject
{
    Q_OBJECT
private slots:
    void messageLine_data();
    void messageLine();
    void noEntry_data();
    void noEntry();
    void frameFormatAttribute_data();
    void frameFormatAttribute();
    void signalLine_data();
    void signalLine();
    void skippedSignalLines_data();
    void skippedSignalLines();
    void signalRange_data();
    void signalRange();
    void laterMessageReplacesEarlier();
    void lineEndings();
    void progressAndCancel();
    void fromFile();
};

void TestDBCParser::messageLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<quint32>("key");
    QTest::addColumn<quint32>("dlc");
    QTest::addColumn<bool>("fd");
    // 291 is 0x123, which is below 2048, so the identifier stays standard and its key equals it.
    QTest::newRow("standard") << QByteArray("BO_ 291 EngineData: 8 Vector__XXX") << "EngineData" << 0x123u
                              << false << 0x123u << 8u << false;
    // 2566844901 is 0x98FEF1E5. Bit 31 marks it extended, the identifier keeps the low 29 bits
    // 0x18FEF1E5, and the key keeps bit 31. A size of 64 bytes gives DLC 15 and sets fd; 48 gives
    // 14 and 12 gives 9.
    QTest::newRow("extended with bit 31, 64 bytes")
        << QByteArray("BO_ 2566844901 Big: 64 Vector__XXX") << "Big" << 0x18FEF1E5u << true << 0x98FEF1E5u
        << 15u << true;
    QTest::newRow("48 bytes") << QByteArray("BO_ 100 Wide: 48 X") << "Wide" << 100u << false << 100u << 14u
                              << true;
    QTest::newRow("12 bytes") << QByteArray("BO_ 101 W: 12 X") << "W" << 101u << false << 101u << 9u << true;
    QTest::newRow("highest standard")
        << QByteArray("BO_ 2047 Top: 1 X") << "Top" << 0x7FFu << false << 0x7FFu << 1u << false;
    // A value above 2047 is extended even without bit 31, and the key then gains bit 31, so 0x800
    // becomes 0x80000800.
    QTest::newRow("2048 is extended")
        << QByteArray("BO_ 2048 Low: 1 X") << "Low" << 0x800u << true << 0x80000800u << 1u << false;
    // 1610612737 is 0x60000001. Bits 29 and 30 are dropped, leaving identifier 1, extended, with
    // key 0x80000001.
    QTest::newRow("wider than 29 bits without bit 31")
        << QByteArray("BO_ 1610612737 Wide: 8 X") << "Wide" << 1u << true << 0x80000001u << 8u << false;
    QTest::newRow("bit 31 and bits 29, 30") << QByteArray("BO_ 4294967295 All: 8 X") << "All" << 0x1FFFFFFFu
                                            << true << 0x9FFFFFFFu << 8u << false;
    QTest::newRow("lower case, no blank")
        << QByteArray("bo_291 engine: 2 X") << "engine" << 0x123u << false << 0x123u << 2u << false;
    // The name is the word right before the colon, whatever stands between it and the identifier.
    QTest::newRow("name after other words")
        << QByteArray("BO_ 5 _1 Name2x: 3 X") << "Name2x" << 5u << false << 5u << 3u << false;
}

void TestDBCParser::messageLine()
{
    QFETCH(QByteArray, line);
    DBCParser parser;
    QVERIFY(parser.parse(line));
    QCOMPARE(parser.messageLines(), 1);
    const DBCMessage entry = onlyEntry(parser);
    QTEST(entry.name, "name");
    QTEST(entry.id.id(), "id");
    QTEST(entry.id.isExtended(), "extended");
    QTEST(entry.key(), "key");
    QTEST(parser.messages().firstKey(), "key");
    QTEST(entry.dlc, "dlc");
    QTEST(entry.fd, "fd");
    // Parsed messages start unselected.
    QVERIFY(!entry.selected);
}

void TestDBCParser::noEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("messageLines");
    // These lines count as message lines but give no entry. A following SG_ line is neither
    // attached nor counted in signalLines.
    QTest::newRow("size 10") << QByteArray("BO_ 291 Odd: 10 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X") << 1;
    QTest::newRow("size 0") << QByteArray("BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n"
                                          " SG_ A : 0|8@1+ (1,0) [0|0] \"\" X")
                            << 1;
    QTest::newRow("size 65") << QByteArray("BO_ 291 Odd: 65 X") << 1;
    QTest::newRow("identifier beyond 32 bits") << QByteArray("BO_ 4294967296 Huge: 8 X") << 1;
    QTest::newRow("size beyond 64 bits") << QByteArray("BO_ 1 Huge: 99999999999999999999 X") << 1;
    // From here on, each line is not even counted as a message line.
    QTest::newRow("name without a size after it") << QByteArray("BO_ 1275 2017_5: 8 XXX") << 0;
    QTest::newRow("indented") << QByteArray(" BO_ 291 EngineData: 8 X") << 0;
    QTest::newRow("no name") << QByteArray("BO_ 291 : 8 1") << 0;
}

void TestDBCParser::noEntry()
{
    QFETCH(QByteArray, text);
    DBCParser parser;
    QVERIFY(parser.parse(text));
    QVERIFY(parser.messages().isEmpty());
    QTEST(parser.messageLines(), "messageLines");
    QCOMPARE(parser.signalLines(), 0);
}

void TestDBCParser::frameFormatAttribute_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fd");
    const QByteArray message("BO_ 291 EngineData: 8 X\n");
    const QByteArray extended("BO_ 2566844901 Ext: 8 X\n");
    // Values 14 and 15 mark the message FD; its 8-byte size alone would leave fd false.
    QTest::newRow("14") << QByteArray(message + "BA_ \"VFrameFormat\" BO_ 291 14;") << true;
    QTest::newRow("15") << QByteArray(message + "BA_ \"VFrameFormat\" BO_ 291 15;") << true;
    QTest::newRow("1") << QByteArray(message + "BA_ \"VFrameFormat\" BO_ 291 1;") << false;
    QTest::newRow("other message") << QByteArray(message + "BA_ \"VFrameFormat\" BO_ 292 14;") << false;
    QTest::newRow("lower case") << QByteArray(message + "ba_ \"vframeformat\" bo_ 291 14;") << true;
    // Keywords match without regard to case, but exactly one blank must follow BA_.
    QTest::newRow("two blanks") << QByteArray(message + "BA_  \"VFrameFormat\" BO_ 291 14;") << false;
    // An extended message is named by its raw value with bit 31, as on its BO_ line.
    QTest::newRow("extended by its raw identifier")
        << QByteArray(extended + "BA_ \"VFrameFormat\" BO_ 2566844901 15;") << true;
    // The attribute still applies when it comes before its message's line.
    QTest::newRow("before the message") << QByteArray("BA_ \"VFrameFormat\" BO_ 291 14;\n" + message) << true;
}

void TestDBCParser::frameFormatAttribute()
{
    QFETCH(QByteArray, text);
    DBCParser parser;
    QVERIFY(parser.parse(text));
    QTEST(onlyEntry(parser).fd, "fd");
}

void TestDBCParser::signalLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("start");
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("littleEndian");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    // Start values are stored renumbered, so 24 becomes 31. @1 means little-endian and @0
    // big-endian, + means unsigned and - signed, and the parentheses hold factor and offset.
    QTest::newRow("little-endian unsigned")
        << QByteArray(" SG_ Rpm : 24|16@1+ (0.25,0) [0|16383.75] \"rpm\" X") << "Rpm" << 31 << 16u << true
        << false << 0.25 << 0.0;
    QTest::newRow("big-endian signed") << QByteArray(" SG_ Temp : 7|8@0- (1,-40) [-168|87] \"C\" X") << "Temp"
                                       << 0 << 8u << false << true << 1.0 << -40.0;
    QTest::newRow("exponent factor") << QByteArray(" SG_ Curv : 23|16@0- (1E-3,0) [0|0] \"\" X") << "Curv"
                                     << 16 << 16u << false << true << 0.001 << 0.0;
    QTest::newRow("exponent offset") << QByteArray(" SG_ A : 0|8@1+ (2,5E+2) [0|0] \"\" X") << "A" << 7 << 8u
                                     << true << false << 2.0 << 500.0;
    // An exponent with no digits in front of it, -E2, reads as 0 here.
    QTest::newRow("both exponents") << QByteArray(" SG_ A : 0|8@1+ (1e1,-E2) [0|0] \"\" X") << "A" << 7 << 8u
                                    << true << false << 10.0 << 0.0;
    QTest::newRow("tab before SG_") << QByteArray("\tSG_ B : 63|1@1+ (1,0) [0|1] \"\" X") << "B" << 56 << 1u
                                    << true << false << 1.0 << 0.0;
    QTest::newRow("lower case") << QByteArray(" sg_ c : 12|4@0+ (1,0) [0|15] \"\" X") << "c" << 11 << 4u
                                << false << false << 1.0 << 0.0;
}

void TestDBCParser::signalLine()
{
    QFETCH(QByteArray, line);
    DBCParser parser;
    QVERIFY(parser.parse("BO_ 291 EngineData: 8 X\n" + line));
    const DBCMessage entry = onlyEntry(parser);
    QCOMPARE(entry.signalList.size(), 1);
    QCOMPARE(parser.signalLines(), 1);
    QCOMPARE(parser.skippedSignalLines(), 0);
    const vx::DBCSignal &signal = entry.signalList.first();
    QTEST(signal.name, "name");
    QTEST(int(signal.start), "start");
    QTEST(signal.length, "length");
    QTEST(signal.littleEndian, "littleEndian");
    QTEST(signal.isSigned, "isSigned");
    QTEST(signal.factor, "factor");
    QTEST(signal.offset, "offset");
    // Parsed signals start with import off.
    QVERIFY(!signal.import);
}

void TestDBCParser::skippedSignalLines_data()
{
    QTest::addColumn<QByteArray>("text");
    // attached is both the signalLines counter and the number of signals found on the messages.
    // skipped counts SG_ lines that gave no usable signal.
    QTest::addColumn<int>("attached");
    QTest::addColumn<int>("skipped");
    const QByteArray message("BO_ 291 EngineData: 8 X\n");
    const QByteArray good(" SG_ Good : 0|8@1+ (1,0) [0|255] \"\" X\n");
    const auto text = [](const QByteArrayList &lines) { return lines.join(); };
    QTest::newRow("indented by two blanks")
        << text({ message, "  SG_ A : 0|8@1+ (1,0) [0|255] \"\" X\n" }) << 0 << 1;
    // Multiplexed signals, marked M or m1 after the name, are skipped.
    QTest::newRow("multiplexed") << text(
        { message, " SG_ A M : 0|8@1+ (1,0) [0|255] \"\" X\n", " SG_ B m1 : 8|8@1+ (1,0) [0|255] \"\" X\n" })
                                 << 0 << 2;
    QTest::newRow("decimal before the exponent")
        << text({ message, " SG_ A : 0|8@0- (9.53E-007,0) [0|0] \"\" X\n" }) << 0 << 1;
    // A signal line before any BO_ line has no message to join.
    QTest::newRow("before any message") << text({ good, message }) << 0 << 1;
    QTest::newRow("after a message without entry") << text({ "BO_ 300 Odd: 10 X\n", good }) << 0 << 1;
    // A BO_ line the message pattern refuses still ends the current message. So the first good
    // signal attaches and the two after it are skipped. An indented BO_ line does the same, while
    // BO_TX_BU_ does not.
    QTest::newRow("after a BO_ line the pattern refuses")
        << text({ message, good, "BO_ 1275 2017_5: 8 XXX\n", good, good }) << 1 << 2;
    QTest::newRow("after an indented BO_ line")
        << text({ message, good, " BO_ 1094 Track_12: 8 VIS\n", good }) << 1 << 1;
    QTest::newRow("BO_TX_BU_ keeps the message")
        << text({ message, "BO_TX_BU_ 291 : A,B;\n", good }) << 1 << 0;
    QTest::newRow("start beyond 32 bits")
        << text({ message, " SG_ A : 99999999999|8@1+ (1,0) [0|0] \"\" X\n" }) << 0 << 1;
    // SG_MUL_VAL_ lines are neither attached nor counted as skipped.
    QTest::newRow("SG_MUL_VAL_ is no signal") << text({ message, "SG_MUL_VAL_ 291 A M 1-1;\n" }) << 0 << 0;
}

void TestDBCParser::skippedSignalLines()
{
    QFETCH(QByteArray, text);
    DBCParser parser;
    QVERIFY(parser.parse(text));
    QTEST(parser.signalLines(), "attached");
    QTEST(parser.skippedSignalLines(), "skipped");
    int attached = 0;
    for (const DBCMessage &entry : parser.messages())
        attached += int(entry.signalList.size());
    QTEST(attached, "attached");
}

void TestDBCParser::signalRange_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    // minimum and maximum come from the raw range, factor and offset, not from the bracketed
    // [0|0]. Unsigned 8 bits give 0..255, and with factor 2 and offset 10 that becomes 10..520.
    QTest::newRow("unsigned 8") << QByteArray(" SG_ A : 0|8@1+ (1,0) [0|0] \"\" X") << 0.0 << 255.0;
    QTest::newRow("unsigned 8, offset") << QByteArray(" SG_ A : 0|8@1+ (2,10) [0|0] \"\" X") << 10.0 << 520.0;
    QTest::newRow("signed 8") << QByteArray(" SG_ A : 0|8@1- (1,0) [0|0] \"\" X") << -128.0 << 127.0;
    // Signed 16 bits span -32768..32767; times 0.5 that gives -16384..16383.5.
    QTest::newRow("signed 16, factor")
        << QByteArray(" SG_ A : 0|16@1- (0.5,0) [0|0] \"\" X") << -16384.0 << 16383.5;
    // The physical range counts the offset and the fractional steps too.
    QTest::newRow("signed, offset") << QByteArray(" SG_ A : 0|8@1- (1,-40) [0|0] \"\" X") << -168.0 << 87.0;
    QTest::newRow("unsigned, fraction") << QByteArray(" SG_ A : 0|8@1+ (0.1,0) [0|0] \"\" X") << 0.0 << 25.5;
    // A negative factor turns the raw maximum into the minimum: 255 * -1 = -255.
    QTest::newRow("negative factor") << QByteArray(" SG_ A : 0|8@1+ (-1,0) [0|0] \"\" X") << -255.0 << 0.0;
    QTest::newRow("unsigned 32") << QByteArray(" SG_ A : 0|32@1+ (1,0) [0|0] \"\" X") << 0.0 << 4294967295.0;
    QTest::newRow("signed 32") << QByteArray(" SG_ A : 0|32@1- (1,0) [0|0] \"\" X") << -2147483648.0
                               << 2147483647.0;
    // With no bits the only raw value is 0, so both ends equal the offset 3.
    QTest::newRow("length 0") << QByteArray(" SG_ A : 0|0@1+ (1,3) [0|0] \"\" X") << 3.0 << 3.0;
}

void TestDBCParser::signalRange()
{
    QFETCH(QByteArray, line);
    DBCParser parser;
    QVERIFY(parser.parse("BO_ 291 EngineData: 8 X\n" + line));
    const DBCMessage entry = onlyEntry(parser);
    QCOMPARE(entry.signalList.size(), 1);
    QTEST(entry.signalList.first().minimum, "minimum");
    QTEST(entry.signalList.first().maximum, "maximum");
}

void TestDBCParser::laterMessageReplacesEarlier()
{
    DBCParser parser;
    QVERIFY(parser.parse("BO_ 291 First: 8 X\n"
                         " SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n"
                         "BO_ 291 Second: 4 X\n"
                         " SG_ B : 0|8@1+ (1,0) [0|0] \"\" X\n"
                         " SG_ C : 8|8@1+ (1,0) [0|0] \"\" X\n"));
    // Both BO_ lines and all three SG_ lines are counted. But the second message with the same
    // identifier replaces the first, so A is gone and only B and C remain.
    QCOMPARE(parser.messageLines(), 2);
    QCOMPARE(parser.signalLines(), 3);
    const DBCMessage entry = onlyEntry(parser);
    QCOMPARE(entry.name, QStringLiteral("Second"));
    QCOMPARE(entry.dlc, 4u);
    QCOMPARE(entry.signalList.size(), 2);
    QCOMPARE(entry.signalList.at(1).name, QStringLiteral("C"));
}

void TestDBCParser::lineEndings()
{
    DBCParser parser;
    // CR LF endings are accepted, and the final line has no ending at all.
    QVERIFY(parser.parse("BO_ 1 A: 8 X\r\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\r\nBO_ 2 B: 8 X"));
    QCOMPARE(parser.messages().size(), 2);
    QCOMPARE(parser.messages().first().signalList.size(), 1);
}

void TestDBCParser::progressAndCancel()
{
    QByteArray text;
    for (int i = 1; i <= 3; ++i)
        text += "BO_ " + QByteArray::number(i) + " M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n";
    QList<QPair<int, int>> reports;
    DBCParser parser;
    // A negative interval reports before every line.
    parser.setProgress(
        [&reports](int messages, int signalCount) {
            reports.append({ messages, signalCount });
            return true;
        },
        -1);
    QVERIFY(parser.parse(text));
    // Each report gives the counts before its line is handled. So the first report is (0,0), and
    // the one before the sixth line is (3,2).
    QCOMPARE(reports.size(), 6);
    QCOMPARE(reports.at(0), qMakePair(0, 0));
    QCOMPARE(reports.at(5), qMakePair(3, 2));
    QVERIFY(!parser.isCancelled());

    // The callback refuses once two messages are in. The reports are (0,0), (1,0), (1,1), then
    // (2,1) before the fourth line, which cancels the parse.
    parser.setProgress([](int messages, int) { return messages < 2; }, -1);
    QVERIFY(!parser.parse(text));
    QVERIFY(parser.isCancelled());
    QCOMPARE(parser.messageLines(), 2);
    // A cancelled parse returns false but leaves the error text empty.
    QVERIFY(parser.error().isEmpty());
}

void TestDBCParser::fromFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("engine.dbc"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The VERSION line and the blank line carry nothing the parser keeps.
    file.write(
        "VERSION \"\"\n\nBO_ 291 EngineData: 8 Vector__XXX\n SG_ Rpm : 24|16@1+ (0.25,0) [0|0] \"rpm\" X\n");
    file.close();
    DBCParser parser;
    QVERIFY(parser.parseFile(path));
    QCOMPARE(onlyEntry(parser).signalList.size(), 1);

    // A failed open sets an error and is not a cancel. It also clears the messages left from the
    // previous parse.
    QVERIFY(!parser.parseFile(dir.filePath(QStringLiteral("missing.dbc"))));
    QVERIFY(!parser.error().isEmpty());
    QVERIFY(!parser.isCancelled());
    QVERIFY(parser.messages().isEmpty());
}

QTEST_GUILESS_MAIN(TestDBCParser)
#include "tst_dbcparser.moc"
