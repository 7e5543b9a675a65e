#include "logpackets.h"
#include "ops/logimage.h"
#include "sim/logstore.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using vx::test::CliResult;
using vx::test::SimProcess;

namespace {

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
    void init() { VX_REQUIRE_NETNS(); }
    void unload_data();
    void unload();
    void defaultFolderAndErase();
    void failures_data();
    void failures();
    void decodeLog();
};

void TestCliLog::unload_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<bool>("faults");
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
    const CliResult r = vx::test::runCli({ "log", "--device", sim.device(), "-o", dir.path() });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const QStringList paths = r.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(paths.size(), 2);
    QVERIFY(paths.at(0).endsWith(QLatin1String(".img")));
    QVERIFY(paths.at(1).endsWith(QLatin1String(".img.txt")));
    QCOMPARE(QFileInfo(paths.at(0)).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());

    const vx::sim::LogStore log = expectedLog(size, faults);
    const QByteArray image = readAll(paths.at(0));
    if (faults) {
        // One unload packet came twice; the image holds it twice.
        QCOMPARE(image.size(), log.storage().size() + vx::sim::LogStore::UnloadPacketSize);
        QVERIFY(log.readableText().size() < log.text().size());
    } else {
        QCOMPARE(image, log.storage());
        QCOMPARE(log.readableText(), log.text());
    }
    QCOMPARE(readAll(paths.at(1)), log.readableText());
}

void TestCliLog::defaultFolderAndErase()
{
    vx::test::TempHome home;
    SimProcess sim({ QStringLiteral("--log-size"), QStringLiteral("2000") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    CliResult r = vx::test::runCli({ "log", "--device", sim.device(), "--erase" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    const QString folder = QDir(home.documents()).filePath(QStringLiteral("Velantrix/img"));
    QCOMPARE(QFileInfo(lines.at(0)).absolutePath(), folder);
    QCOMPARE(QFileInfo(lines.at(1)).absolutePath(), folder);
    QCOMPARE(lines.at(2), QStringLiteral("Diagnostic logging has been reset."));
    QCOMPARE(readAll(lines.at(1)), expectedLog(2000, false).text());

    // The log is gone: the next unload is empty, and there is nothing to erase.
    r = vx::test::runCli({ "log", "--device", sim.device(), "--erase" });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("Failed to erase diagnostic logging.\n"));
    const QStringList empty = r.out.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(empty.size(), 2);
    QCOMPARE(readAll(empty.at(0)), QByteArray());
    QCOMPARE(readAll(empty.at(1)), QByteArray());
}

void TestCliLog::failures_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QString>("error");
    QTest::newRow("unload refused") << QStringList {
        "--reject", "0x1120:53"
    } << "Error while unloading logging: Error retreiving logging: 00000035 00001120 00000000";
    QTest::newRow("packets refused") << QStringList {
        "--reject", "0x1121:57"
    } << "Error while unloading logging: Error retreiving logging: 00000039 00001121 00000000";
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
        file.write(vx::test::logPacket(3, "three\n\n\n") + vx::test::logPacket(1, "one\n")
            + QByteArray(4, '\xFF') + vx::test::logPacket(2, "two\n\n\n\n\n"));
    }
    const QString text = dir.filePath(QStringLiteral("log.txt"));
    CliResult r = vx::test::runCli({ "decode-log", image, "-o", text });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.out, QStringLiteral("3 packets written to %1\n").arg(text));
    QCOMPARE(readAll(text), QByteArray("one\ntwo\nthree\n"));

    const QString missing = dir.filePath(QStringLiteral("missing.img"));
    r = vx::test::runCli({ "decode-log", missing, "-o", text });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("Failed to open file: %1\n").arg(missing));
}

QTEST_GUILESS_MAIN(TestCliLog)
#include "tst_cli_log.moc"
