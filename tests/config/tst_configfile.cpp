/*
 * Tests reading of device configuration files, once with the text written to a temporary file and
 * once from the same bytes held in memory, chosen by the global data column that QtTest applies to
 * every test. Each test starts from the hand-written base text loaded in initTestCase, edits it
 * with replaced or wraps it with sealed, then passes it through read, which returns the
 * configuration and copies the reader's error text. readsHandwritten checks the parsed model,
 * readErrors and identifierType check the exact error string for each fault, integrity checks the
 * trailing block, and hostileInput checks that DTDs and huge attribute lists are rejected.
 */
#include "config/configfile.h"
#include "config/deviceconfiguration.h"
#include "configtext.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using vx::test::handwrittenText;
using vx::test::replaced;
using vx::test::sealed;

// Reading configuration files: every case runs once from a file and once from bytes
// in memory (as fetched from a device).
class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    // Global data: QtTest runs every test function, and each row of its own data, once per row
    // here.
    void initTestCase_data();
    void initTestCase();
    void readsHandwritten();
    void readErrors_data();
    void readErrors();
    void versions_data();
    void versions();
    void identifierType_data();
    void identifierType();
    void integrity_data();
    void integrity();
    void hostileInput_data();
    void hostileInput();

private:
    // Writes or wraps the text according to the current global row, reads it and copies the
    // reader's error into error. It returns a null pointer without touching error if the temporary
    // file cannot be written.
    DeviceConfigurationPtr read(const QString &text, QString &error);

    // Holds the scratch file for the file row; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // Unmodified hand-written configuration that every data row edits.
    QString m_base;
};

void TestConfigFile::initTestCase_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("file") << true;
    QTest::newRow("memory") << false;
}

void TestConfigFile::initTestCase()
{
    // Checked before any test writes into the directory, since read in file mode would otherwise
    // fail on every row.
    QVERIFY(m_dir.isValid());
    m_base = handwrittenText();
    // An empty base would let every substitution below produce an empty or meaningless text.
    QVERIFY(!m_base.isEmpty());
}

DeviceConfigurationPtr TestConfigFile::read(const QString &text, QString &error)
{
    // The global column is reached with QFETCH_GLOBAL because it belongs to initTestCase_data, not
    // to the running test's data.
    QFETCH_GLOBAL(bool, fromFile);
    const QByteArray bytes = text.toUtf8();
    if (!fromFile) {
        // Memory mode goes through the test helper rather than a path, so the reader sees the
        // bytes as they would arrive from a device.
        ConfigFile file = vx::test::inMemory(bytes);
        DeviceConfigurationPtr configuration = file.read();
        error = file.error();
        return configuration;
    }
    // One file name serves every row; Truncate on the next line discards the previous row's longer
    // content.
    const QString path = m_dir.filePath(QStringLiteral("read.vxwcfg"));
    QFile out(path);
    // A short write is treated like a failed open. Because error is left unchanged, readErrors'
    // "unset" preset would surface as the mismatch.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return {};
    out.close();
    ConfigFile file(path);
    DeviceConfigurationPtr configuration = file.read();
    error = file.error();
    return configuration;
}

void TestConfigFile::readsHandwritten()
{
    QString error;
    const DeviceConfigurationPtr config = read(m_base, error);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(config->name(), QStringLiteral("Test bench"));
    QCOMPARE(config->serial(), 0u);
    QCOMPARE(config->busCount(), 3);
    // The path stays empty even in the file row.
    QCOMPARE(config->filePath(), QString());
    // A freshly read configuration must not count as modified.
    QVERIFY(!config->isModified());

    const auto &rx = config->rxSignals();
    QCOMPARE(rx.size(), 3);
    QCOMPARE(rx[1]->name(), QStringLiteral("engine.rpm.value"));
    // The mask and shift are compared as parsed, with mask 0xfffff0 and shift 4 together.
    QCOMPARE(rx[1]->mask(), 0xfffff0u);
    QCOMPARE(rx[1]->shift(), 4u);
    QVERIFY(rx[1]->swap());
    QVERIFY(rx[1]->isAssigned());
    // The signal reports the text of the message that took it, here the bus 0 receive message.
    QCOMPARE(rx[1]->messageText(), QStringLiteral("0x123"));
    QCOMPARE(rx[2]->bus(), 1);
    QCOMPARE(rx[2]->messageText(), QStringLiteral("0x18FF0001"));

    const Bus &bus0 = *config->bus(0);
    const BusSettings &s = bus0.settings();
    QCOMPARE(s.modeText(), QStringLiteral("CAN 2.0B"));
    QCOMPARE(s.rateText(), QStringLiteral("1M"));
    QVERIFY(s.termination());
    QVERIFY(s.sendStats());
    QCOMPARE(s.statsId(), 0x1A0u);
    QVERIFY(!s.txEnable());
    QVERIFY(s.busLoad());
    QCOMPARE(s.name(), QStringLiteral("Engine & body"));
    QCOMPARE(s.watermarkText(), QStringLiteral("Quarter"));

    QCOMPARE(bus0.receiveMessages().size(), 1);
    const RxMessagePtr rxMessage = bus0.receiveMessages().first();
    QCOMPARE(rxMessage->id().text(), QStringLiteral("0x123"));
    QCOMPARE(rxMessage->cycle(), 3u);
    // QSharedPointer equality compares pointers, so the message must hold the very objects in
    // rxSignals, not copies.
    QCOMPARE(rxMessage->signalList(), (QList<QSharedPointer<RXSignal>> { rx[0], rx[1] }));
    QVERIFY(rxMessage->isForward());
    // The static cast relies on isForward having just been verified.
    const ForwardDestination destination = rxMessage.staticCast<RxForwardMessage>()->destination(1);
    QCOMPARE(destination.id.text(), QStringLiteral("0x200"));
    // Both counts are quint8, so the expected values are cast to match QCOMPARE's types.
    QCOMPARE(destination.messageCount, quint8(1));
    QCOMPARE(destination.dwordCount, quint8(2));
    QVERIFY(!destination.fd);

    QCOMPARE(bus0.transmitMessages().size(), 1);
    const TxMessagePtr txMessage = bus0.transmitMessages().first();
    // An extended id is shown with eight hex digits, so 0x100 reads back as 0x00000100.
    QCOMPARE(txMessage->id().text(), QStringLiteral("0x00000100"));
    QVERIFY(txMessage->id().isExtended());
    QCOMPARE(txMessage->signalList().size(), 2);
    // Transmit signals point back at the receive signal objects they copy; the order here, rx[1]
    // then rx[0], follows the file and not the receive list.
    QCOMPARE(txMessage->signalList()[0]->source(), rx[1]);
    QCOMPARE(txMessage->signalList()[0]->id(), 0);
    QCOMPARE(txMessage->signalList()[1]->source(), rx[0]);
    QCOMPARE(txMessage->signalList()[1]->id(), 1);
    QCOMPARE(txMessage->signalList()[1]->mask(), 0xffu);
    QVERIFY(txMessage->signalList()[1]->swap());

    const Bus &bus1 = *config->bus(1);
    // The FD bus stores a two-rate setting, which is reported as one text.
    QCOMPARE(bus1.settings().rateText(), QStringLiteral("500K Nominal/5M Data"));
    QCOMPARE(bus1.settings().watermarkText(), QStringLiteral("Off"));
    QVERIFY(bus1.settings().txEnable());
    const RxMessagePtr fdMessage = bus1.receiveMessages().first();
    QVERIFY(fdMessage->fd());
    // 15 is the highest dlc value the reader accepts; 16 is rejected in readErrors.
    QCOMPARE(fdMessage->dlc(), 15u);
    // Bus 1 lists the forward that bus 0's message sends to it, under the destination id 0x200.
    QCOMPARE(bus1.forwardedIn().size(), 1);
    QCOMPARE(bus1.forwardedIn().first().id().text(), QStringLiteral("0x200"));
    QCOMPARE(bus1.forwardedIn().first().cycle(), 11u);

    // A disabled bus still occupies its slot and has no messages.
    QCOMPARE(config->bus(2)->settings().modeText(), QStringLiteral("Disabled"));
    QVERIFY(config->bus(2)->receiveMessages().isEmpty());
}

void TestConfigFile::readErrors_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");

    // Fragments copied exactly from the base text, so that replaced finds them or builds
    // duplicates out of them.
    const QString rxMessage = QStringLiteral(
        "<message><type>Standard</type><fd>false</fd><id>0x123</id><cycle>3</cycle><dlc>8</dlc></message>");
    const QString forward = QStringLiteral(
        "<forward bus=\"1\" cnt=\"1\" dw=\"2\" id=\"0x200\" type=\"Standard\" fd=\"false\"/>");
    const QString txMessage = QStringLiteral("<message><type>Extended</type><fd>false</fd><id>0x00000100</"
                                             "id><cycle>5</cycle><dlc>8</dlc></message>");
    const QString txSignal = QStringLiteral("<signal id=\"1\"><offset>4</offset><length>4</length>");
    const QString lastBus = QStringLiteral("<bus bus=\"2\" mode=\"Disabled\" rate=\"250K\"/>");
    const QString device = QStringLiteral("<device serial=\"1234\"><bus>3</bus></device>");
    // Each row replaces the first text with the second in the base. A first text of "*" means the
    // second text is the whole file.
    auto row = [](const char *name, const QString &from, const QString &to, const QString &error) {
        QTest::newRow(name) << from << to << error;
    };

    // Shared by every row where the reader cannot recognise the document at all, including empty
    // input.
    const QString notValid = QStringLiteral("Not a valid VX CAN GW configuration.");
    row("not XML", QStringLiteral("*"), QStringLiteral("hello, world"), notValid);
    row("empty", QStringLiteral("*"), QString(), notValid);
    row("other root", QStringLiteral("<vxcangw version"), QStringLiteral("<config version"), notValid);
    row("no version", QStringLiteral("<vxcangw version=\"1.3\">"), QStringLiteral("<vxcangw>"),
        QStringLiteral("No version indicated."));
    row("version 1.4", QStringLiteral("version=\"1.3\""), QStringLiteral("version=\"1.4\""),
        QStringLiteral("Invalid version."));
    // This row and the next expect the read to fail with an empty error string.
    row("no device", device, QString(), QString());
    row("device without serial", QStringLiteral("<device serial=\"1234\">"), QStringLiteral("<device>"),
        QString());
    row("serial not a number", QStringLiteral("serial=\"1234\""), QStringLiteral("serial=\"12a\""),
        QStringLiteral("Failed to read serial number."));
    // A minus sign counts as a parse failure, the same as a letter.
    row("negative serial", QStringLiteral("serial=\"1234\""), QStringLiteral("serial=\"-1\""),
        QStringLiteral("Failed to read serial number."));
    row("no bus count", QStringLiteral("<bus>3</bus></device>"), QStringLiteral("<count>3</count></device>"),
        QStringLiteral("Malformed config at device bus information."));
    // The base has three buses, and a count of four is refused.
    row("four buses", QStringLiteral("<bus>3</bus></device>"), QStringLiteral("<bus>4</bus></device>"),
        QStringLiteral("Invalid bus definition"));
    row("1.3 without name", QStringLiteral("<name>Test bench</name>"), QString(),
        QStringLiteral("Malformed config where name should be indicated."));
    // Version 1.2 does not accept a name element, so the name in the base is reported as an
    // unexpected element where signals should start.
    row("1.2 with name", QStringLiteral("version=\"1.3\""), QStringLiteral("version=\"1.2\""),
        QStringLiteral("Could not read signals: name"));
    row("no signals", QStringLiteral("<signals>"), QStringLiteral("<rx_signals>"),
        QStringLiteral("Could not read signals: rx_signals"));

    row("signal without id", QStringLiteral("<signal id=\"0\">"), QStringLiteral("<signal>"),
        QStringLiteral("Signal has no id."));
    row("signal id not a number", QStringLiteral("<signal id=\"0\">"), QStringLiteral("<signal id=\"zero\">"),
        QStringLiteral("Could not read signal id."));
    // Renumbering the first signal to 1 breaks the required order 0, 1, 2.
    row("signals out of order", QStringLiteral("<signal id=\"0\">"), QStringLiteral("<signal id=\"1\">"),
        QStringLiteral("Out of order signal definition."));
    row("signal offset", QStringLiteral("<offset>0</offset>"), QStringLiteral("<offset>x</offset>"),
        QStringLiteral("Could not read signal offset."));
    row("signal length not a number", QStringLiteral("<length>2</length>"),
        QStringLiteral("<length>two</length>"), QStringLiteral("Could not read signal length."));
    // Length 2 is accepted and length 3 is not.
    row("signal length 3", QStringLiteral("<length>2</length>"), QStringLiteral("<length>3</length>"),
        QStringLiteral("Invalid length on signal."));
    row("signal mask", QStringLiteral("<mask>ffff</mask>"), QStringLiteral("<mask>xyz</mask>"),
        QStringLiteral("Could not read signal mask."));
    row("signal shift", QStringLiteral("<shift>0</shift>"), QStringLiteral("<shift>-</shift>"),
        QStringLiteral("Could not read signal shift."));
    // The first text must match the base's line breaks and indentation; the replacement may drop
    // them. Turning swap on for this signal is refused.
    row("swap on one byte",
        QStringLiteral("<mask>f</mask>\n      <shift>0</shift>\n      <swap>false</swap>"),
        QStringLiteral("<mask>f</mask><shift>0</shift><swap>true</swap>"),
        QStringLiteral("Receive signal swap is set, but the length does not allow it."));

    row("bus missing", lastBus, QString(), QStringLiteral("Bus not found."));
    row("bus without rate", lastBus, QStringLiteral("<bus bus=\"2\" mode=\"Disabled\"/>"),
        QStringLiteral("Malformed bus attributes."));
    // With bus 0 renamed, the first bus element carries the wrong index.
    row("bus 1 before bus 0", QStringLiteral("<bus bus=\"0\""), QStringLiteral("<bus bus=\"1\""),
        QStringLiteral("Invalid bus."));
    row("bus index not a number", lastBus,
        QStringLiteral("<bus bus=\"two\" mode=\"Disabled\" rate=\"250K\"/>"), QStringLiteral("Invalid bus."));
    row("mode", QStringLiteral("mode=\"CAN 2.0B\""), QStringLiteral("mode=\"CAN 3\""),
        QStringLiteral("Invalid mode."));
    row("rate", QStringLiteral("rate=\"1M\""), QStringLiteral("rate=\"2M\""),
        QStringLiteral("Invalid baud rate."));
    // The bus named here as 1 is the first bus, index 0, so bus numbers in messages start from
    // one.
    row("stats id not hexadecimal", QStringLiteral("stats_id=\"0x1A0\""), QStringLiteral("stats_id=\"0xZZ\""),
        QStringLiteral("Statistic transmit CAN ID is invalid for bus 1."));
    // 0x800 is one past the 11-bit standard maximum 0x7FF.
    row("stats id not standard", QStringLiteral("stats_id=\"0x1A0\""), QStringLiteral("stats_id=\"0x800\""),
        QStringLiteral("Statistic transmit CAN ID is invalid for bus 1."));
    row("watermark", QStringLiteral("watermark=\"Quarter\""), QStringLiteral("watermark=\"Full\""),
        QStringLiteral("Invalid watermark setting."));

    row("message type", QStringLiteral("<type>Standard</type>"), QStringLiteral("<type>Normal</type>"),
        QStringLiteral("Invalid message type."));
    row("message id", QStringLiteral("<id>0x123</id>"), QStringLiteral("<id>0xG</id>"),
        QStringLiteral("Invalid CAN ID."));
    row("cycle not a number", QStringLiteral("<cycle>3</cycle>"), QStringLiteral("<cycle>x</cycle>"),
        QStringLiteral("Invalid cycle time."));
    // Cycle values 3 and 11 load in the base, while 12 fails a range check instead of the number
    // parse.
    row("cycle 12", QStringLiteral("<cycle>3</cycle>"), QStringLiteral("<cycle>12</cycle>"),
        QStringLiteral("Invalid cycle time setting."));
    row("dlc not a number", QStringLiteral("<dlc>8</dlc>"), QStringLiteral("<dlc>x</dlc>"),
        QStringLiteral("Invalid dlc."));
    row("dlc 16", QStringLiteral("<dlc>8</dlc>"), QStringLiteral("<dlc>16</dlc>"),
        QStringLiteral("Invalid dlc setting."));
    // A dlc of 0 and a missing dlc give the same error.
    row("dlc 0", QStringLiteral("<dlc>8</dlc>"), QStringLiteral("<dlc>0</dlc>"),
        QStringLiteral("DLC not set for message."));
    row("no dlc", QStringLiteral("<dlc>8</dlc>"), QString(), QStringLiteral("DLC not set for message."));
    row("standard 0x800", QStringLiteral("<id>0x123</id>"), QStringLiteral("<id>0x800</id>"),
        QStringLiteral("Invalid ID for a standard message."));

    row("two messages in rx", rxMessage, rxMessage + rxMessage,
        QStringLiteral("Duplicate message definition in rx."));
    // A second rx block on bus 0 repeats id 0x123, which is a duplicate even across blocks.
    row("same rx id twice on a bus", forward + QStringLiteral("\n    </rx>"),
        forward + QStringLiteral("</rx><rx>") + rxMessage + QStringLiteral("</rx>"),
        QStringLiteral("Duplicate message definition in rx."));
    // An rx message whose id matches a tx message on the same bus also counts as a duplicate in
    // rx.
    row("rx id of a tx message", QStringLiteral("<rx>"),
        QStringLiteral("<tx>") + txMessage + QStringLiteral("</tx><rx>")
            + replaced(txMessage, QStringLiteral("<cycle>5"), QStringLiteral("<cycle>1"))
            + QStringLiteral("</rx><rx>"),
        QStringLiteral("Duplicate message definition in rx."));
    row("rx signal before message", QStringLiteral("<rx>"), QStringLiteral("<rx><signal id=\"2\"/>"),
        QStringLiteral("Receive signal load error: Message must be indicated before signals are listed."));
    row("rx signal without id", QStringLiteral("<signal id=\"0\"/>"), QStringLiteral("<signal/>"),
        QStringLiteral("Receive message signal has no id."));
    row("rx signal id not a number", QStringLiteral("<signal id=\"0\"/>"),
        QStringLiteral("<signal id=\"a\"/>"), QStringLiteral("Could not read receive message signal id."));
    row("rx signal id beyond the list", QStringLiteral("<signal id=\"0\"/>"),
        QStringLiteral("<signal id=\"3\"/>"),
        QStringLiteral("Receive message signal id beyond the range of received signals."));
    // Bus 1's message takes signal 0, which bus 0's message already holds, so each receive signal
    // may belong to only one message.
    row("rx signal taken twice", QStringLiteral("<signal id=\"2\"/>"), QStringLiteral("<signal id=\"0\"/>"),
        QStringLiteral("Receive message id 0 is already assigned to a message."));

    row("forward without bus", QStringLiteral("<forward bus=\"1\" "), QStringLiteral("<forward "),
        QStringLiteral("Failed to load receive forward message -> no can bus specified."));
    row("forward bus not a number", QStringLiteral("<forward bus=\"1\" "),
        QStringLiteral("<forward bus=\"one\" "),
        QStringLiteral("Failed to load receive forward message -> no can bus specified."));
    row("forward without count", QStringLiteral("cnt=\"1\" "), QString(),
        QStringLiteral("Cannot load message forward details -> corrupt configuration."));
    row("forward without fd", QStringLiteral(" fd=\"false\"/>"), QStringLiteral("/>"),
        QStringLiteral("Cannot load message forward details -> corrupt configuration."));
    // Bus index 3 is reported as 4, one-based, which exceeds the count of 3.
    row("forward to bus 4 of 3", QStringLiteral("<forward bus=\"1\" "), QStringLiteral("<forward bus=\"3\" "),
        QStringLiteral("Failed to load receive forward message -> invalid can bus specified 4."));
    // 4294967295 is reported as 4294967296, so the one-based number is computed without wrapping
    // at 32 bits.
    row("forward bus beyond 32 bits", QStringLiteral("<forward bus=\"1\" "),
        QStringLiteral("<forward bus=\"4294967295\" "),
        QStringLiteral("Failed to load receive forward message -> invalid can bus specified 4294967296."));
    row("forward id", QStringLiteral("id=\"0x200\""), QStringLiteral("id=\"0xZZ\""),
        QStringLiteral("Bad CAN ID on forward message: 0xZZ."));
    row("forward dword count", QStringLiteral("dw=\"2\""), QStringLiteral("dw=\"x\""),
        QStringLiteral("Invalid DWORD count on forward message 0x200."));
    // A negative count fails the parse, and the message names the forward by its id.
    row("forward message count", QStringLiteral("cnt=\"1\""), QStringLiteral("cnt=\"-1\""),
        QStringLiteral("Invalid message count on forward message 0x200."));
    row("forward before message", QStringLiteral("<rx>"), QStringLiteral("<rx>") + forward,
        QStringLiteral("Receive forward load error: Message must be indicated before forwards are listed."));
    // Bus 1's own receive message is changed to standard 0x200, the id that bus 0 forwards into
    // bus 1. The clash is reported for bus 2, the one-based number.
    row("forward onto a used id", QStringLiteral("<type>Extended</type><fd>true</fd><id>0x18FF0001</id>"),
        QStringLiteral("<type>Standard</type><fd>true</fd><id>0x200</id>"),
        QStringLiteral("Cannot load configuration, forward message 0x200 exists in bus 2."));

    const QString rxBlock = rxMessage
        + QStringLiteral("\n      <signal id=\"0\"/>\n      <signal id=\"1\"/>\n      ") + forward;
    // The forward goes to bus index 2, reported as bus 3, starting at 0x7FC with dlc raised to 15.
    // The error names 0x800, the first id past the standard range, four above the start.
    row("forward past the standard range", rxBlock,
        replaced(replaced(rxBlock, QStringLiteral("<dlc>8</dlc>"), QStringLiteral("<dlc>15</dlc>")),
            QStringLiteral("bus=\"1\" cnt=\"1\" dw=\"2\" id=\"0x200\""),
            QStringLiteral("bus=\"2\" cnt=\"1\" dw=\"2\" id=\"0x7FC\"")),
        QStringLiteral("Cannot load configuration, forward message 0x800 is out of range in bus 3."));

    row("two messages in tx", txMessage, txMessage + txMessage,
        QStringLiteral("Duplicate message definition in tx."));
    // A tx signal with no message before it is refused.
    row("tx signal before message", QStringLiteral("<tx>"),
        QStringLiteral("<tx>") + txSignal + QStringLiteral("</signal>"),
        QStringLiteral("Transmit signal load error: Message must be indicated before signals are listed."));
    row("tx source beyond the list", txSignal,
        replaced(txSignal, QStringLiteral("id=\"1\""), QStringLiteral("id=\"5\"")),
        QStringLiteral("Transmit signal load error: Indicated signal in transmit message does not exist."));
    // The tx signal refers to receive signal 1 but declares a different length.
    row("tx length differs", txSignal,
        replaced(txSignal, QStringLiteral("<length>4"), QStringLiteral("<length>2")),
        QStringLiteral(
            "Transmit signal load error: Transmit signal length and receive signal lengths do not match."));
    row("tx signal offset", txSignal,
        replaced(txSignal, QStringLiteral("<offset>4"), QStringLiteral("<offset>x")),
        QStringLiteral("Transmit signal load error: Could not read signal offset."));

    // The reader passes through the XML parser's own error text for a tag mismatch.
    row("broken XML in the last bus", lastBus,
        QStringLiteral("<bus bus=\"2\" mode=\"Disabled\" rate=\"250K\"><rx></bus>"),
        QStringLiteral("Opening and ending tag mismatch."));
}

void TestConfigFile::readErrors()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    // For "*" rows, to is used as the whole text, which may be empty.
    const QString text = from == u"*" ? to : replaced(m_base, from, to);
    // An empty result from a real substitution fails the row, since it would test an empty file
    // instead of the intended fault.
    QVERIFY(from == u"*" || !text.isEmpty());
    // Starts with a non-empty marker so a read that never sets the error cannot match an expected
    // empty string by accident.
    QString actual = QStringLiteral("unset");
    QVERIFY(!read(text, actual));
    QCOMPARE(actual, error);
    // The same fault behind a valid integrity block.
    if (!text.isEmpty()) {
        QVERIFY(!read(sealed(text), actual));
        // A valid block must not hide the content error behind "File is corrupt.".
        QCOMPARE(actual, error);
    }
}

void TestConfigFile::versions_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("signalName");
    QTest::newRow("1.1 keeps the third part") << QStringLiteral("1.1") << QStringLiteral("value");
    QTest::newRow("1.2 keeps the name") << QStringLiteral("1.2") << QStringLiteral("engine.rpm.value");
}

void TestConfigFile::versions()
{
    QFETCH(QString, version);
    QFETCH(QString, signalName);
    // The name element is removed, since versions before 1.3 fail on it, as the "1.2 with name"
    // row shows.
    QString text = replaced(m_base, QStringLiteral("<name>Test bench</name>"), QString());
    text = replaced(text, QStringLiteral("version=\"1.3\""), QStringLiteral("version=\"%1\"").arg(version));
    QString error;
    const DeviceConfigurationPtr config = read(text, error);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(config->name(), QString());
    // Version 1.1 keeps only the text after the last dot, so "engine.rpm.value" becomes "value".
    // 1.2 keeps the full name.
    QCOMPARE(config->rxSignals().at(1)->name(), signalName);
    // "speed" has no dots, so it reads the same under either version.
    QCOMPARE(config->rxSignals().at(0)->name(), QStringLiteral("speed"));
}

void TestConfigFile::identifierType_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("idText");
    QTest::addColumn<QString>("error");
    // Each row wraps its id and type fragment in a message with a fixed cycle and dlc. An empty
    // error means the read must succeed.
    auto row = [](const char *name, const char *inner, const char *idText, const char *error = "") {
        QTest::newRow(name)
            << QStringLiteral("<message>%1<cycle>5</cycle><dlc>8</dlc></message>").arg(QLatin1String(inner))
            << QString::fromLatin1(idText) << QString::fromLatin1(error);
    };
    // The order of type and id within the message must not change the result.
    row("Extended 0x100, type first", "<type>Extended</type><fd>false</fd><id>0x100</id>", "0x00000100");
    row("Extended 0x100, id first", "<id>0x100</id><fd>false</fd><type>Extended</type>", "0x00000100");
    row("Standard 0x7FF", "<type>Standard</type><id>0x7FF</id>", "0x7FF");
    // Bit 31 is dropped from an extended id: 0x98FF0001 reads back as 0x18FF0001.
    row("Extended with bit 31", "<type>Extended</type><id>0x98FF0001</id>", "0x18FF0001");
    row("no type, 0x100", "<id>0x100</id>", "0x100");
    // Without a type, an id above 0x7FF is treated as extended and padded to eight digits.
    row("no type, 0x800", "<id>0x800</id>", "0x00000800");
    // Without a type, bit 31 makes the id extended and is then stripped: 0x80000123 becomes
    // 0x00000123.
    row("no type, bit 31", "<id>0x80000123</id>", "0x00000123");
    row("Standard 0x800", "<type>Standard</type><id>0x800</id>", "", "Invalid ID for a standard message.");
    // The range check for standard ids also applies when the type comes after the id.
    row("Standard after 0x800", "<id>0x800</id><type>Standard</type>", "",
        "Invalid ID for a standard message.");
    row("Standard with bit 31", "<type>Standard</type><id>0x80000001</id>", "",
        "Invalid ID for a standard message.");
}

void TestConfigFile::identifierType()
{
    QFETCH(QString, message);
    QFETCH(QString, idText);
    QFETCH(QString, error);
    // The row's message takes the place of bus 0's only transmit message.
    const QString text = replaced(m_base,
        QStringLiteral("<message><type>Extended</type><fd>false</fd><id>0x00000100</id><cycle>5</"
                       "cycle><dlc>8</dlc></message>"),
        message);
    QVERIFY(!text.isEmpty());
    QString actual;
    const DeviceConfigurationPtr config = read(text, actual);
    // The error is compared on success too, where it must be empty.
    QCOMPARE(actual, error);
    if (!error.isEmpty()) {
        QVERIFY(!config);
        return;
    }
    QVERIFY(config);
    QCOMPARE(config->bus(0)->transmitMessages().first()->id().text(), idText);
}

void TestConfigFile::integrity_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString good = sealed(m_base);
    // A sealed text and the bare hand-written text both load, so the block is optional.
    QTest::newRow("sealed") << good << QString();
    QTest::newRow("hand-written") << m_base << QString();

    QString changedName = good;
    changedName.replace(QStringLiteral("Test bench"), QStringLiteral("Test bencH"));
    QTest::newRow("one character changed") << changedName << QStringLiteral("File is corrupt.");
    QString changedBlock = good;
    // The last character is toggled between '0' and '1', so it always differs from the sealed
    // value.
    changedBlock[good.size() - 1] = changedBlock.back() == u'0' ? u'1' : u'0';
    QTest::newRow("block changed") << changedBlock << QStringLiteral("File is corrupt.");

    QString crlf = m_base;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The last 96 characters of the sealed text are taken as the block computed over LF text.
    // Appending them to the CRLF text must still verify, so line endings do not affect the check.
    QTest::newRow("CRLF line ends") << crlf + good.right(96) << QString();
    QString crlfChanged = crlf + good.right(96);
    crlfChanged.replace(QStringLiteral("Test bench"), QStringLiteral("Test bencH"));
    QTest::newRow("CRLF line ends, one character changed")
        << crlfChanged << QStringLiteral("File is corrupt.");
    // A block shortened by one character is corrupt, not ignored.
    QTest::newRow("block cut short") << good.chopped(1) << QStringLiteral("File is corrupt.");
    // Even a single newline after the block makes the file corrupt.
    QTest::newRow("text after the block")
        << good + QStringLiteral("\n") << QStringLiteral("File is corrupt.");
}

void TestConfigFile::integrity()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QString actual;
    const DeviceConfigurationPtr config = read(text, actual);
    QCOMPARE(actual, error);
    // A configuration is returned exactly when the error is empty.
    QCOMPARE(bool(config), error.isEmpty());
    if (config)
        QCOMPARE(config->name(), QStringLiteral("Test bench"));
}

void TestConfigFile::hostileInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString notValid = QStringLiteral("Not a valid VX CAN GW configuration.");
    const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    QString laughs = QStringLiteral("<!DOCTYPE vxcangw [\n<!ENTITY lol \"lol\">\n");
    // Nine levels, each with ten references to the level below, so lol9 would expand to 10^9
    // copies of "lol".
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY lol%1 \"%2\">\n")
                      .arg(i)
                      .arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10));
    laughs += QStringLiteral("]>\n");
    // Any DTD is refused, so the expansion is never attempted.
    QTest::newRow("entity expansion") << replaced(m_base, declaration, declaration + laughs) << notValid;
    QTest::newRow("doctype") << replaced(
        m_base, declaration, declaration + QStringLiteral("<!DOCTYPE vxcangw>"))
                             << notValid;
    // A valid block does not make a doctype acceptable.
    QTest::newRow("doctype behind a block")
        << sealed(replaced(m_base, declaration, declaration + QStringLiteral("<!DOCTYPE vxcangw>")))
        << notValid;

    QString attributes;
    // Each attribute gets a distinct name, so the failure cannot come from duplicate attributes.
    for (int i = 0; i < 200000; ++i)
        attributes += QStringLiteral(" a%1=\"\"").arg(i);
    QTest::newRow("element with 200000 attributes") << replaced(m_base, QStringLiteral("<bus bus=\"2\""),
        QStringLiteral("<bus") + attributes + QStringLiteral(" bus=\"2\""))
                                                    << notValid;

    // A numeric character reference in content is accepted; only the absence of an error is
    // checked here.
    QTest::newRow("character references") << replaced(
        m_base, QStringLiteral("<name>Test bench</name>"), QStringLiteral("<name>Test&#x20;bench</name>"))
                                          << QString();
}

void TestConfigFile::hostileInput()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QVERIFY(!text.isEmpty());
    QString actual;
    const DeviceConfigurationPtr config = read(text, actual);
    QCOMPARE(actual, error);
    // As in integrity, a configuration must be returned exactly when no error is expected.
    QCOMPARE(bool(config), error.isEmpty());
}

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
