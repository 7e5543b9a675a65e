/*
 * Tests importDBCMessages, which adds the checked messages of a DBCSelection to one bus of a
 * DeviceConfiguration as receive messages with their signals, and returns report lines for what it
 * could not add. Each test parses the same small DBC text, selects messages by key and imports
 * into a chosen bus. The results are read back from the bus's receive list, the configuration's
 * receive-signal list and the bus's modified flag.
 */
#include "config/dbcimporter.h"
#include "config/dbcparser.h"
#include "config/dbcselection.h"
#include "config/deviceconfiguration.h"

#include <QTest>

using vx::CANID;
using vx::CANMessage;
using vx::DBCParser;
using vx::DBCSelection;
using vx::DeviceConfiguration;

namespace {

// Messages in key order from the parse, so that rows read like the reports.
const QByteArray Dbc = "BO_ 2566844901 Ext: 64 X\n"
                       " SG_ Wide : 12|32@1+ (1,0) [0|0] \"\" X\n"
                       " SG_ Lo : 0|16@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 291 EngineData: 8 X\n"
                       " SG_ Rpm : 24|16@1+ (0.25,0) [0|0] \"rpm\" X\n"
                       " SG_ Temp : 7|8@0- (1,-40) [0|0] \"C\" X\n"
                       "BO_ 256 Broken: 8 X\n"
                       " SG_ Misplaced : 4|32@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 512 Empty: 2 X\n";

// The receive messages of a bus with their signals: "0x123[Rpm,Temp] 0x18FEF1E5[Lo]".
QString receiveList(const DeviceConfiguration &configuration, int bus)
{
    // Yields an empty string when the bus has no receive messages, and "0x123[]" for a message
    // without signals.
    QStringList messages;
    for (const vx::RxMessagePtr &message : configuration.bus(bus)->receiveMessages()) {
        QStringList names;
        for (const QSharedPointer<vx::RXSignal> &signal : message->signalList())
            names << signal->name();
        messages << QStringLiteral("%1[%2]").arg(message->id().text(), names.join(u','));
    }
    return messages.join(u' ');
}

} // namespace

// Adding the chosen DBC messages to a bus: what lands there and the report lines.
class TestDBCImport : public QObject
{
    Q_OBJECT
private slots:
    void import_data();
    void import();
    void importedMessageAndSignals();
    void unselectedSignalsStayOut();
    void busOutOfRange();
};

void TestDBCImport::import_data()
{
    QTest::addColumn<QList<quint32>>("checked");
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<QString>("receive");
    QTest::addColumn<bool>("modified");
    QTest::newRow("one message") << QList<quint32> { 0x123 } << QString() << QStringList {}
                                 << "0x123[Rpm,Temp]" << true;
    // The first DBC message number, 2566844901, is this key: bit 31 marks an extended identifier.
    // Wide and Misplaced fail, so 0x100 is left with no signals and reported, and 0x200 has none.
    // The reports follow key order: 0x100, 0x200, then the extended message.
    QTest::newRow("everything, reports in key order")
        << QList<quint32> { 0x80000000u | 0x18FEF1E5, 0x100, 0x123, 0x200 } << QString()
        << QStringList { "Could not import signal Misplaced from message 0x100",
               "Message 0x100 has no signals.", "Message 0x200 has no signals.",
               "Could not import signal Wide from message 0x18FEF1E5" }
        << "0x123[Rpm,Temp] 0x18FEF1E5[Lo]" << true;
    // An identifier already in the receive list adds nothing: the existing message keeps its empty
    // signal list and the bus is not marked modified.
    QTest::newRow("identifier in the receive list")
        << QList<quint32> { 0x123 } << "receive" << QStringList { "Message ID exits: 0x123" } << "0x123[]"
        << false;
    // The same refusal applies when the identifier is in the transmit list or is forwarded into
    // the bus.
    QTest::newRow("identifier in the transmit list")
        << QList<quint32> { 0x123 } << "transmit" << QStringList { "Message ID exits: 0x123" } << QString()
        << false;
    QTest::newRow("identifier forwarded in")
        << QList<quint32> { 0x123 } << "forwarded" << QStringList { "Message ID exits: 0x123" } << QString()
        << false;
    // A message with no signals is not added at all.
    QTest::newRow("no signals leaves the bus untouched")
        << QList<quint32> { 0x200 } << QString() << QStringList { "Message 0x200 has no signals." }
        << QString() << false;
    QTest::newRow("nothing selected")
        << QList<quint32> {} << QString() << QStringList {} << QString() << false;
}

void TestDBCImport::import()
{
    QFETCH(QList<quint32>, checked);
    QFETCH(QString, existing);
    DBCParser parser;
    QVERIFY(parser.parse(Dbc));
    DBCSelection selection(parser.takeMessages());
    for (const quint32 key : std::as_const(checked))
        selection.setMessageChecked(key, true);
    DeviceConfiguration configuration(DeviceConfiguration::LumoBusCount);
    const CANMessage definition(CANID(0x123, CANID::Standard), 8);
    // Any conflicting entry is placed on bus 1, the bus the import targets.
    if (existing == u"receive")
        configuration.addReceiveMessage(1, definition);
    else if (existing == u"transmit")
        configuration.addTransmitMessage(1, definition);
    else if (existing == u"forwarded")
        configuration.bus(1)->addForwardedIn({ vx::ForwardFrame { definition.id(), 8 } }, false);
    // Clearing the flag here means the later check sees only what the import changed.
    configuration.clearModified();

    // QTEST compares with the data column of the given name.
    QTEST(vx::importDBCMessages(selection.messages(), configuration, 1), "report");
    QTEST(receiveList(configuration, 1), "receive");
    QTEST(configuration.bus(1)->isModified(), "modified");
    // Only the target bus may change.
    QVERIFY(configuration.bus(0)->receiveMessages().isEmpty());
}

void TestDBCImport::importedMessageAndSignals()
{
    DBCParser parser;
    QVERIFY(parser.parse(Dbc));
    DBCSelection selection(parser.takeMessages());
    selection.setAllMessages(true);
    // VaroBusCount is used because the import targets bus 7, which must exist.
    DeviceConfiguration configuration(DeviceConfiguration::VaroBusCount);
    // A blank signal takes index 0, so the imported signals start at index 1.
    configuration.addRxSignal(QSharedPointer<vx::RXSignal>::create());
    vx::importDBCMessages(selection.messages(), configuration, 7);

    const QList<vx::RxMessagePtr> &messages = configuration.bus(7)->receiveMessages();
    // Only 0x123 and the extended message arrive; 0x100 and 0x200 end up with no signals and are
    // skipped.
    QCOMPARE(messages.size(), 2);
    const vx::RxMessagePtr extended = messages.at(1);
    QCOMPARE(extended->id(), CANID(0x18FEF1E5, CANID::Extended));
    // The DBC length of 64 is stored as DLC code 15 with FD set; with no cycle in the DBC text,
    // the cycle is 0.
    QCOMPARE(extended->dlc(), 15u);
    QVERIFY(extended->fd());
    QCOMPARE(extended->cycle(), 0u);

    const vx::RxMessagePtr engine = messages.at(0);
    QCOMPARE(engine->dlc(), 8u);
    QVERIFY(!engine->fd());
    // Signals join the configuration's list in key order, after what was there.
    const QList<QSharedPointer<vx::RXSignal>> &all = configuration.rxSignals();
    // Four: the blank signal, Rpm, Temp and Lo; Wide fails its layout and is left out.
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.at(1), engine->signalList().at(0));
    QCOMPARE(all.at(3), extended->signalList().at(0));
    const QSharedPointer<vx::RXSignal> rpm = engine->signalList().at(0);
    // The id equals the signal's position in the list.
    QCOMPARE(rpm->id(), 1);
    QVERIFY(rpm->isAssigned());
    QCOMPARE(rpm->bus(), 7);
    QCOMPARE(rpm->messageText(), QStringLiteral("0x123"));
    // The text counts buses from one, so bus 7 appears as bus8.
    QCOMPARE(rpm->text(0), QStringLiteral("bus8.0x123.Rpm"));
    // Rpm: little-endian, DBC start 24, 16 bits.
    QCOMPARE(rpm->offset(), 3u);
    QCOMPARE(rpm->length(), 2u);
    QCOMPARE(rpm->mask(), 0xFFFFu);
    QCOMPARE(rpm->shift(), 0u);
    QVERIFY(rpm->swap());
    // Temp: big-endian, DBC start 7, 8 bits.
    const QSharedPointer<vx::RXSignal> temp = engine->signalList().at(1);
    // In big-endian order, start bit 7 is the top bit of byte 0, so the signal begins at offset 0,
    // spans one byte and is not swapped.
    QCOMPARE(temp->offset(), 0u);
    QCOMPARE(temp->length(), 1u);
    QCOMPARE(temp->mask(), 0xFFu);
    QVERIFY(!temp->swap());
}

void TestDBCImport::unselectedSignalsStayOut()
{
    DBCParser parser;
    QVERIFY(parser.parse(Dbc));
    DBCSelection selection(parser.takeMessages());
    // The current message is 0x123, and checking signal 1 selects Temp only; the import then takes
    // the message with that one signal and reports nothing.
    selection.setCurrent(0x123);
    selection.setSignalChecked(1, true);
    DeviceConfiguration configuration(DeviceConfiguration::LumoBusCount);
    QVERIFY(vx::importDBCMessages(selection.messages(), configuration, 0).isEmpty());
    QCOMPARE(receiveList(configuration, 0), QStringLiteral("0x123[Temp]"));
    // Only Temp joins the configuration's signal list.
    QCOMPARE(configuration.rxSignals().size(), 1);
}

void TestDBCImport::busOutOfRange()
{
    DBCParser parser;
    QVERIFY(parser.parse(Dbc));
    DBCSelection selection(parser.takeMessages());
    selection.setAllMessages(true);
    DeviceConfiguration configuration(DeviceConfiguration::LumoBusCount);
    // Bus 3 lies outside LumoBusCount: the call returns an empty report and adds no signals.
    QVERIFY(vx::importDBCMessages(selection.messages(), configuration, 3).isEmpty());
    QVERIFY(configuration.rxSignals().isEmpty());
}

QTEST_GUILESS_MAIN(TestDBCImport)
#include "tst_dbcimport.moc"
