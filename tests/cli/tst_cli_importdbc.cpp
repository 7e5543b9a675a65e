/*
 * Runs the DBC import command as a separate process and checks its exit status, its report lines
 * and the configuration file it saves. initTestCase must run first: it creates the temporary home
 * that path() builds on and writes the Dbc text to engine.dbc, which import,
 * intoExistingConfiguration and failures read. Each data-driven slot pairs a _data table with a
 * runner that adds the fixed arguments; status 2 marks a usage error, 1 a failed import and 0
 * success. Saved files are read back with ConfigFile and flattened by receiveLists into one string
 * for comparison.
 */
#include "config/configfile.h"
#include "config/deviceconfiguration.h"
#include "support/clirun.h"
#include "support/tempenv.h"

#include <QFile>
#include <QTest>

using vx::test::CliResult;
using vx::test::runCli;

namespace {

// Three messages, each giving one kind of report: the extended message holds Wide, which the tests
// expect to be refused, and Lo, which comes in; EngineData's Rpm and Temp both import; Empty has
// no signals. The tests expect the file's decimal 2566844901 to show as 0x18FEF1E5 and 291 as
// 0x123.
const QByteArray Dbc = "BO_ 2566844901 Ext: 64 X\n"
                       " SG_ Wide : 12|32@1+ (1,0) [0|0] \"\" X\n"
                       " SG_ Lo : 0|16@1+ (1,0) [0|0] \"\" X\n"
                       "BO_ 291 EngineData: 8 X\n"
                       " SG_ Rpm : 24|16@1+ (0.25,0) [0|0] \"rpm\" X\n"
                       " SG_ Temp : 7|8@0- (1,-40) [0|0] \"C\" X\n"
                       "BO_ 512 Empty: 2 X\n";

// "bus2: 0x123[Rpm,Temp] 0x18FEF1E5[Lo]": the receive messages of the buses that have any.
QString receiveLists(const vx::DeviceConfiguration &configuration)
{
    QStringList buses;
    for (const vx::BusPtr &bus : configuration.buses()) {
        QStringList messages;
        for (const vx::RxMessagePtr &message : bus->receiveMessages()) {
            QStringList names;
            // Names follow signalList() order, which the expected strings fix as Rpm before Temp.
            for (const QSharedPointer<vx::RXSignal> &signal : message->signalList())
                names << signal->name();
            // Each message becomes its identifier text with its signal names in brackets, e.g.
            // 0x123[Rpm,Temp]; a message with no signals would print as 0x200[].
            messages << QStringLiteral("%1[%2]").arg(message->id().text(), names.join(u','));
        }
        // Buses with no receive messages add nothing, so an import onto bus 2 of 3 yields a single
        // entry.
        if (!messages.isEmpty())
            buses << QStringLiteral("bus%1: %2").arg(bus->index() + 1).arg(messages.join(u' '));
    }
    return buses.join(QLatin1String("; "));
}

} // namespace

// vxgw import-dbc run as a user would: into a new or a given configuration, all messages or
// the ones listed, with the report lines and the exit status.
class TestCliImportDbc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void import_data();
    void import();
    void intoExistingConfiguration();
    void failures_data();
    void failures();

private:
    QString path(const QString &name) const { return m_home->path() + u'/' + name; }

    std::unique_ptr<vx::test::TempHome> m_home;
    QString m_dbc;
};

void TestCliImportDbc::initTestCase()
{
    m_home = std::make_unique<vx::test::TempHome>();
    m_dbc = path(QStringLiteral("engine.dbc"));
    QFile file(m_dbc);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Dbc), Dbc.size());
}

void TestCliImportDbc::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // Neither name is ever created: these rows expect their error from the arguments alone, before
    // any file is read.
    const QString dbc = QStringLiteral("x.dbc");
    const QString out = QStringLiteral("out.vxwcfg");
    QTest::newRow("no DBC") << QStringList { "--bus", "1", "--buses", "3", "-o", out } << "missing DBC";
    QTest::newRow("no bus") << QStringList { dbc, "--buses", "3", "-o", out } << "missing --bus";
    QTest::newRow("no output") << QStringList { dbc, "--bus", "1", "--buses", "3" } << "missing --output";
    QTest::newRow("neither config nor buses")
        << QStringList { dbc, "--bus", "1", "-o", out } << "give either --config or --buses";
    QTest::newRow("both config and buses") << QStringList { dbc, "--bus", "1", "--buses", "3", "--config",
        "c", "-o", out } << "give either --config or --buses";
    QTest::newRow("bus 0") << QStringList { dbc, "--bus", "0", "--buses", "3", "-o", out }
                           << "--bus takes a bus number from 1, not \"0\"";
    // Only this row names the real DBC, and expects the bus number to be checked against the 3
    // buses asked for: 4 is outside 1 to 3.
    QTest::newRow("bus past the configuration") << QStringList { m_dbc, "--bus", "4", "--buses", "3", "-o",
        out } << "--bus must be 1 to 3 for this configuration, not 4";
    QTest::newRow("5 buses") << QStringList { dbc, "--bus", "1", "--buses", "5", "-o", out }
                             << "--buses must be 3 or 8, not \"5\"";
    QTest::newRow("identifier not a number") << QStringList { dbc, "--bus", "1", "--buses", "3", "-o", out,
        "--id", "Engine" } << "--id takes a message identifier, not \"Engine\"";
    // 0x20000000 is one past the largest 29-bit identifier 0x1FFFFFFF, so it is refused as an
    // identifier.
    QTest::newRow("CAN ID past 29 bits") << QStringList { dbc, "--bus", "1", "--buses", "3", "-o", out,
        "--id", "0x20000000" } << "--id takes a message identifier, not \"0x20000000\"";
}

void TestCliImportDbc::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    arguments.prepend(QStringLiteral("import-dbc"));
    const CliResult r = runCli(arguments);
    QVERIFY2(r.exitCode == 2, qPrintable(r.describe()));
    QVERIFY2(r.err.contains(error), qPrintable(r.describe()));
    QVERIFY(r.out.isEmpty());
}

void TestCliImportDbc::import_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<QString>("receive");
    // Importing all: Empty (0x200) is reported for having no signals, Wide is refused, and the
    // other two messages land on bus 2 with their remaining signals.
    QTest::newRow("all") << QStringList {}
                         << QStringList { "Message 0x200 has no signals.",
                                "Could not import signal Wide from message 0x18FEF1E5" }
                         << "bus2: 0x123[Rpm,Temp] 0x18FEF1E5[Lo]";
    // The decimal identifier as written in the file selects only the extended message.
    QTest::newRow("decimal as in the file")
        << QStringList { "2566844901" }
        << QStringList { "Could not import signal Wide from message 0x18FEF1E5" } << "bus2: 0x18FEF1E5[Lo]";
    // Listing 0x18FEF1E5 before 0x123 does not change the saved order, which stays 0x123 first.
    QTest::newRow("CAN ID texts") << QStringList { "0x18FEF1E5", "0x123" }
                                  << QStringList { "Could not import signal Wide from message 0x18FEF1E5" }
                                  << "bus2: 0x123[Rpm,Temp] 0x18FEF1E5[Lo]";
    QTest::newRow("decimal standard") << QStringList { "291" } << QStringList {} << "bus2: 0x123[Rpm,Temp]";
}

void TestCliImportDbc::import()
{
    QFETCH(QStringList, ids);
    // The saved configuration takes its name from the output file name without its extension,
    // checked below as Imported.
    const QString out = path(QStringLiteral("Imported.vxwcfg"));
    QFile::remove(out);
    QStringList arguments { "import-dbc", m_dbc, "--bus", "2", "--buses", "3", "-o", out };
    for (const QString &id : std::as_const(ids))
        arguments << QStringLiteral("--id") << id;
    const CliResult r = runCli(arguments);
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QTEST(lines, "report");
    vx::ConfigFile file(out);
    const vx::DeviceConfigurationPtr configuration = file.read();
    QVERIFY2(configuration, qPrintable(file.error()));
    QCOMPARE(configuration->busCount(), 3);
    QCOMPARE(configuration->name(), QStringLiteral("Imported"));
    QTEST(receiveLists(*configuration), "receive");
}

void TestCliImportDbc::intoExistingConfiguration()
{
    // First gets only 0x123 on bus 8 of an 8-bus configuration; the second run imports every
    // message into First's configuration through --config, with no --buses, and saves the result
    // as Second.
    const QString first = path(QStringLiteral("First.vxwcfg"));
    const QString second = path(QStringLiteral("Second.vxwcfg"));
    CliResult r = runCli({ "import-dbc", m_dbc, "--bus", "8", "--buses", "8", "-o", first, "--id", "0x123" });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    r = runCli({ "import-dbc", m_dbc, "--bus", "8", "--config", first, "-o", second });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts),
        QStringList({ "Message ID exits: 0x123", "Message 0x200 has no signals.",
            "Could not import signal Wide from message 0x18FEF1E5" }));
    vx::ConfigFile file(second);
    const vx::DeviceConfigurationPtr configuration = file.read();
    QVERIFY2(configuration, qPrintable(file.error()));
    // 0x123 appears once, not twice, and the newly imported message joins it on bus 8.
    QCOMPARE(receiveLists(*configuration), QStringLiteral("bus8: 0x123[Rpm,Temp] 0x18FEF1E5[Lo]"));
    // Rpm and Temp from the first import plus Lo: the existing message's signals are not added
    // again.
    QCOMPARE(configuration->rxSignals().size(), 3);
}

void TestCliImportDbc::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing imported") << QStringList { "--id", "0x200" } << "Message 0x200 has no signals."
                                      << "Nothing was imported.";
    QTest::newRow("identifier not in the file")
        << QStringList { "--id", "0x124" } << QString() << "The DBC file has no message 0x124.";
    // The extended-form text 0x00000123 does not match the standard message 0x123.
    QTest::newRow("extended text not in the file")
        << QStringList { "--id", "0x00000123" } << QString() << "The DBC file has no message 0x00000123.";
}

void TestCliImportDbc::failures()
{
    QFETCH(QStringList, arguments);
    const QString out = path(QStringLiteral("Failed.vxwcfg"));
    arguments = QStringList { "import-dbc", m_dbc, "--bus", "1", "--buses", "3", "-o", out } + arguments;
    const CliResult r = runCli(arguments);
    QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
    QTEST(r.out.trimmed(), "out");
    QTEST(r.err.trimmed(), "error");
    QVERIFY(!QFile::exists(out));

    // Independent of the row, a DBC path that does not exist also fails with status 1 and a read
    // error, checked once per row.
    const CliResult missing = runCli(
        { "import-dbc", path(QStringLiteral("missing.dbc")), "--bus", "1", "--buses", "3", "-o", out });
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(
        missing.err.startsWith(QLatin1String("Failed to read DBC file ")), qPrintable(missing.describe()));
}

QTEST_GUILESS_MAIN(TestCliImportDbc)
#include "tst_cli_importdbc.moc"
