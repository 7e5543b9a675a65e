/*
 * Connects the main window to simulated gateways and checks each way a connection can go: a fresh
 * device, a stored configuration that matches a file or belongs to the other edition, older
 * firmware that is updated while the configuration is kept, newer firmware that is refused,
 * boot-loader devices with and without a serial, and a switch between two devices. Each test
 * starts its simulator, queues the address choice and every expected message box in order on the
 * ModalScript, calls chooseDevice, and waits for pending() to reach zero before checking the
 * window. window() creates and shows the main window on first use, and cleanup releases it before
 * the script and the home.
 */
#include "windowdriver.h"

#include "app/paths.h"
#include "config/configfile.h"
#include "link/firmwarepackage.h"
#include "link/gateway.h"
#include "link/tcpclient.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"
#include "ui/reconnectdialog.h"

#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using vx::MainWindow;
using vx::test::ModalScript;
using vx::test::SimProcess;
using namespace vx::test;

namespace {

// A restarting gateway is quiet for a while and is then found again by discovery.
constexpr int ReconnectTimeoutMs = 30000;

// Box texts shared by several tests, compared word for word with what the window shows.
const char StoredQuestion[] = "Device has a configuration stored, do you wish to retrieve?";
const char UpdateQuestion[]
    = "This device has a configuration stored. It is recommended to retrieve it as a firmware "
      "update is necessary to connect to the device. Proceed?";
const char FirmwareSent[]
    = "Firmware has been sent to the device. Device will be restarted to apply the update. Do "
      "not power off the device, connection will be restored once the update is complete.";

// Version text of the firmware package at CarriedPath; the tests expect this version after an
// update or provisioning.
QString carriedVersion()
{
    return vx::FirmwarePackage::load(QLatin1String(vx::FirmwarePackage::CarriedPath)).versionText();
}

// A configuration of the given edition, named (or not), with a message so it is not empty.
vx::DeviceConfigurationPtr configuration(int buses, const QString &name)
{
    // The edition is given by the bus count: the tests use 8, what a default gateway reports, and
    // 3.
    auto config = vx::DeviceConfigurationPtr::create(buses);
    config->setName(name);
    // Bus 0 is set to CAN20B and given a receive message, so the configuration is not empty.
    config->bus(0)->settings().setMode(vx::BusSettings::CAN20B);
    config->addReceiveMessage(0, vx::CANMessage(vx::CANID(0x123, vx::CANID::Standard), 8, 3));
    return config;
}

} // namespace

// Connecting to the simulated gateway from the main window, each case as the gateway comes:
// fresh, with a stored configuration, with older or newer firmware, in boot-loader mode.
class TestMainWindowConnect : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshGateway();
    void storedConfigurationMatchesAFile();
    void storedConfigurationOfTheOtherEdition();
    void olderFirmwareIsUpdatedAndTheConfigurationKept();
    void backupNeverOverwrites();
    void newerFirmwareIsRefused();
    void bootLoaderIsProvisioned();
    void bootLoaderWithoutSerial();
    void anotherDeviceWhileConnected();

private:
    // Creates and shows the window on first call, so each test gets a window only once it uses
    // one.
    MainWindow &window();

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ModalScript> m_script;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindowConnect::init()
{
    VX_REQUIRE_NETNS();
    m_home = std::make_unique<TempHome>();
    QString error;
    QVERIFY2(vx::createApplicationFolders(error), qPrintable(error));
    m_script = std::make_unique<ModalScript>();
    echoTraceWhenAsked();
}

void TestMainWindowConnect::cleanup()
{
    m_window.reset();
    m_script.reset();
    m_home.reset();
}

MainWindow &TestMainWindowConnect::window()
{
    if (!m_window) {
        m_window = std::make_unique<MainWindow>(fastTimings());
        m_window->show();
    }
    return *m_window;
}

void TestMainWindowConnect::freshGateway()
{
    // With no bus option the gateway reports 8 buses, as checked below.
    SimProcess sim({ QStringLiteral("--serial=1234") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    expectAddressChoice(*m_script);
    QString label;
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234"), &label));
    // In the label each 'b' of the version text becomes " Build ".
    QCOMPARE(label,
        QStringLiteral("Serial: 1234 [%1]").arg(carriedVersion().replace(u'b', QStringLiteral(" Build "))));
    QTRY_VERIFY(window().configuration());
    QCOMPARE(connectionText(window()), QStringLiteral("Connected."));
    QVERIFY(window().gateway());
    QCOMPARE(window().gateway()->configuration(), window().configuration());
    QCOMPARE(window().configuration()->busCount(), 8);
    // A configuration read from a fresh device is tied to no file and starts unmodified.
    QVERIFY(window().configuration()->filePath().isEmpty());
    QCOMPARE(labelText(window(), "lblModified"), QStringLiteral("Unmodified"));
    QVERIFY(action(window(), "actDeviceStats")->isEnabled());
    // A fresh device raises no message box.
    QCOMPARE(m_script->pending(), 0);

    trigger(window(), "actDeviceDisconnect");
    QTRY_COMPARE(connectionText(window()), QStringLiteral("Disconnected."));
    QVERIFY(!window().gateway());
    // The configuration stays open offline, and no reconnection is offered.
    QVERIFY(window().configuration());
    QVERIFY(!reconnectDialog(window()));
}

void TestMainWindowConnect::storedConfigurationMatchesAFile()
{
    // The simulator stores the very file written here, so the retrieved configuration matches it.
    const QString onDisk = vx::configFilePath(QStringLiteral("stored"));
    QVERIFY(writeConfiguration(onDisk, configuration(8, QStringLiteral("stored"))));
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--config"), onDisk });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    expectAddressChoice(*m_script);
    m_script->box(
        QStringLiteral("Download Config"), QLatin1String(StoredQuestion), vx::Yes, vx::Yes | vx::No);
    m_script->box(QStringLiteral("Information"),
        QStringLiteral(
            "Retrieved device configuration matches a file found on disk: %1. Using this file since it "
            "is a match.")
            .arg(onDisk));
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    // Retrieval gets up to 15 s to work through every scripted box.
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    QTRY_VERIFY(window().configuration());
    QCOMPARE(window().configuration()->filePath(), onDisk);
    QCOMPARE(window().configuration()->name(), QStringLiteral("stored"));
    QCOMPARE(window().configuration()->bus(0)->receiveMessages().size(), 1);
    // The title names the matched file after " - ".
    QTRY_VERIFY(window().windowTitle().endsWith(QStringLiteral(" - ") + onDisk));
    QCOMPARE(labelText(window(), "lblModified"), QStringLiteral("Unmodified"));
    QCOMPARE(window().gateway()->configuration(), window().configuration());
}

void TestMainWindowConnect::storedConfigurationOfTheOtherEdition()
{
    // The same file is on disk, but a converted configuration is never tied to it.
    const QString onDisk = vx::configFilePath(QStringLiteral("stored"));
    QVERIFY(writeConfiguration(onDisk, configuration(8, QStringLiteral("stored"))));
    SimProcess sim(
        { QStringLiteral("--serial=1234"), QStringLiteral("--buses=3"), QStringLiteral("--config"), onDisk });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    expectAddressChoice(*m_script);
    m_script->box(QStringLiteral("Download Config"), QLatin1String(StoredQuestion), vx::Yes);
    m_script->box(QStringLiteral("Load Config"),
        QStringLiteral(
            "The loaded configuration is not for this device (Varo/Lumo). Do you want to convert this to "
            "be usable on this device?"),
        vx::Yes, vx::Yes | vx::No);
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    QTRY_VERIFY(window().configuration());
    QCOMPARE(window().configuration()->busCount(), 3);
    // After conversion the configuration has no file path and counts as modified.
    QVERIFY(window().configuration()->filePath().isEmpty());
    QVERIFY(window().configuration()->isModified());
    QCOMPARE(labelText(window(), "lblModified"), QStringLiteral("Modified"));
    QVERIFY(!window().windowTitle().contains(QStringLiteral(" - ")));
}

void TestMainWindowConnect::olderFirmwareIsUpdatedAndTheConfigurationKept()
{
    // Stored without a name: the backup is named after the serial number and the package.
    const QString stored = m_home->path() + QStringLiteral("/unnamed.vxwcfg");
    QVERIFY(writeConfiguration(stored, configuration(8, QString())));
    // 2.0.0b1 is older than the carried package, so the update question is asked instead of the
    // plain one.
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--firmware-version=2.0.0b1"),
        QStringLiteral("--config"), stored });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // With no stored name the backup is named from the serial and the carried version, as
    // "backup_1234_v" plus the version text.
    const QString backup = vx::configFilePath(QStringLiteral("backup_1234_v%1").arg(carriedVersion()));
    vx::DeviceConfigurationPtr beforeRestart;
    bool progressClosedAndModeless = false;
    expectAddressChoice(*m_script);
    m_script->box(
        QStringLiteral("Download Config"), QLatin1String(UpdateQuestion), vx::Yes, vx::Yes | vx::No);
    m_script->box(
        QStringLiteral("Information"), QStringLiteral("Configuration backed up as %1.").arg(backup));
    // Runs when the Success box shows, so it records the window's configuration and progress
    // dialog just before the restart.
    m_script->box(QStringLiteral("Success"), QLatin1String(FirmwareSent), [&] {
        beforeRestart = window().configuration();
        // The progress dialog is closed before the outcome shows; it never was modal.
        const auto *progress = window().findChild<QProgressDialog *>();
        progressClosedAndModeless = progress && !progress->isVisible()
            && progress->windowModality() == Qt::NonModal
            && progress->windowTitle() == QLatin1String("Firmware update...");
        return int(vx::Ok);
    });
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    QVERIFY(progressClosedAndModeless);
    QVERIFY(QFile::exists(backup));
    QVERIFY(beforeRestart);
    // The gateway restarts with the new firmware; the window waits for it and reconnects.
    QTRY_VERIFY_WITH_TIMEOUT(reconnectDialog(window()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window().gateway() && !reconnectDialog(window()), ReconnectTimeoutMs);
    QCOMPARE(window().gateway()->version().toString(), carriedVersion());
    // The same configuration object is kept through the restart and handed to the new gateway.
    QCOMPARE(window().configuration(), beforeRestart);
    QCOMPARE(window().gateway()->configuration(), beforeRestart);
    QCOMPARE(connectionText(window()), QStringLiteral("Connected."));
    QVERIFY(!window().isFirmwareUpdatePending());
}

void TestMainWindowConnect::backupNeverOverwrites()
{
    // The stored name reaches for a folder above; a file of that name is already there.
    const QString stored = m_home->path() + QStringLiteral("/escape.vxwcfg");
    // The stored name "../escape" points above the configuration folder, and "escape" is already
    // taken there by another file.
    QVERIFY(writeConfiguration(stored, configuration(8, QStringLiteral("../escape"))));
    const QString taken = vx::configFilePath(QStringLiteral("escape"));
    QVERIFY(writeConfiguration(taken, configuration(3, QStringLiteral("escape"))));
    QFile takenFile(taken);
    QVERIFY(takenFile.open(QIODevice::ReadOnly));
    const QByteArray takenBytes = takenFile.readAll();
    takenFile.close();
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--firmware-version=2.0.0b1"),
        QStringLiteral("--config"), stored });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The backup gets the next free name, "escape_1", inside the configuration folder.
    const QString backup = vx::configFilePath(QStringLiteral("escape_1"));
    expectAddressChoice(*m_script);
    m_script->box(QStringLiteral("Download Config"), QLatin1String(UpdateQuestion), vx::Yes);
    m_script->box(
        QStringLiteral("Information"), QStringLiteral("Configuration backed up as %1.").arg(backup));
    m_script->box(QStringLiteral("Success"), QLatin1String(FirmwareSent));
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    QVERIFY(QFile::exists(backup));
    QVERIFY(takenFile.open(QIODevice::ReadOnly));
    // The existing file's bytes must be unchanged.
    QCOMPARE(takenFile.readAll(), takenBytes);
    QVERIFY(!QFile::exists(m_home->documents() + QStringLiteral("/Velantrix/escape.vxwcfg")));
    // The configuration keeps the name it came with.
    QCOMPARE(window().configuration()->name(), QStringLiteral("../escape"));
}

void TestMainWindowConnect::newerFirmwareIsRefused()
{
    // 9.0.0b0 is newer than the carried package; the error box names that version.
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--firmware-version=9.0.0b0") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    expectAddressChoice(*m_script);
    m_script->box(QStringLiteral("Error"),
        QStringLiteral(
            "This device is running a newer firmware version than what is supported by the software. "
            "Update software to a version that supports at least 9.0.0b0"));
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    QTRY_COMPARE(connectionText(window()), QStringLiteral("Disconnected."));
    QVERIFY(!window().gateway());
    // A refused device leaves no gateway, no configuration and no reconnect offer.
    QVERIFY(!window().configuration());
    QVERIFY(!reconnectDialog(window()));
}

void TestMainWindowConnect::bootLoaderIsProvisioned()
{
    SimProcess sim({ QStringLiteral("--serial=4321"), QStringLiteral("--bootloader") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    expectAddressChoice(*m_script);
    // Provisioning is confirmed with Ok, with Ok and Cancel offered.
    m_script->box(QStringLiteral("Confirm?"),
        QStringLiteral("Firmware will be sent to provision this device. Confirm?"), vx::Ok,
        vx::Ok | vx::Cancel);
    m_script->box(QStringLiteral("Success"), QLatin1String(FirmwareSent));
    QString label;
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-4321"), &label));
    // A device in the boot loader is listed as needing firmware.
    QCOMPARE(label, QStringLiteral("Serial: 4321 [Needs Firmware]"));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    // Provisioning ends in the reconnect dialog; the gateway comes back running the firmware.
    QTRY_VERIFY(reconnectDialog(window()));
    // The reconnect dialog names the device by serial.
    QCOMPARE(reconnectDialog(window())->findChild<QLabel *>(QStringLiteral("lblInfo"))->text(),
        QStringLiteral("Reconnecting to device 4321"));
    QTRY_VERIFY_WITH_TIMEOUT(window().gateway() && !reconnectDialog(window()), ReconnectTimeoutMs);
    QCOMPARE(window().gateway()->version().toString(), carriedVersion());
    QCOMPARE(connectionText(window()), QStringLiteral("Connected."));
}

void TestMainWindowConnect::bootLoaderWithoutSerial()
{
    // This serial is listed as "[No Serial]", and connecting stops after the information box.
    SimProcess sim({ QStringLiteral("--serial=0xFFFFFFFF"), QStringLiteral("--bootloader"),
        QStringLiteral("--name=gw-blank") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    expectAddressChoice(*m_script);
    m_script->box(QStringLiteral("Information"),
        QStringLiteral("Cannot connect to this device as it has not yet received factory programming."));
    QString label;
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-blank"), &label));
    QCOMPARE(label, QStringLiteral("[No Serial] [Needs Firmware]"));
    QCOMPARE(m_script->pending(), 0);
    // After 200 ms the window must still be disconnected.
    QTest::qWait(200);
    QCOMPARE(connectionText(window()), QStringLiteral("Disconnected."));
}

void TestMainWindowConnect::anotherDeviceWhileConnected()
{
    SimProcess first({ QStringLiteral("--serial=1234") });
    // The second gateway runs on its own port with 3 buses, so the switch can be seen in the bus
    // count.
    SimProcess second(
        { QStringLiteral("--serial=5678"), QStringLiteral("--port=31416"), QStringLiteral("--buses=3") });
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    QVERIFY2(second.start(), qPrintable(second.errorString()));
    expectAddressChoice(*m_script);
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QTRY_VERIFY(window().gateway());
    QCOMPARE(window().gateway()->device().serialNumber, 1234u);
    // Watches the first device's client, so the switch can be shown to drop it exactly once.
    QSignalSpy disconnected(client(window()), &vx::TCPClient::disconnected);
    expectAddressChoice(*m_script);
    // The open configuration has no changes: nothing is asked before the other one opens.
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-5678")));
    QTRY_VERIFY(window().gateway() && window().gateway()->device().serialNumber == 5678u);
    // Exactly one disconnect: the first link is closed once for the switch.
    QCOMPARE(disconnected.size(), 1);
    QCOMPARE(window().configuration()->busCount(), 3);
    QCOMPARE(connectionText(window()), QStringLiteral("Connected."));
}

QTEST_MAIN(TestMainWindowConnect)
#include "tst_mainwindowconnect.moc"
