/*
 * Runs the vxgw command line through runCli and checks its build and new commands by their exit
 * codes, stderr, stdout and the files they leave. Most tests feed build a JSON configuration taken
 * from dump of a fixture, optionally changed with setAt, then dump the built file again to
 * compare. A success exits 0, a refused configuration exits 1 with one problem per stderr line,
 * and a usage error of new exits 2; in the failing cases no output file may exist. All files go
 * under one temporary home made in initTestCase.
 */
#include "support/clirun.h"
#include "support/tempenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using vx::test::CliResult;
using vx::test::runCli;

namespace {

// True only when the file opened truncated and every byte was written; a short write counts as a
// failure.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// value with the element at path ("buses/0/rx/1") set to replacement; an index one past
// the end of a list appends.
QJsonValue setAt(const QJsonValue &value, QStringList path, const QJsonValue &replacement)
{
    // Consumes one key per level. Example: buses/0/rx/1 goes into object key buses, array index 0,
    // key rx, then index 1, where the replacement overwrites the second message or, if rx has one
    // entry, is appended.
    if (path.isEmpty())
        return replacement;
    const QString key = path.takeFirst();
    // Arrays are indexed by the key's integer value; any other value, undefined included, is read
    // as an object, so a missing level starts as an empty object.
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        const qsizetype index = key.toInt();
        // Appending recurses from an undefined value, so a path that goes on past the new element
        // builds the objects it needs.
        if (index == array.size())
            array.append(setAt(QJsonValue(), path, replacement));
        else
            array[index] = setAt(array.at(index), path, replacement);
        return array;
    }
    QJsonObject object = value.toObject();
    object[key] = setAt(object.value(key), path, replacement);
    return object;
}

} // namespace

// vxgw build (a configuration from the JSON that dump prints) and vxgw new with its buses
// enabled.
class TestCliBuild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void writtenByHand();
    void refusals_data();
    void refusals();
    void unreadableInput_data();
    void unreadableInput();
    void newWithBuses();
    void newUsage_data();
    void newUsage();

private:
    QString path(const QString &name) const { return m_home->path() + u'/' + name; }
    QJsonObject dump(const QString &file);

    // Made once in initTestCase and kept for all tests, so file names repeat between tests;
    // refusals and unreadableInput remove their file first, so a file left by an earlier test
    // cannot pass for a new one.
    std::unique_ptr<vx::test::TempHome> m_home;
    // The handwritten fixture, found once; every refusals row starts from its dump.
    QString m_handwritten;
};

void TestCliBuild::initTestCase()
{
    m_home = std::make_unique<vx::test::TempHome>();
    // A failed check in initTestCase stops the remaining tests, so a missing fixture is reported
    // once.
    m_handwritten = QFINDTESTDATA("../config/data/handwritten.vxwcfg");
    QVERIFY(QFile::exists(m_handwritten));
}

QJsonObject TestCliBuild::dump(const QString &file)
{
    // A failed dump is only logged; stdout that is not a JSON object yields an empty object, which
    // callers check for or which fails their comparisons.
    const CliResult r = runCli({ QStringLiteral("dump"), file });
    if (r.exitCode != 0)
        qWarning("%s", qPrintable(r.describe()));
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

void TestCliBuild::roundTrip_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("buses");
    QTest::newRow("forwards, FD and extended identifiers")
        << QStringLiteral("../config/data/handwritten.vxwcfg") << 3;
    QTest::newRow("the same as Varo") << QStringLiteral("../config/data/handwritten.vxwcfg") << 8;
    QTest::newRow("transfer bench") << QStringLiteral("../gateway/data/lumo-bench.vxwcfg") << 3;
}

void TestCliBuild::roundTrip()
{
    QFETCH(QString, fixture);
    QFETCH(int, buses);
    QString source = QFINDTESTDATA(fixture);
    QVERIFY(QFile::exists(source));
    // Example: the row with 8 buses writes varo.vxwcfg with convert --buses 8 and round-trips that
    // file instead of the fixture.
    if (buses == 8) {
        const QString varo = path(QStringLiteral("varo.vxwcfg"));
        QCOMPARE(runCli({ "convert", source, "--buses", "8", "-o", varo }).exitCode, 0);
        source = varo;
    }
    const QJsonObject original = dump(source);
    QVERIFY(!original.isEmpty());
    const QString json = path(QStringLiteral("config.json"));
    QVERIFY(write(json, QJsonDocument(original).toJson()));
    const QString built = path(QStringLiteral("built.vxwcfg"));
    // The JSON is exactly what dump printed, so build has to accept dump's own output and print
    // nothing on stderr.
    const CliResult r = runCli({ "build", json, "-o", built });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.err, QString());
    // The same configuration, name included, and one the device checks would take.
    QCOMPARE(QJsonDocument(dump(built)).toJson(), QJsonDocument(original).toJson());
    QCOMPARE(runCli({ "check", built }).exitCode, runCli({ "check", source }).exitCode);
}

void TestCliBuild::writtenByHand()
{
    // The least a script has to write: bus modes and rates, messages by identifier and DLC.
    const QString json = path(QStringLiteral("Engine bench.json"));
    // Only modes, rates and rx/tx messages are given: no name, no rx type and no other bus
    // settings.
    QVERIFY(write(json, R"({"buses": [
        {"mode": "CAN 2.0B", "rate": "500K", "rx": [{"id": "0x100", "dlc": 8}],
         "tx": [{"id": "0x18FF0010", "type": "Extended", "dlc": 8, "cycle": 3}]},
        {"mode": "Disabled", "rate": "250K"},
        {"mode": "ISO CANFD", "rate": "500K Nominal/2M Data"}]})"));
    const QString built = path(QStringLiteral("Engine bench.vxwcfg"));
    const CliResult r = runCli({ "build", json, "-o", built });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject config = dump(built);
    // The JSON has no name field; the built configuration's name matches the base name that the
    // input and output files share.
    QCOMPARE(config.value(QLatin1String("name")).toString(), QStringLiteral("Engine bench"));
    const QJsonObject bus = config.value(QLatin1String("buses")).toArray().at(0).toObject();
    // The rx message without a type comes out as Standard, and the tx cycle of 3 is kept as given.
    QCOMPARE(
        bus.value(QLatin1String("rx")).toArray().at(0).toObject().value(QLatin1String("type")).toString(),
        QStringLiteral("Standard"));
    QCOMPARE(
        bus.value(QLatin1String("tx")).toArray().at(0).toObject().value(QLatin1String("cycle")).toInt(), 3);
    // Check exiting 0 shows that the filled-in defaults make a configuration that check accepts.
    QCOMPARE(runCli({ "check", built }).exitCode, 0);
}

void TestCliBuild::refusals_data()
{
    // Each row changes the dump of the handwritten fixture ("pointer=JSON value") and gives
    // the problems build names, each with the model's text.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("receive identifier twice") << QStringList {
        R"(buses/0/rx/1={"id": "0x123", "type": "Standard", "dlc": 8})"
    } << QStringList { "buses[0].rx[1]: Cannot add this message as it already exists in the receive list." };
    QTest::newRow("transmit on a receive identifier") << QStringList {
        R"(buses/0/tx/1={"id": "0x123", "type": "Standard", "dlc": 8})"
    } << QStringList { "buses[0].tx[1]: Cannot add this message as it already exists in the receive list." };
    QTest::newRow("forward onto a message")
        << QStringList { R"(buses/1/rx/1={"id": "0x200", "type": "Standard", "dlc": 8})" }
        << QStringList {
               "buses[0].rx[0].forwards[0]: Message ID 0x200 already exists in the destination bus."
           };
    QTest::newRow("forward to itself")
        << QStringList { "buses/0/rx/0/forwards/0/bus=0" }
        << QStringList { "buses[0].rx[0].forwards[0]: Invalid destination bus." };
    QTest::newRow("forward to a bus not there")
        << QStringList { "buses/0/rx/0/forwards/0/bus=5" }
        << QStringList {
               "buses[0].rx[0].forwards[0]: Failed to load receive forward message -> invalid can bus "
               "specified 6."
           };
    QTest::newRow("signal length 3") << QStringList { "signals/2/length=3" }
                                     << QStringList { "signals[2]: Invalid length on signal." };
    QTest::newRow("swap on one byte")
        << QStringList { "signals/2/swap=true" }
        << QStringList { "signals[2]: Receive signal swap is set, but the length does not allow it." };
    QTest::newRow("signals out of order")
        << QStringList { "signals/1/id=5" } << QStringList { "signals[1]: Out of order signal definition." };
    QTest::newRow("signal taken twice") << QStringList {
        "buses/1/rx/0/signals=[2, 0]"
    } << QStringList { "buses[1].rx[0].signals[1]: Receive message id 0 is already assigned to a message." };
    QTest::newRow("signal not there")
        << QStringList { "buses/1/rx/0/signals=[9]" }
        << QStringList {
               "buses[1].rx[0].signals[0]: Receive message signal id beyond the range of received signals."
           };
    QTest::newRow("transmit source not there")
        << QStringList { "buses/0/tx/0/signals/0/source=7" }
        << QStringList { "buses[0].tx[0].signals[0]: Indicated signal in transmit message does not exist." };
    QTest::newRow("transmit length not the source's")
        << QStringList { "buses/0/tx/0/signals/0/length=2" }
        << QStringList {
               "buses[0].tx[0].signals[0]: Transmit signal length and receive signal lengths do not match."
           };
    QTest::newRow("unknown mode") << QStringList { R"(buses/2/mode="CAN 3.0")" }
                                  << QStringList { "buses[2]: Invalid mode." };
    QTest::newRow("unknown rate") << QStringList { R"(buses/2/rate="2M")" }
                                  << QStringList { "buses[2]: Invalid baud rate." };
    QTest::newRow("unknown watermark") << QStringList { R"(buses/2/watermark="Most")" }
                                       << QStringList { "buses[2]: Invalid watermark setting." };
    QTest::newRow("statistics identifier beyond standard")
        << QStringList { "buses/0/statsId=2048" }
        << QStringList { "buses[0]: Statistic transmit CAN ID is invalid for bus 1." };
    QTest::newRow("buses out of order")
        << QStringList { "buses/1/index=2" } << QStringList { "buses[1]: Invalid bus." };
    // setAt appends this bus when index 3 is one past the end; the problem names the buses list,
    // not an index.
    QTest::newRow("four buses") << QStringList { R"(buses/3={"mode": "Disabled", "rate": "250K"})" }
                                << QStringList { "buses: Invalid bus definition" };
    QTest::newRow("no DLC") << QStringList { "buses/1/rx/0/dlc=0" }
                            << QStringList { "buses[1].rx[0]: DLC not set for message." };
    QTest::newRow("DLC code 16") << QStringList { "buses/1/rx/0/dlc=16" }
                                 << QStringList { "buses[1].rx[0]: Invalid dlc setting." };
    QTest::newRow("cycle 12") << QStringList { "buses/1/rx/0/cycle=12" }
                              << QStringList { "buses[1].rx[0]: Invalid cycle time setting." };
    QTest::newRow("standard identifier beyond 0x7FF")
        << QStringList { R"(buses/1/rx/0/type="Standard")" }
        << QStringList { "buses[1].rx[0]: Invalid ID for a standard message." };
    QTest::newRow("not an identifier")
        << QStringList { R"(buses/1/rx/0/id="engine")" } << QStringList { "buses[1].rx[0]: Invalid CAN ID." };
    QTest::newRow("unknown field") << QStringList { R"(buses/0/colour="red")" }
                                   << QStringList { R"(buses[0]: unknown field "colour")" };
    QTest::newRow("every problem named in one run")
        << QStringList { "signals/2/length=3", R"(buses/2/mode="CAN 3.0")" }
        << QStringList { "signals[2]: Invalid length on signal.", "buses[2]: Invalid mode." };
}

void TestCliBuild::refusals()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, problems);
    QJsonValue config = dump(m_handwritten);
    for (const QString &change : std::as_const(changes)) {
        // Splits at the first '=', so a value may contain '=' but a pointer cannot.
        const qsizetype equals = change.indexOf(u'=');
        // The value is wrapped in brackets and read as the first array element, so scalars such as
        // 0, true or a quoted string parse; text that is not JSON leaves at(0) undefined and the
        // row fails, naming the change.
        const QJsonValue value
            = QJsonDocument::fromJson("[" + change.mid(equals + 1).toUtf8() + "]").array().at(0);
        QVERIFY2(!value.isUndefined(), qPrintable(change));
        // Example: buses/0/rx/0/forwards/0/bus=0 becomes the keys buses, 0, rx, 0, forwards, 0,
        // bus and the number 0.
        config = setAt(config, change.left(equals).split(u'/'), value);
    }
    const QString json = path(QStringLiteral("refused.json"));
    QVERIFY(write(json, QJsonDocument(config.toObject()).toJson()));
    const QString out = path(QStringLiteral("refused.vxwcfg"));
    // Removes any file left by an earlier row, so the existence check below sees only this run's
    // output.
    QFile::remove(out);
    const CliResult r = runCli({ "build", json, "-o", out });
    // finished rules out a run that did not end normally; build refuses with exit code 1.
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    // stderr must list exactly the row's problems, in order, one per non-empty line; the last row
    // shows that two problems are reported in one run.
    QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts), problems);
    QCOMPARE(r.out, QString());
    QVERIFY(!QFile::exists(out));
}

void TestCliBuild::unreadableInput_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing") << QByteArray() << "Failed to read '%1': No such file or directory";
    QTest::newRow("not JSON") << QByteArray("<vxcangw/>")
                              << "Failed to read '%1': illegal value at character 1";
    QTest::newRow("a list") << QByteArray("[]") << "Failed to read '%1': not a configuration object";
}

void TestCliBuild::unreadableInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString json = path(QStringLiteral("input.json"));
    // Removed first so the missing row really has no file; an empty content leaves it that way,
    // and the other rows write theirs fresh.
    QFile::remove(json);
    if (!content.isEmpty())
        QVERIFY(write(json, content));
    const CliResult r = runCli({ "build", json, "-o", path(QStringLiteral("x.vxwcfg")) });
    QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
    // %1 is the input path; trimmed drops surrounding whitespace such as the final newline.
    QCOMPARE(r.err.trimmed(), error.arg(json));
}

void TestCliBuild::newWithBuses()
{
    const QString out = path(QStringLiteral("fd.vxwcfg"));
    // Bus numbers given to --enable-bus count from 1: buses 1 and 3 are array entries 0 and 2, and
    // entry 1 stays Disabled.
    const CliResult r = runCli({ "new", "--buses", "3", "--enable-bus", "1", "--enable-bus", "3", "--mode",
        "ISO CANFD", "--rate", "500K Nominal/5M Data", "-o", out });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonArray buses = dump(out).value(QLatin1String("buses")).toArray();
    for (int i : { 0, 2 }) {
        QCOMPARE(buses.at(i).toObject().value(QLatin1String("mode")).toString(), QStringLiteral("ISO CANFD"));
        QCOMPARE(buses.at(i).toObject().value(QLatin1String("rate")).toString(),
            QStringLiteral("500K Nominal/5M Data"));
    }
    QCOMPARE(buses.at(1).toObject().value(QLatin1String("mode")).toString(), QStringLiteral("Disabled"));
    // Sendable as it stands: at least one bus is enabled.
    QCOMPARE(runCli({ "check", out }).exitCode, 0);

    const QString classic = path(QStringLiteral("classic.vxwcfg"));
    // Without --mode or --rate an enabled bus gets CAN 2.0B at 250K; --enable-bus 2 is array entry
    // 1.
    QCOMPARE(runCli({ "new", "--buses", "8", "--enable-bus", "2", "-o", classic }).exitCode, 0);
    const QJsonObject bus = dump(classic).value(QLatin1String("buses")).toArray().at(1).toObject();
    QCOMPARE(bus.value(QLatin1String("mode")).toString(), QStringLiteral("CAN 2.0B"));
    QCOMPARE(bus.value(QLatin1String("rate")).toString(), QStringLiteral("250K"));
}

void TestCliBuild::newUsage_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    QTest::newRow("mode without a bus")
        << QStringList { "--mode", "ISO CANFD" } << "--mode and --rate need --enable-bus";
    // The upper bound in the message follows --buses, which is 3 in the base options of every row.
    QTest::newRow("bus 4 of 3") << QStringList { "--enable-bus", "4" }
                                << "--enable-bus must be a bus number from 1 to 3";
    QTest::newRow("mode Disabled") << QStringList { "--enable-bus", "1", "--mode", "Disabled" }
                                   << R"(--mode must be "CAN 2.0B" or "ISO CANFD")";
    QTest::newRow("unknown rate") << QStringList {
        "--enable-bus", "1", "--rate", "2M"
    } << R"(--rate must be one of "100K", "250K", "500K", "1M", "500K Nominal/2M Data", "500K Nominal/5M Data")";
    // Mode and rate are each accepted alone; only the pair is refused.
    QTest::newRow("an FD rate on a CAN 2.0B bus")
        << QStringList { "--enable-bus", "1", "--mode", "CAN 2.0B", "--rate", "500K Nominal/2M Data" }
        << R"(--rate "500K Nominal/2M Data" does not go with --mode "CAN 2.0B")";
}

void TestCliBuild::newUsage()
{
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    const QString out = path(QStringLiteral("usage.vxwcfg"));
    // Each row's options are appended to a base that asks for three buses and an output path.
    const CliResult r = runCli(QStringList { "new", "--buses", "3", "-o", out } + options);
    // A usage error exits 2 with the message prefixed by vxgw: and ending in (see --help), and no
    // file is written.
    QVERIFY2(r.exitCode == 2, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("vxgw: %1 (see --help)\n").arg(error));
    QVERIFY(!QFile::exists(out));
}

QTEST_GUILESS_MAIN(TestCliBuild)
#include "tst_cli_build.moc"
