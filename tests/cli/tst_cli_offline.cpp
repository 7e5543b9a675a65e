/*
 * Runs the command-line program's offline commands as separate processes on configuration files in
 * a temporary home, with a handwritten fixture as the reference input. Most checks go through
 * dump(), which runs the dump command and parses its JSON, so saved files are compared by content;
 * expectedDump() spells out the full JSON the fixture must give. initTestCase must run first: it
 * creates the temporary home behind path() and finds the fixture. Failing cases check the exit
 * status, the exact stderr text, an empty stdout, and that no output file appears or an existing
 * one keeps its bytes.
 */
#include "support/clirun.h"
#include "support/tempenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QtEndian>

using vx::test::CliResult;
using vx::test::runCli;

// vxgw new, dump, image, digest, check and convert, run as a user would.
class TestCliOffline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void help();
    void usageErrors_data();
    void usageErrors();
    void newConfiguration();
    void dumpSchema();
    void dumpRoundTrip();
    void dumpUnassignedSignal();
    void loadFailures_data();
    void loadFailures();
    void image();
    void digest();
    void check_data();
    void check();
    void convert();
    void outputFailures();
    void trace();
    void conventions_data();
    void conventions();
    void globalOptionsBeforeTheCommand();

private:
    // Absolute path of a file in the temporary home; valid only once initTestCase has created
    // m_home.
    QString path(const QString &name) const { return m_home->path() + u'/' + name; }
    // Whole content of a file, or an empty array when it cannot be opened, so a missing file and
    // an empty one look alike.
    static QByteArray readAll(const QString &path);
    // True only when the file opened and every byte was written; Truncate replaces any earlier
    // content.
    static bool write(const QString &path, const QByteArray &bytes);
    // Parsed JSON from the dump command, or an empty object after a warning when the command fails
    // or its output is not JSON, so the next comparison fails with the reason logged.
    QJsonObject dump(const QString &file);

    std::unique_ptr<vx::test::TempHome> m_home;
    // Path of the handwritten fixture configuration, which the tests read but never write.
    QString m_handwritten;
};

QByteArray TestCliOffline::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestCliOffline::write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QJsonObject TestCliOffline::dump(const QString &file)
{
    const CliResult r = runCli({ QStringLiteral("dump"), file });
    if (r.exitCode != 0) {
        qWarning("%s", qPrintable(r.describe()));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    // A parse error is only logged; object() of an unparsed document is empty.
    if (error.error != QJsonParseError::NoError)
        qWarning("%s", qPrintable(error.errorString()));
    return document.object();
}

void TestCliOffline::initTestCase()
{
    m_home = std::make_unique<vx::test::TempHome>();
    // QFINDTESTDATA gives an empty string when the file is not found, which fails the check below.
    m_handwritten = QFINDTESTDATA("../config/data/handwritten.vxwcfg");
    QVERIFY(QFile::exists(m_handwritten));
}

void TestCliOffline::help()
{
    const CliResult all = runCli({ QStringLiteral("--help") });
    QCOMPARE(all.exitCode, 0);
    // Each offline command must appear in the general help as an indented word followed by a
    // space, e.g. "  new ".
    for (const char *command : { "new", "dump", "image", "digest", "check", "convert" })
        QVERIFY2(all.out.contains(QLatin1String("  ") + QLatin1String(command) + u' '), command);
    // Help for one command lists its own options: check's includes --max-signals.
    const CliResult one = runCli({ QStringLiteral("check"), QStringLiteral("--help") });
    QCOMPARE(one.exitCode, 0);
    QVERIFY2(one.out.contains(QLatin1String("--max-signals")), qPrintable(one.describe()));
}

void TestCliOffline::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Never created: every row fails on its arguments alone.
    const QString f = QStringLiteral("x.vxwcfg");
    QTest::newRow("new without buses") << QStringList { QStringLiteral("new"), QStringLiteral("-o"), f };
    QTest::newRow("new without output")
        << QStringList { QStringLiteral("new"), QStringLiteral("--buses"), QStringLiteral("3") };
    // Only some bus counts are accepted; 5 is not one of them.
    QTest::newRow("new with 5 buses") << QStringList { QStringLiteral("new"), QStringLiteral("--buses"),
        QStringLiteral("5"), QStringLiteral("-o"), f };
    QTest::newRow("dump without file") << QStringList { QStringLiteral("dump") };
    QTest::newRow("dump with two files") << QStringList { QStringLiteral("dump"), f, f };
    QTest::newRow("image without output") << QStringList { QStringLiteral("image"), f };
    QTest::newRow("digest with unknown option")
        << QStringList { QStringLiteral("digest"), QStringLiteral("--bogus"), f };
    // A limit must be a number.
    QTest::newRow("check with a bad limit")
        << QStringList { QStringLiteral("check"), f, QStringLiteral("--max-tx"), QStringLiteral("many") };
    QTest::newRow("convert without buses")
        << QStringList { QStringLiteral("convert"), f, QStringLiteral("-o"), f };
}

void TestCliOffline::usageErrors()
{
    QFETCH(QStringList, arguments);
    const CliResult r = runCli(arguments);
    QVERIFY2(r.exitCode == 2, qPrintable(r.describe()));
    QVERIFY(r.out.isEmpty());
    // Only the pointer to --help is required in stderr, not a particular text.
    QVERIFY(r.err.contains(QLatin1String("see --help")));
}

void TestCliOffline::newConfiguration()
{
    const QString out = path(QStringLiteral("Fresh.vxwcfg"));
    const CliResult r = runCli(
        { QStringLiteral("new"), QStringLiteral("--buses"), QStringLiteral("8"), QStringLiteral("-o"), out });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    // The saved file uses LF line endings only, with no carriage returns.
    QVERIFY(!readAll(out).contains('\r'));
    const QJsonObject config = dump(out);
    // The name comes from the output file name without its extension.
    QCOMPARE(config.value(QLatin1String("name")).toString(), QStringLiteral("Fresh"));
    QCOMPARE(config.value(QLatin1String("signals")).toArray().size(), 0);
    const QJsonArray buses = config.value(QLatin1String("buses")).toArray();
    QCOMPARE(buses.size(), 8);
    const QJsonObject last = buses.last().toObject();
    // Bus indices count from 0, so the last of 8 is 7; its values are a new bus's defaults.
    QCOMPARE(last.value(QLatin1String("index")).toInt(), 7);
    QCOMPARE(last.value(QLatin1String("mode")).toString(), QStringLiteral("Disabled"));
    QCOMPARE(last.value(QLatin1String("rate")).toString(), QStringLiteral("250K"));
    QCOMPARE(last.value(QLatin1String("txEnable")).toBool(), true);
    QCOMPARE(last.value(QLatin1String("watermark")).toString(), QStringLiteral("Half"));
}

// Full dump of the handwritten fixture: three signals and three buses, the first two holding its
// messages and the third all defaults.
static QJsonObject expectedDump()
{
    // One entry of the top-level signal list, naming its bus and the identifier text of its
    // message; the mask is hex text.
    auto signal = [](int id, const char *name, int bus, const char *message, int offset, int length,
                      const char *mask, int shift, bool swap) {
        return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("name"), QLatin1String(name) },
            { QStringLiteral("bus"), bus }, { QStringLiteral("message"), QLatin1String(message) },
            { QStringLiteral("offset"), offset }, { QStringLiteral("length"), length },
            { QStringLiteral("mask"), QLatin1String(mask) }, { QStringLiteral("shift"), shift },
            { QStringLiteral("swap"), swap } };
    };
    // Fields common to receive and transmit messages; callers add signals and, for receive
    // messages, forwards.
    auto message = [](const char *id, const char *type, int dlc, int cycle, bool fd) {
        return QJsonObject { { QStringLiteral("id"), QLatin1String(id) },
            { QStringLiteral("type"), QLatin1String(type) }, { QStringLiteral("dlc"), dlc },
            { QStringLiteral("cycle"), cycle }, { QStringLiteral("fd"), fd } };
    };
    // A bus with empty rx, tx and forwardedIn arrays, which callers overwrite with insert where
    // the bus has content.
    auto bus = [](int index, const char *mode, const char *rate, bool term, bool stats, int statsId,
                   bool txEnable, bool busLoad, const char *name, const char *watermark) {
        return QJsonObject { { QStringLiteral("index"), index },
            { QStringLiteral("mode"), QLatin1String(mode) }, { QStringLiteral("rate"), QLatin1String(rate) },
            { QStringLiteral("termination"), term }, { QStringLiteral("sendStats"), stats },
            { QStringLiteral("statsId"), statsId }, { QStringLiteral("txEnable"), txEnable },
            { QStringLiteral("busLoad"), busLoad }, { QStringLiteral("name"), QString::fromUtf8(name) },
            { QStringLiteral("watermark"), QLatin1String(watermark) }, { QStringLiteral("rx"), QJsonArray() },
            { QStringLiteral("tx"), QJsonArray() }, { QStringLiteral("forwardedIn"), QJsonArray() } };
    };

    // Receive message 0x123 on bus 0 carries signals 0 and 1 by id and forwards one message,
    // 0x200, onto bus 1.
    QJsonObject rx0 = message("0x123", "Standard", 8, 3, false);
    rx0.insert(QStringLiteral("signals"), QJsonArray { 0, 1 });
    rx0.insert(QStringLiteral("forwards"),
        QJsonArray {
            QJsonObject { { QStringLiteral("bus"), 1 }, { QStringLiteral("id"), QStringLiteral("0x200") },
                { QStringLiteral("type"), QStringLiteral("Standard") }, { QStringLiteral("fd"), false },
                { QStringLiteral("count"), 1 }, { QStringLiteral("dwords"), 2 } } });
    // Transmit message on bus 0 with an extended identifier; each of its two signal entries names
    // a source and its own offset, length, mask, shift and swap.
    QJsonObject tx0 = message("0x00000100", "Extended", 8, 5, false);
    tx0.insert(QStringLiteral("signals"),
        QJsonArray {
            QJsonObject { { QStringLiteral("source"), 1 }, { QStringLiteral("offset"), 4 },
                { QStringLiteral("length"), 4 }, { QStringLiteral("mask"), QStringLiteral("ffffffff") },
                { QStringLiteral("shift"), 0 }, { QStringLiteral("swap"), false } },
            QJsonObject { { QStringLiteral("source"), 0 }, { QStringLiteral("offset"), 0 },
                { QStringLiteral("length"), 2 }, { QStringLiteral("mask"), QStringLiteral("ff") },
                { QStringLiteral("shift"), 0 }, { QStringLiteral("swap"), true } } });
    QJsonObject bus0 = bus(0, "CAN 2.0B", "1M", true, true, 0x1A0, false, true, "Engine & body", "Quarter");
    bus0.insert(QStringLiteral("rx"), QJsonArray { rx0 });
    bus0.insert(QStringLiteral("tx"), QJsonArray { tx0 });

    // Bus 1 receives an extended FD message with dlc 15, carrying signal 2 and forwarding nothing.
    QJsonObject rx1 = message("0x18FF0001", "Extended", 15, 10, true);
    rx1.insert(QStringLiteral("signals"), QJsonArray { 2 });
    rx1.insert(QStringLiteral("forwards"), QJsonArray());
    QJsonObject bus1 = bus(1, "ISO CANFD", "500K Nominal/5M Data", false, false, 0, true, false, "", "Off");
    bus1.insert(QStringLiteral("rx"), QJsonArray { rx1 });
    // Bus 1 lists the message that bus 0's rx0 forwards into it: 0x200 with dlc 8.
    bus1.insert(QStringLiteral("forwardedIn"),
        QJsonArray { QJsonObject { { QStringLiteral("id"), QStringLiteral("0x200") },
            { QStringLiteral("type"), QStringLiteral("Standard") }, { QStringLiteral("dlc"), 8 },
            { QStringLiteral("fd"), false } } });

    // The third bus keeps the values newConfiguration checks for a new bus: Disabled, 250K,
    // txEnable on and Half.
    return QJsonObject {
        { QStringLiteral("name"), QStringLiteral("Test bench") },
        { QStringLiteral("serial"), 0 },
        { QStringLiteral("signals"),
            QJsonArray { signal(0, "speed", 0, "0x123", 0, 2, "ffff", 0, false),
                signal(1, "engine.rpm.value", 0, "0x123", 2, 4, "fffff0", 4, true),
                signal(2, "gear", 1, "0x18FF0001", 0, 1, "f", 0, false) } },
        { QStringLiteral("buses"),
            QJsonArray { bus0, bus1, bus(2, "Disabled", "250K", false, false, 0, true, false, "", "Half") } },
    };
}

void TestCliOffline::dumpSchema()
{
    const QJsonObject actual = dump(m_handwritten);
    const QJsonObject expected = expectedDump();
    // Comparing the serialised text rather than the objects makes a mismatch show both documents
    // as text.
    QCOMPARE(QJsonDocument(actual).toJson(), QJsonDocument(expected).toJson());
}

void TestCliOffline::dumpRoundTrip()
{
    // Saved by the program (with its block) and read back: the same configuration.
    const QString saved = path(QStringLiteral("Round trip.vxwcfg"));
    // Converting to 3 buses, the fixture's own count, writes the file through the program's own
    // saver.
    const CliResult r = runCli({ QStringLiteral("convert"), m_handwritten, QStringLiteral("--buses"),
        QStringLiteral("3"), QStringLiteral("-o"), saved });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QJsonObject expected = expectedDump();
    // Only the name differs, taken from the saved file's name.
    expected.insert(QStringLiteral("name"), QStringLiteral("Round trip"));
    QCOMPARE(QJsonDocument(dump(saved)).toJson(), QJsonDocument(expected).toJson());
}

void TestCliOffline::dumpUnassignedSignal()
{
    QByteArray text = readAll(m_handwritten);
    QVERIFY(text.contains("<signal id=\"2\"/>"));
    // Removing the element that assigns signal 2 leaves gear with no message.
    text.replace("<signal id=\"2\"/>", "");
    const QString file = path(QStringLiteral("unassigned.vxwcfg"));
    QVERIFY(write(file, text));
    const QJsonObject gear = dump(file).value(QLatin1String("signals")).toArray().at(2).toObject();
    QCOMPARE(gear.value(QLatin1String("name")).toString(), QStringLiteral("gear"));
    // toInt(-1) and toString("absent") tell a missing key from a present 0 or empty string: gear
    // stays on bus 0 with an empty message.
    QCOMPARE(gear.value(QLatin1String("bus")).toInt(-1), 0);
    QCOMPARE(gear.value(QLatin1String("message")).toString(QStringLiteral("absent")), QString());
}

void TestCliOffline::loadFailures_data()
{
    // content selects the setup: empty means no file at all, "<directory>" a folder at that path,
    // and anything else the file's bytes.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    // The error text after the colon is the system's for the first two rows and the loader's for
    // the rest.
    QTest::newRow("missing") << QByteArray() << QStringLiteral("No such file or directory");
    QTest::newRow("a directory") << QByteArray("<directory>") << QStringLiteral("Is a directory");
    QTest::newRow("not a configuration")
        << QByteArray("plain text\n") << QStringLiteral("Not a valid VX CAN GW configuration.");
    // A version the loader does not accept.
    QTest::newRow("version 2.0") << QByteArray("<vxcangw version=\"2.0\"/>")
                                 << QStringLiteral("Invalid version.");
    // A known version with a serial that is not a number.
    QTest::newRow("bad number") << QByteArray("<vxcangw version=\"1.2\"><device serial=\"x\"/></vxcangw>")
                                << QStringLiteral("Failed to read serial number.");
}

void TestCliOffline::loadFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    const QString file = path(QStringLiteral("bad.vxwcfg"));
    // Both the file and a folder of the same name from an earlier row are cleared.
    QFile::remove(file);
    QDir(file).removeRecursively();
    if (content == "<directory>")
        QVERIFY(QDir().mkpath(file));
    else if (!content.isEmpty())
        QVERIFY(write(file, content));
    // Every command that loads a configuration, with or without an output or a device, must fail
    // the same way on the same file.
    for (const QStringList &arguments : { QStringList { QStringLiteral("dump"), file },
             QStringList {
                 QStringLiteral("image"), file, QStringLiteral("-o"), path(QStringLiteral("bad.img")) },
             QStringList { QStringLiteral("check"), file }, QStringList { QStringLiteral("digest"), file },
             // Read before any connection is made.
             QStringList {
                 QStringLiteral("send"), file, QStringLiteral("--device"), QStringLiteral("[::1]:1") },
             QStringList { QStringLiteral("convert"), file, QStringLiteral("--buses"), QStringLiteral("8"),
                 QStringLiteral("-o"), path(QStringLiteral("bad-8.vxwcfg")) } }) {
        const CliResult r = runCli(arguments);
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
        QCOMPARE(r.err.trimmed(), QStringLiteral("Failed to load configuration '%1': %2").arg(file, error));
        QVERIFY(r.out.isEmpty());
    }
    // Neither command that names an output leaves one behind.
    QVERIFY(!QFile::exists(path(QStringLiteral("bad.img"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("bad-8.vxwcfg"))));
    // The folder row's directory is removed so later rows and tests can use the name.
    QDir(file).removeRecursively();
}

void TestCliOffline::image()
{
    const QString out = path(QStringLiteral("hand.img"));
    const CliResult r = runCli({ QStringLiteral("image"), m_handwritten, QStringLiteral("-o"), out });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QByteArray bytes = readAll(out);
    // More than the 20 header bytes checked below.
    QVERIFY(bytes.size() > 20);
    // The first four bytes must equal a fixed magic value.
    QCOMPARE(bytes.left(4), QByteArray::fromHex("43215747"));
    // Two little-endian header words that must read 3 for this fixture.
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), 3u);
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 8), 3u);
    // The word at offset 12 counts the bytes after a 20-byte header: a 120-byte image would carry
    // 100.
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 12), quint32(bytes.size() - 20));
    // The command writes its output only: no debug copy under Documents.
    QVERIFY(!QFile::exists(m_home->documents() + QStringLiteral("/Velantrix/confg.ser")));
}

void TestCliOffline::digest()
{
    const QString saved = path(QStringLiteral("digest.vxwcfg"));
    // A configuration saved by new, so its digest can be worked out from its bytes.
    QVERIFY(runCli({ QStringLiteral("new"), QStringLiteral("--buses"), QStringLiteral("3"),
                       QStringLiteral("-o"), saved })
                .exitCode
        == 0);
    const QByteArray content = readAll(saved);
    const CliResult r = runCli({ QStringLiteral("digest"), saved });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    // The printed digest is the lowercase hex SHA-256 of the file without its last 96 bytes.
    QCOMPARE(r.out.trimmed().toLatin1(),
        QCryptographicHash::hash(content.chopped(96), QCryptographicHash::Sha256).toHex());

    // Only a configuration has a digest: anything else is refused with the reader's text.
    const QString shortFile = path(QStringLiteral("short.vxwcfg"));
    // 96 bytes leave nothing to hash and are not a valid configuration, so the loader's text is
    // printed with status 1.
    QVERIFY(write(shortFile, QByteArray(96, 'x')));
    const CliResult tooShort = runCli({ QStringLiteral("digest"), shortFile });
    QCOMPARE(tooShort.exitCode, 1);
    QVERIFY(tooShort.out.isEmpty());
    QCOMPARE(tooShort.err.trimmed(),
        QStringLiteral("Failed to load configuration '%1': Not a valid VX CAN GW configuration.")
            .arg(shortFile));

    // A name that was never written: the system's not-found text.
    const QString none = path(QStringLiteral("none.vxwcfg"));
    const CliResult missing = runCli({ QStringLiteral("digest"), none });
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.out.isEmpty());
    QCOMPARE(missing.err.trimmed(),
        QStringLiteral("Failed to load configuration '%1': No such file or directory").arg(none));
}

void TestCliOffline::check_data()
{
    // The fixture has 3 buses, 3 signals, one receive message on each of buses 1 and 2, and one
    // transmit message on bus 1.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("problems");
    QTest::newRow("within the defaults") << QStringList() << QStringList();
    // Declaring a device with 8 buses makes the 3-bus fixture mismatch, reported as one line.
    QTest::newRow("device with 8 buses")
        << QStringList { QStringLiteral("--buses"), QStringLiteral("8") }
        << QStringList { QStringLiteral(
               "This configuration is setup for 3 CAN Bus, but the device only supports 8 CAN Bus.") };
    // 3 signals against a limit of 2.
    QTest::newRow("two signals allowed")
        << QStringList { QStringLiteral("--max-signals"), QStringLiteral("2") }
        << QStringList { QStringLiteral("Maximum signal count exceeded: 3 of 2 allowed.") };
    // Buses 1 and 2 each hold one receive message and exceed a limit of 0; bus 3 holds none and
    // gets no line.
    QTest::newRow("no receive message allowed")
        << QStringList { QStringLiteral("--max-rx"), QStringLiteral("0") }
        << QStringList { QStringLiteral("CAN Bus 1 exceeds the receive message limit of 0 [1]."),
               QStringLiteral("CAN Bus 2 exceeds the receive message limit of 0 [1].") };
    QTest::newRow("no transmit message allowed")
        << QStringList { QStringLiteral("--max-tx"), QStringLiteral("0") }
        << QStringList { QStringLiteral("CAN Bus 1 exceeds the transmit message limit of 0 [1]."),
               QStringLiteral("CAN Bus 2 exceeds the transmit message limit of 0 [0].") };
}

void TestCliOffline::check()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, problems);
    const CliResult r = runCli(QStringList { QStringLiteral("check"), m_handwritten } + options);
    QVERIFY2(r.finished, qPrintable(r.describe()));
    // Status 1 exactly when a problem is expected, each problem on its own stdout line in the
    // listed order.
    QCOMPARE(r.exitCode, problems.isEmpty() ? 0 : 1);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, problems);
}

void TestCliOffline::convert()
{
    const QString varo = path(QStringLiteral("varo.vxwcfg"));
    const QString lumo = path(QStringLiteral("lumo.vxwcfg"));
    // 3 buses to 8 and back to 3: the bus count follows --buses each time while all 3 signals
    // survive both conversions.
    CliResult r = runCli({ QStringLiteral("convert"), m_handwritten, QStringLiteral("--buses"),
        QStringLiteral("8"), QStringLiteral("-o"), varo });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(dump(varo).value(QLatin1String("buses")).toArray().size(), 8);
    r = runCli({ QStringLiteral("convert"), varo, QStringLiteral("--buses"), QStringLiteral("3"),
        QStringLiteral("-o"), lumo });
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonObject back = dump(lumo);
    QCOMPARE(back.value(QLatin1String("buses")).toArray().size(), 3);
    QCOMPARE(back.value(QLatin1String("signals")).toArray().size(), 3);
}

void TestCliOffline::outputFailures()
{
    // Saving into a folder that does not exist reports the system's text after the path.
    const QString noFolderPath = path(QStringLiteral("missing/x.vxwcfg"));
    const CliResult noFolder = runCli({ QStringLiteral("new"), QStringLiteral("--buses"), QStringLiteral("3"),
        QStringLiteral("-o"), noFolderPath });
    QCOMPARE(noFolder.exitCode, 1);
    QCOMPARE(noFolder.err.trimmed(),
        QStringLiteral("Failed to save configuration '%1': No such file or directory").arg(noFolderPath));

    // Image output failures use a different message from configuration saves.
    const QString imagePath = path(QStringLiteral("missing/x.img"));
    const CliResult imageNoFolder
        = runCli({ QStringLiteral("image"), m_handwritten, QStringLiteral("-o"), imagePath });
    QCOMPARE(imageNoFolder.exitCode, 1);
    QCOMPARE(imageNoFolder.err.trimmed(),
        QStringLiteral("Cannot write '%1': No such file or directory").arg(imagePath));

    // A folder where the file would go; a file where a folder would be.
    const CliResult onFolder = runCli({ QStringLiteral("new"), QStringLiteral("--buses"), QStringLiteral("3"),
        QStringLiteral("-o"), m_home->path() });
    QCOMPARE(onFolder.exitCode, 1);
    QCOMPARE(onFolder.err.trimmed(),
        QStringLiteral("Failed to save configuration '%1': Is a directory").arg(m_home->path()));
    const QString underFile = m_handwritten + QStringLiteral("/x.img");
    const CliResult imageUnderFile
        = runCli({ QStringLiteral("image"), m_handwritten, QStringLiteral("-o"), underFile });
    QCOMPARE(imageUnderFile.exitCode, 1);
    QCOMPARE(
        imageUnderFile.err.trimmed(), QStringLiteral("Cannot write '%1': Not a directory").arg(underFile));
    // Checked before any connection is made.
    const QString retrieved = path(QStringLiteral("missing/back.vxwcfg"));
    const CliResult retrieve = runCli({ QStringLiteral("retrieve"), QStringLiteral("--device"),
        QStringLiteral("[::1]:1"), QStringLiteral("-o"), retrieved });
    QCOMPARE(retrieve.exitCode, 1);
    QCOMPARE(retrieve.err.trimmed(),
        QStringLiteral("Cannot write '%1': No such file or directory").arg(retrieved));

    // A failed conversion leaves the user's file as it was.
    const QString kept = path(QStringLiteral("kept.vxwcfg"));
    QVERIFY(write(kept, "user data"));
    const QString broken = path(QStringLiteral("broken.vxwcfg"));
    // A root element alone, which the loader refuses, so the conversion fails before the output is
    // touched.
    QVERIFY(write(broken, "<vxcangw/>"));
    const CliResult r = runCli({ QStringLiteral("convert"), broken, QStringLiteral("--buses"),
        QStringLiteral("8"), QStringLiteral("-o"), kept });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(readAll(kept), QByteArray("user data"));
}

void TestCliOffline::trace()
{
    // -v writes a loading trace to stderr, with lines such as Config 1.3 and Loading CAN Bus 3;
    // only those two are checked.
    const CliResult r = runCli({ QStringLiteral("dump"), QStringLiteral("-v"), m_handwritten });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QLatin1String("Config 1.3")), qPrintable(r.err));
    QVERIFY(r.err.contains(QLatin1String("Loading CAN Bus 3")));
}

void TestCliOffline::conventions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // Both --version and the version command print this one line.
    const QString version = QStringLiteral("vxgw 1.0, carried firmware 2.4.1b317\n");
    QTest::newRow("--version") << QStringList { "--version" } << 0 << version << QString();
    // -q before the command is accepted and does not silence the version line.
    QTest::newRow("-q before the command") << QStringList { "-q", "version" } << 0 << version << QString();
    // An unknown option before the command is a usage error naming where it stood.
    QTest::newRow("an unknown option before the command") << QStringList { "--bogus",
        "version" } << 2 << QString() << "vxgw: unknown option \"--bogus\" before the command (see --help)\n";
    // retrieve needs --output even with its --device given.
    QTest::newRow("a missing required option") << QStringList { "retrieve", "--device", "[::1]:1" } << 2
                                               << QString() << "vxgw: missing --output (see --help)\n";
    QTest::newRow("a missing --device")
        << QStringList { "stats" } << 2 << QString() << "vxgw: missing --device (see --help)\n";
    // decode-log needs --output besides its input file.
    QTest::newRow("a missing output of decode-log")
        << QStringList { "decode-log", "x.img" } << 2 << QString() << "vxgw: missing --output (see --help)\n";
}

void TestCliOffline::conventions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliResult r = runCli(arguments);
    QVERIFY2(r.finished && r.exitCode == exitCode, qPrintable(r.describe()));
    // stdout and stderr are compared exactly, so any extra line fails.
    QCOMPARE(r.out, out);
    QCOMPARE(r.err, err);
}

void TestCliOffline::globalOptionsBeforeTheCommand()
{
    // -v before the command traces as -v after it does.
    const CliResult r = runCli({ QStringLiteral("-v"), QStringLiteral("dump"), m_handwritten });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.contains(QLatin1String("Config 1.3")), qPrintable(r.err));
    // version --json prints indented JSON with sorted keys and a final newline, compared byte for
    // byte.
    QCOMPARE(runCli({ QStringLiteral("version"), QStringLiteral("--json") }).out,
        QStringLiteral(
            "{\n    \"carriedFirmware\": {\n        \"build\": 317,\n        \"major\": 2,\n        "
            "\"minor\": 4,\n        \"patch\": 1,\n        \"text\": \"2.4.1b317\"\n    },\n    "
            "\"program\": \"1.0\"\n}\n"));
}

QTEST_GUILESS_MAIN(TestCliOffline)
#include "tst_cli_offline.moc"
