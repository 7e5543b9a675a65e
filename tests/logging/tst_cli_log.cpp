/*
 * Runs the command-line tool's log and decode-log commands as a separate process against a
 * SimProcess gateway simulator, then checks stdout, stderr, the exit code and the files written.
 * Expected file contents come from a local vx::sim::LogStore built with the same size and fault
 * options the simulator was started with, so these checks hold only while generate gives the same
 * log for the same arguments. log prints one path per line, the image first and its decoded text
 * second, plus a reset line when --erase succeeds; --json prints one object instead. decode-log is
 * fed hand-built images made with logPacket.
 */
#include "logpackets.h"
#include "ops/logimage.h"
#include "sim/logstore.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using vx::test::CliResult;
using vx::test::SimProcess;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The gateway's log for these options, as the simulator makes it.
vx::sim::LogStore expectedLog(quint32 size, bool faults)
{
    vx::sim::LogStore log;
    log.generate(size, faults);
    return log;
}

} // namespace

class TestCliLog : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before every test function, so each one starts with this requirement
    // checked.
    void init() { VX_REQUIRE_NETNS(); }
    void unload_data();
    void unload();
    void defaultFolderAndErase();
    void folderCheckedFirst_data();
    void folderCheckedFirst();
    void json();
    void failures_data();
    void failures();
    void decodeLog();
};

void TestCliLog::unload_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<bool>("faults");
    // Each row gives the simulator's --log-size and whether --log-faults is added; the zero row
    // checks that an empty log still yields both files.
    QTest::newRow("a few packets") << 3000u << false;
    QTest::newRow("many packets") << 60000u << false;
    QTest::newRow("repeated and damaged packets") << 20000u << true;
    QTest::newRow("empty log") << 0u << false;
}

void TestCliLog::unload()
{
    QFETCH(quint32, size);
    QFETCH(bool, faults);
    QStringList options { QStringLiteral("--log-size"), QString::number(size) };
    if (faults)
        options << QStringLiteral("--log-faults");
    SimProcess sim(options);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir dir;
    // The files go to the temporary folder given with -o, not the default folder.
    const CliResult r = vx::test::runCli({ "log", "--device", sim.device(), "-o", dir.path() });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const QStringList paths = r.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(paths.size(), 2);
    QVERIFY(paths.at(0).endsWith(QLatin1String(".img")));
    QVERIFY(paths.at(1).endsWith(QLatin1String(".img.txt")));
    // Only the image's folder is compared here; the text path is tied to it by its .img.txt
    // ending.
    QCOMPARE(QFileInfo(paths.at(0)).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());

    const vx::sim::LogStore log = expectedLog(size, faults);
    const QByteArray image = readAll(paths.at(0));
    if (faults) {
        // One unload packet came twice; the image holds it twice.
        QCOMPARE(image.size(), log.storage().size() + vx::sim::LogStore::UnloadPacketSize);
        // Faults also damage a packet, so the readable text is shorter than what was generated.
        QVERIFY(log.readableText().size() < log.text().size());
    } else {
        // Without faults the image is the simulator's storage byte for byte, and every generated
        // line survives decoding.
        QCOMPARE(image, log.storage());
        QCOMPARE(log.readableText(), log.text());
    }
    // In both cases the text file holds the decoded, readable text rather than the raw generated
    // text.
    QCOMPARE(readAll(paths.at(1)), log.readableText());
}

void TestCliLog::defaultFolderAndErase()
{
    // With no -o the tool uses Documents/Velantrix/img under this home; the folder must already
    // exist, since folderCheckedFirst shows that a missing one is an error.
    vx::test::TempHome home;
    const QString folder = QDir(home.documents()).filePath(QStringLiteral("Velantrix/img"));
    QVERIFY(QDir().mkpath(folder));
    SimProcess sim({ QStringLiteral("--log-size"), QStringLiteral("2000") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    CliResult r = vx::test::runCli({ "log", "--device", sim.device(), "--erase" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    // Two paths and, because of --erase, a third line confirming the reset.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(QFileInfo(lines.at(0)).absolutePath(), folder);
    QCOMPARE(QFileInfo(lines.at(1)).absolutePath(), folder);
    QCOMPARE(lines.at(2), QStringLiteral("Diagnostic logging has been reset."));
    // The image and its text share one name.
    QCOMPARE(lines.at(1), lines.at(0) + QStringLiteral(".txt"));
    // With no faults the readable text equals the generated text, so the raw text is the expected
    // content.
    QCOMPARE(readAll(lines.at(1)), expectedLog(2000, false).text());

    // The log is gone: the next unload is empty, and there is nothing to erase.
    r = vx::test::runCli({ "log", "--device", sim.device(), "--erase" });
    // The second run still prints both paths and writes both files empty, but the failed erase
    // makes the exit code 1.
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("Failed to erase diagnostic logging.\n"));
    const QStringList empty = r.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(empty.size(), 2);
    QCOMPARE(readAll(empty.at(0)), QByteArray());
    QCOMPARE(readAll(empty.at(1)), QByteArray());
}

void TestCliLog::folderCheckedFirst_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    // An empty output means no -o is passed and the default folder is checked, and the error then
    // adds the -o hint; %1 is filled with the temporary home path.
    QTest::newRow("the log image folder missing")
        << QString()
        << "Cannot write to the log image folder '%1/Documents/Velantrix/img': No such file or directory "
           "(give a folder with -o DIR)";
    QTest::newRow("a folder that is not there")
        << "%1/none"
        << "Cannot write to the folder '%1/none': No such file or directory";
    // The file this row names is created by folderCheckedFirst before the command runs.
    QTest::newRow("a file, not a folder") << "%1/file"
                                          << "Cannot write to the folder '%1/file': Not a directory";
}

void TestCliLog::folderCheckedFirst()
{
    QFETCH(QString, output);
    QFETCH(QString, error);
    vx::test::TempHome home;
    QFile file(home.path() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // -v is passed with the log size so the simulator's output can be searched for a connection
    // line below.
    SimProcess sim({ QStringLiteral("--log-size"), QStringLiteral("2000"), QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // --erase is passed too, so a folder error must also stop the erase from reaching the gateway.
    QStringList arguments { "log", "--device", sim.device(), "--erase" };
    if (!output.isEmpty())
        arguments << "-o" << output.arg(home.path());
    const CliResult r = vx::test::runCli(arguments);
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, error.arg(home.path()) + QLatin1Char('\n'));
    // Nothing was asked of the gateway, and no folder was made.
    QVERIFY2(!sim.output().contains(QLatin1String("connection from")), qPrintable(sim.output()));
    // The default folder is not created along the way, even when it is the one reported missing.
    QVERIFY(!QFileInfo::exists(home.documents() + QStringLiteral("/Velantrix")));
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/none")));
}

void TestCliLog::json()
{
    SimProcess sim({ QStringLiteral("--log-size"), QStringLiteral("3000") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir dir;
    const CliResult r = vx::test::runCli({ "log", "--device", sim.device(), "-o", dir.path(), "--json" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // Output that is not valid JSON gives an empty object, and the checks below then fail.
    const QJsonObject result = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QString image = result.value(QLatin1String("image")).toString();
    QCOMPARE(QFileInfo(image).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QCOMPARE(result.value(QLatin1String("text")).toString(), image + QStringLiteral(".txt"));
    // bytes must equal the image file's real size on disk.
    QCOMPARE(result.value(QLatin1String("bytes")).toInteger(), readAll(image).size());
    QVERIFY(result.value(QLatin1String("packets")).toInt() > 0);
    // The default of true makes a missing erased key fail the check instead of passing as false.
    QCOMPARE(result.value(QLatin1String("erased")).toBool(true), false);
}

void TestCliLog::failures_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QString>("error");
    // --reject makes the simulator refuse a command code with the given status; the message prints
    // status, code and a third word as eight hex digits, so 53 shows as 00000035 and 57 as
    // 00000039.
    QTest::newRow("unload refused") << QStringList {
        "--reject", "0x1120:53"
    } << "Error while unloading logging: Error retreiving logging: 00000035 00001120 00000000";
    QTest::newRow("packets refused") << QStringList {
        "--reject", "0x1121:57"
    } << "Error while unloading logging: Error retreiving logging: 00000039 00001121 00000000";
    // --ignore leaves a command unanswered, so the tool reports a timeout named after the step it
    // was waiting on.
    QTest::newRow("no status") << QStringList { "--ignore", "0x111F" }
                               << "Timed out attempting to retrieve logging status.";
    QTest::newRow("no packets") << QStringList { "--ignore", "0x1121" } << "Timed out retrieving logging.";
}

void TestCliLog::failures()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QString, error);
    SimProcess sim(simOptions);
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir dir;
    const CliResult r = vx::test::runCli({ "log", "--device", sim.device(), "-o", dir.path() });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, error + QLatin1Char('\n'));
    // On failure stdout stays empty and the output folder gets no file, because nothing is written
    // before the unload succeeds.
    QCOMPARE(r.out, QString());
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestCliLog::decodeLog()
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("log.img"));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Sequences 3, 1 and 2, with four 0xFF bytes between the second and third packets;
        // decoding sorts by sequence, skips the stray bytes and cuts each trailing run of line
        // feeds to one.
        file.write(vx::test::logPacket(3, "three\n\n\n") + vx::test::logPacket(1, "one\n")
            + QByteArray(4, '\xFF') + vx::test::logPacket(2, "two\n\n\n\n\n"));
    }
    const QString text = dir.filePath(QStringLiteral("log.txt"));
    CliResult r = vx::test::runCli({ "decode-log", image, "-o", text });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // The reported count is the three packets decoded.
    QCOMPARE(r.out, QStringLiteral("3 packets written to %1\n").arg(text));
    QCOMPARE(readAll(text), QByteArray("one\ntwo\nthree\n"));

    const QString missing = dir.filePath(QStringLiteral("missing.img"));
    r = vx::test::runCli({ "decode-log", missing, "-o", text });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(
        r.err, QStringLiteral("Failed to read log image '%1': No such file or directory\n").arg(missing));

    // A file without a single log packet is no log: nothing is written.
    const QString other = dir.filePath(QStringLiteral("other.img"));
    const QString none = dir.filePath(QStringLiteral("none.txt"));
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just some bytes, no packet\n");
    }
    r = vx::test::runCli({ "decode-log", other, "-o", none });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("no log packet found in %1\n").arg(other));
    QVERIFY(!QFile::exists(none));
}

QTEST_GUILESS_MAIN(TestCliLog)
#include "tst_cli_log.moc"
