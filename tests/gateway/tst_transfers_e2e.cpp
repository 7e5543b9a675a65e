/*
 * Tests, end to end, the sending and retrieval of configurations and the firmware update through
 * vxgw against a simulator started per test. initTestCase runs once: it creates a temporary home,
 * reads the bench configuration from the test data, saves it with the application's writer and
 * builds its device image. Tests then compare what the simulator stores under --store-dir with
 * that image, and compare retrieved files with what was stored. Faults come from simulator options
 * such as --reject, --ignore, --drop-after and --stall-after. Every test first requires the
 * private network namespace.
 */
#include "app/crc32.h"
#include "config/configfile.h"
#include "config/configimage.h"
#include "config/deviceconfiguration.h"
#include "link/firmwarepackage.h"
#include "link/msg_data.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using vx::test::CliResult;
using vx::test::runCli;
using vx::test::SimProcess;

// Configuration send and retrieval and firmware update with vxgw against the simulator in
// the private network namespace, faults included.
class TestTransfersE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sendWithBackupThenRetrieve();
    void sendWithoutBackup();
    void sendRefusedByTheDeviceCheck();
    void sendFaults_data();
    void sendFaults();
    void sendAndApply();
    void sendApplyAndWait();
    void retrieveTwoPacketsOf2832Bytes();
    void retrieveRefusedSizes_data();
    void retrieveRefusedSizes();
    void retrieveCorrupt();
    void retrieveLinkDropped();
    void firmwareOf3000Bytes();
    void firmwareRejected();
    void firmwareNotInstalledByTheRestart();
    void firmwareBeginNeverAcknowledged();
    void firmwareLinkDropped();
    void corruptPackage();

private:
    // Joins name onto the temporary home. It works only after initTestCase has created m_home.
    QString path(const QString &name) const { return m_home->path() + u'/' + name; }
    // Returns an empty array when the file cannot be opened, so a missing file compares as empty
    // rather than failing the test at this point.
    static QByteArray readAll(const QString &path);
    // Truncates any earlier content. Returns true only when every byte was written.
    static bool write(const QString &path, const QByteArray &bytes);
    CliResult run(SimProcess &sim, QStringList arguments, int timeoutMs = 60000);

    // Created first in initTestCase, because path() relies on it for every file the tests write.
    std::unique_ptr<vx::test::TempHome> m_home;
    // The bench configuration as our writer writes it, and its device image.
    QString m_config;
    // Built once from m_config and compared with the image.bin that the simulator stores after
    // each successful send.
    QByteArray m_image;
};

QByteArray TestTransfersE2E::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestTransfersE2E::write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

CliResult TestTransfersE2E::run(SimProcess &sim, QStringList arguments, int timeoutMs)
{
    arguments << QStringLiteral("--device") << sim.device();
    return runCli(arguments, timeoutMs);
}

void TestTransfersE2E::initTestCase()
{
    m_home = std::make_unique<vx::test::TempHome>();
    const QString source = QFINDTESTDATA("data/lumo-bench.vxwcfg");
    vx::ConfigFile reader(source);
    const vx::DeviceConfigurationPtr configuration = reader.read();
    QVERIFY2(configuration, qPrintable(reader.error()));
    m_config = path(QStringLiteral("bench.vxwcfg"));
    vx::ConfigFile writer(m_config);
    QVERIFY2(writer.save(configuration), qPrintable(writer.error()));
    // The configuration is read back from the saved copy rather than the source file. The image is
    // therefore built from exactly the file the tests send.
    vx::ConfigImage image(vx::ConfigFile(m_config).read());
    m_image = image.build(false);
    // An empty image would let the store comparisons below pass on a failed build.
    QVERIFY(!m_image.isEmpty());
}

void TestTransfersE2E::init()
{
    VX_REQUIRE_NETNS();
}

void TestTransfersE2E::sendWithBackupThenRetrieve()
{
    const QString store = path(QStringLiteral("store-backup"));
    SimProcess sim({ QStringLiteral("--buses=3"), QStringLiteral("--store-dir"), store });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult sent = run(sim, { QStringLiteral("send"), m_config, QStringLiteral("--backup") });
    QVERIFY2(sent.finished && sent.exitCode == 0, qPrintable(sent.describe()));
    QCOMPARE(sent.out,
        "Configuration has been sent to the device.\nThe device must be reset to apply new settings.\n");
    // Progress goes to stderr, so stdout holds only the two result lines.
    QVERIFY(sent.err.contains("Sending...\n"));
    // With --backup the simulator stores both the device image and, in software.bin, an XML file:
    // the configuration file itself.
    QCOMPARE(readAll(store + "/image.bin"), m_image);
    const QByteArray stored = readAll(store + "/software.bin");
    QVERIFY(stored.startsWith("<?xml"));

    const QString out = path(QStringLiteral("retrieved.vxwcfg"));
    const CliResult fetched = run(sim, { QStringLiteral("retrieve"), QStringLiteral("-o"), out });
    QVERIFY2(fetched.finished && fetched.exitCode == 0, qPrintable(fetched.describe()));
    // Retrieval returns the backup copy byte for byte, and its digest matches the file that was
    // sent.
    QCOMPARE(readAll(out), stored);
    QVERIFY(fetched.out.contains("\"Transfer bench\" (3 buses"));
    QCOMPARE(vx::ConfigFile(out).digest(), vx::ConfigFile(m_config).digest());

    const CliResult json
        = run(sim, { QStringLiteral("retrieve"), QStringLiteral("-o"), out, QStringLiteral("--json") });
    QVERIFY2(json.finished && json.exitCode == 0, qPrintable(json.describe()));
    const QJsonObject result = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(result.value(QLatin1String("name")).toString(), QStringLiteral("Transfer bench"));
    QCOMPARE(result.value(QLatin1String("buses")).toInt(), 3);
    // bytes reports the size of the retrieved file, and output echoes the -o path.
    QCOMPARE(result.value(QLatin1String("bytes")).toInteger(), stored.size());
    QCOMPARE(result.value(QLatin1String("output")).toString(), out);
}

void TestTransfersE2E::sendWithoutBackup()
{
    const QString store = path(QStringLiteral("store-plain"));
    SimProcess sim(
        { QStringLiteral("--buses=3"), QStringLiteral("--store-dir"), store, QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult sent = run(sim, { QStringLiteral("send"), m_config });
    QVERIFY2(sent.finished && sent.exitCode == 0, qPrintable(sent.describe()));
    QCOMPARE(readAll(store + "/image.bin"), m_image);
    // Without --backup only the image is stored, which leaves nothing for a later retrieve.
    QVERIFY(!QFile::exists(store + "/software.bin"));
    QVERIFY2(sim.waitForOutput("recv Command 0x1119"), qPrintable(sim.output()));
    // Only block 2 begins, and only its packets go.
    QCOMPARE(sim.output().count("recv Command 0x1118"), 1);
    // The image is padded to a multiple of 4 before it is sent, then split into packets of
    // MaxPayload bytes. For example, a 3001-byte image pads to 3004 and needs (3004 + 1415) / 1416
    // = 3 packets.
    const qsizetype padded = (m_image.size() + 3) / 4 * 4;
    QCOMPARE(sim.output().count("recv Data kind 17"),
        (padded + vx::msg::Data::MaxPayload - 1) / vx::msg::Data::MaxPayload);

    // Nothing stored to retrieve: the device reports a size of 0.
    const CliResult fetched
        = run(sim, { QStringLiteral("retrieve"), QStringLiteral("-o"), path(QStringLiteral("none.vxwcfg")) });
    QVERIFY2(fetched.finished && fetched.exitCode == 1, qPrintable(fetched.describe()));
    // The specified text, then why.
    QVERIFY2(fetched.err.endsWith("Invalid configuration - size mismatch.\nThe gateway holds no copy of the "
                                  "configuration file; send it with --backup.\n"),
        qPrintable(fetched.describe()));
    // A failed retrieve must not leave an output file behind.
    QVERIFY(!QFile::exists(path(QStringLiteral("none.vxwcfg"))));
}

void TestTransfersE2E::sendRefusedByTheDeviceCheck()
{
    SimProcess sim({ QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult sent = run(sim, { QStringLiteral("send"), m_config });
    QVERIFY2(sent.finished && sent.exitCode == 1, qPrintable(sent.describe()));
    // The default simulator reports eight buses while the configuration is set up for three. The
    // CLI refuses on that comparison, and the log check shows it happens before the transfer
    // begins.
    QCOMPARE(
        sent.err, "This configuration is setup for 3 CAN Bus, but the device only supports 8 CAN Bus.\n");
    QVERIFY(!sim.output().contains("0x1116"));
}

void TestTransfersE2E::sendFaults_data()
{
    // Each row gives the fault option and the text that stderr must end with.
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QString>("error");
    QTest::newRow("data acknowledged one byte short")
        << QStringList { QStringLiteral("--short-ack") } << "Size mismatch while sending data.";
    QTest::newRow("announcement rejected") << QStringList { QStringLiteral("--reject=0x1117:20") }
                                           << "Fatal error: err_flash_cfg_crc_err 4375 0";
    QTest::newRow("link dropped in the middle of the blocks")
        << QStringList { QStringLiteral("--drop-after=6") } << "Connection to device lost.";
    QTest::newRow("device stalls during the blocks")
        << QStringList { QStringLiteral("--stall-after=6") } << "Device unresponsive.";
}

void TestTransfersE2E::sendFaults()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QString, error);
    // Each data row gets its own store directory, so no row can see an image.bin left by another.
    const QString store = path(QStringLiteral("store-fault-%1").arg(QTest::currentDataTag()));
    SimProcess sim(simOptions
        + QStringList {
            QStringLiteral("--buses=3"), QStringLiteral("-v"), QStringLiteral("--store-dir"), store });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult sent = run(sim, { QStringLiteral("send"), m_config, QStringLiteral("--backup") });
    QVERIFY2(sent.finished && sent.exitCode == 1, qPrintable(sent.describe()));
    QVERIFY2(sent.err.endsWith(error + u'\n'), qPrintable(sent.describe()));
    // No stored image shows that a failed send leaves nothing committed on the device.
    QVERIFY(!QFile::exists(store + "/image.bin"));
    // The device hears the abort, unless the link is gone or it no longer listens.
    if (!simOptions.first().startsWith("--drop") && !simOptions.first().startsWith("--stall"))
        QVERIFY2(sim.waitForOutput("recv Command 0x111c"), qPrintable(sim.output()));
}

void TestTransfersE2E::sendAndApply()
{
    SimProcess sim({ QStringLiteral("--buses=3"), QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult sent = run(sim, { QStringLiteral("send"), m_config, QStringLiteral("--apply") });
    QVERIFY2(sent.finished && sent.exitCode == 0, qPrintable(sent.describe()));
    QVERIFY(sent.out.endsWith("The device is resetting to apply the new settings.\n"));
    QVERIFY2(sim.waitForOutput("recv Command 0x2226"), qPrintable(sim.output()));
    QVERIFY(sim.waitForOutput("vxgw-sim restarting"));
    // After the reset the simulator must come back within 10 seconds. info must then still report
    // a configuration, so the applied settings survive the restart.
    QVERIFY2(sim.waitForOutput("vxgw-sim back on", 10000), qPrintable(sim.output()));
    const CliResult info = run(sim, { QStringLiteral("info") });
    QVERIFY2(info.exitCode == 0 && info.out.contains("Has Config: yes"), qPrintable(info.describe()));
}

void TestTransfersE2E::sendApplyAndWait()
{
    SimProcess sim({ QStringLiteral("--buses=3"), QStringLiteral("--firmware-version=2.5.0b9") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult sent = run(sim, { "send", m_config, "--apply", "--wait", "15", "--json" });
    QVERIFY2(sent.finished && sent.exitCode == 0, qPrintable(sent.describe()));
    const QJsonObject result = QJsonDocument::fromJson(sent.out.toUtf8()).object();
    QCOMPARE(result.value(QLatin1String("name")).toString(), QStringLiteral("Transfer bench"));
    QCOMPARE(result.value(QLatin1String("applied")).toBool(), true);
    QCOMPARE(result.value(QLatin1String("restarting")).toBool(), true);
    QCOMPARE(result.value(QLatin1String("back")).toBool(), true);
    QCOMPARE(result.value(QLatin1String("version")).toObject().value(QLatin1String("text")).toString(),
        QStringLiteral("2.5.0b9"));
    // --wait belongs to --apply.
    const CliResult usage = run(sim, { "send", m_config, "--wait", "15" });
    QCOMPARE(usage.exitCode, 2);
    QCOMPARE(usage.err, "vxgw: --wait needs --apply (see --help)\n");
}

void TestTransfersE2E::retrieveTwoPacketsOf2832Bytes()
{
    // 2832 bytes that do not read as a configuration: fetched whole, kept, and refused.
    const QString stored = path(QStringLiteral("stored-2832.bin"));
    // Exactly two packets: 2 × MaxPayload = 2 × 1416 = 2832 bytes.
    QVERIFY(write(stored, QByteArray(2 * vx::msg::Data::MaxPayload, 'z')));
    SimProcess sim({ QStringLiteral("--config"), stored, QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString out = path(QStringLiteral("fetched-2832.bin"));
    const CliResult fetched = run(sim, { QStringLiteral("retrieve"), QStringLiteral("-o"), out });
    QVERIFY2(fetched.finished && fetched.exitCode == 1, qPrintable(fetched.describe()));
    QVERIFY2(fetched.err.contains("Failed to load device configuration: "), qPrintable(fetched.describe()));
    // The bytes are written to the output file even though loading them as a configuration fails.
    QCOMPARE(readAll(out), QByteArray(2 * vx::msg::Data::MaxPayload, 'z'));
    QVERIFY(sim.waitForOutput("recv Command 0x111c"));
    const QString log = sim.output();
    // The two requests carry word0 0 and 1, and none carries 2. A size that is an exact multiple
    // of the packet size therefore ends without a third request, and the 0x111c command follows.
    QVERIFY(log.contains("recv Command 0x111b word0 0x0 route 0x04000000"));
    QVERIFY(log.contains("recv Command 0x111b word0 0x1 route 0x04000000"));
    QVERIFY(!log.contains("recv Command 0x111b word0 0x2"));
    QVERIFY(log.contains("recv Command 0x111c"));
}

// Totals the device may report that the CLI must refuse before asking for any data: 2833, 0, and
// 16 × 1024 × 1024 + 4 = 16777220.
void TestTransfersE2E::retrieveRefusedSizes_data()
{
    QTest::addColumn<QString>("total");
    QTest::newRow("2833") << "2833";
    QTest::newRow("0") << "0";
    QTest::newRow("above 16 MiB") << QString::number(16 * 1024 * 1024 + 4);
}

void TestTransfersE2E::retrieveRefusedSizes()
{
    QFETCH(QString, total);
    SimProcess sim({ QStringLiteral("--config"), m_config, QStringLiteral("--retrieve-total"), total,
        QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString out = path(QStringLiteral("refused.vxwcfg"));
    const CliResult fetched = run(sim, { QStringLiteral("retrieve"), QStringLiteral("-o"), out });
    QVERIFY2(fetched.finished && fetched.exitCode == 1, qPrintable(fetched.describe()));
    QVERIFY(fetched.err.endsWith("Invalid configuration - size mismatch.\n"));
    QVERIFY(sim.waitForOutput("recv Command 0x111c"));
    // No 0x111b request in the log shows that the refusal came before any data was asked for,
    // though 0x111c is still sent.
    QVERIFY(!sim.output().contains("0x111b"));
    QVERIFY(!QFile::exists(out));
}

void TestTransfersE2E::retrieveCorrupt()
{
    // The device claims fewer bytes than it stored: what arrives fails the CRC.
    const QString stored = path(QStringLiteral("stored-3000.bin"));
    QVERIFY(write(stored, QByteArray(3000, 'q')));
    // The reported total is one packet, 1416 bytes, of the 3000 stored.
    SimProcess sim({ QStringLiteral("--config"), stored,
        QStringLiteral("--retrieve-total=%1").arg(vx::msg::Data::MaxPayload) });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString out = path(QStringLiteral("corrupt.bin"));
    const CliResult fetched = run(sim, { QStringLiteral("retrieve"), QStringLiteral("-o"), out });
    QVERIFY2(fetched.finished && fetched.exitCode == 1, qPrintable(fetched.describe()));
    QVERIFY(fetched.err.endsWith("Device configuration is corrupt, will not attemp to load.\n"));
    // Unlike the 2832-byte case, a transfer that fails its CRC leaves no output file.
    QVERIFY(!QFile::exists(out));
}

void TestTransfersE2E::retrieveLinkDropped()
{
    const QString stored = path(QStringLiteral("stored-big.bin"));
    // 20000 bytes need (20000 + 1415) / 1416 = 15 packets.
    QVERIFY(write(stored, QByteArray(20000, 'b')));
    SimProcess sim({ QStringLiteral("--config"), stored, QStringLiteral("--drop-after=5") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult fetched
        = run(sim, { QStringLiteral("retrieve"), QStringLiteral("-o"), path(QStringLiteral("dropped.bin")) });
    QVERIFY2(fetched.finished && fetched.exitCode == 1, qPrintable(fetched.describe()));
    QVERIFY(fetched.err.endsWith("Connection to device lost.\n"));
}

void TestTransfersE2E::firmwareOf3000Bytes()
{
    const QString package = path(QStringLiteral("small.vxfw"));
    // The 2936-byte body makes a 3000-byte package, 0xbb8 in the begin command below, so packaging
    // adds 64 bytes. The version {3, 0, 0, 1} is reported as 3.0.0b1.
    QVERIFY(write(package, vx::FirmwarePackage::build({ 3, 0, 0, 1 }, QByteArray(2936, '\x5C'))));
    SimProcess sim({ QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult updated = run(sim,
        { QStringLiteral("firmware"), QStringLiteral("--package"), package, QStringLiteral("--wait=20") });
    QVERIFY2(updated.finished && updated.exitCode == 0, qPrintable(updated.describe()));
    QCOMPARE(updated.out,
        "Firmware has been sent to the device. Device will be restarted to apply the update.\n"
        "The gateway is back with firmware 3.0.0b1.\n");
    QVERIFY(sim.waitForOutput("version 3.0.0b1"));
    const QString log = sim.output();
    QVERIFY(log.contains("recv Command 0x2222 word0 0xbb8 route 0x07000000"));
    // The 3000 bytes go as 1416 + 1416 + 168. The positions must follow one another and come
    // before the 0x2223 command, which shows the order of the transfer.
    const qsizetype first = log.indexOf("recv Data kind 16 payload 1416");
    const qsizetype second = log.indexOf("recv Data kind 16 payload 1416", first + 1);
    const qsizetype last = log.indexOf("recv Data kind 16 payload 168", second + 1);
    const qsizetype validate = log.indexOf("recv Command 0x2223", last + 1);
    QVERIFY2(first >= 0 && second > first && last > second && validate > last, qPrintable(log));
    // A successful update ends with the 0x2225 command, which the simulator follows by restarting
    // with the new version.
    QVERIFY(log.contains("recv Command 0x2225 word0 0x0 route 0x05000000"));
}

void TestTransfersE2E::firmwareRejected()
{
    QByteArray bytes = vx::FirmwarePackage::build({ 3, 0, 0, 1 }, QByteArray(2936, '\x5C'));
    // One zeroed byte at offset 1000 is enough for the device to reject the upload. Its error text
    // carries the package size, 3000.
    bytes[1000] = '\0';
    const QString package = path(QStringLiteral("damaged.vxfw"));
    QVERIFY(write(package, bytes));
    SimProcess sim({ QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult updated = run(sim,
        { QStringLiteral("firmware"), QStringLiteral("--package"), package, QStringLiteral("--wait=5") });
    QVERIFY2(updated.finished && updated.exitCode == 1, qPrintable(updated.describe()));
    QVERIFY(updated.err.endsWith("Fatal error: err_bl_upload_corrupt 8739 3000\n"));
    QVERIFY(sim.waitForOutput("recv Command 0x2224"));
    // The second 0x2224 command can be logged after the first has been seen, so the count is
    // polled. No 0x2225 follows, so the rejected package never leads to a restart.
    QTRY_COMPARE(sim.output().count("recv Command 0x2224"), 2);
    QVERIFY(!sim.output().contains("0x2225"));
}

void TestTransfersE2E::firmwareNotInstalledByTheRestart()
{
    // A gateway that ignores the restart keeps its version: the wait reports it.
    const QString package = path(QStringLiteral("next.vxfw"));
    // {3, 0, 0, 2} is expected back as 3.0.0b2. The simulator ignores the 0x2225 command and stays
    // on 3.0.0b1.
    QVERIFY(write(package, vx::FirmwarePackage::build({ 3, 0, 0, 2 }, QByteArray(2936, '\x5C'))));
    SimProcess sim({ QStringLiteral("--firmware-version=3.0.0b1"), QStringLiteral("--ignore=0x2225") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult updated = run(sim,
        { QStringLiteral("firmware"), QStringLiteral("--package"), package, QStringLiteral("--wait=2") });
    QVERIFY2(updated.finished && updated.exitCode == 1, qPrintable(updated.describe()));
    QVERIFY2(updated.err.endsWith("The gateway came back with firmware 3.0.0b1 instead of 3.0.0b2.\n"),
        qPrintable(updated.describe()));
}

void TestTransfersE2E::firmwareBeginNeverAcknowledged()
{
    SimProcess sim({ QStringLiteral("--ignore=0x2222") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // No --package is given. The simulator never acknowledges the 0x2222 command, and the
    // 30-second bound keeps a hung CLI from stalling the suite.
    const CliResult updated = run(sim, { QStringLiteral("firmware") }, 30000);
    QVERIFY2(updated.finished && updated.exitCode == 1, qPrintable(updated.describe()));
    QVERIFY(updated.err.endsWith("Connection timeout while transmitting package to device.\n"));
}

void TestTransfersE2E::firmwareLinkDropped()
{
    SimProcess sim({ QStringLiteral("--drop-after=20") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const CliResult updated = run(sim, { QStringLiteral("firmware"), QStringLiteral("--wait=5") });
    QVERIFY2(updated.finished && updated.exitCode == 1, qPrintable(updated.describe()));
    QVERIFY(updated.err.endsWith("Connection to device lost.\n"));
}

void TestTransfersE2E::corruptPackage()
{
    const QString package = path(QStringLiteral("short.vxfw"));
    // The package is cut to 63 bytes, one short of the 64 that packaging adds. The CLI rejects it
    // as corrupt, with exit code 1, and only a placeholder address is given.
    QVERIFY(write(package, vx::FirmwarePackage::build({ 3, 0, 0, 1 }, {}).left(63)));
    const CliResult r = runCli({ QStringLiteral("firmware"), QStringLiteral("--package"), package,
        QStringLiteral("--device"), QStringLiteral("[fd10::2]:1") });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, "Firmware package appears to be corrupt.\n");

    // A package that is not there is not a corrupt one.
    const QString missing = path(QStringLiteral("missing.vxfw"));
    const CliResult none = runCli({ QStringLiteral("firmware"), QStringLiteral("--package"), missing,
        QStringLiteral("--device"), QStringLiteral("[fd10::2]:1") });
    QCOMPARE(none.exitCode, 1);
    // A missing file is reported with the system's error text and the path, not as a corrupt
    // package.
    QCOMPARE(none.err,
        QStringLiteral("Failed to read firmware package '%1': No such file or directory\n").arg(missing));
}

// Creates a QCoreApplication with no GUI and runs every private slot. The moc include is needed
// for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestTransfersE2E)
#include "tst_transfers_e2e.moc"
