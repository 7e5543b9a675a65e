#include "windowdriver.h"

#include "app/paths.h"
#include "link/gateway.h"
#include "link/tcpclient.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"
#include "ui/configform.h"
#include "ui/configloadwidget.h"
#include "ui/previewflag.h"
#include "ui/reconnectdialog.h"
#include "ui/reportwidget.h"
#include "ui/systemstatsdialog.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using vx::MainWindow;
using vx::test::ModalScript;
using vx::test::SimProcess;
using namespace vx::test;

namespace {

constexpr int ReconnectTimeoutMs = 30000;

const char BackupQuestion[] = "Back up a copy of the software configuration to the device?";
const char ResetQuestion[]
    = "Configuration has been sent to the device. The device must be reset to apply new "
      "settings. Do this now?";
const char ConvertQuestion[] = "The loaded configuration is not for this device (Varo/Lumo). Do you want to "
                               "convert this to be usable on this device?";
const char RunningTransfer[] = "A transfer with the device is running. Wait for it to end before closing.";

vx::SystemStatsDialog *statsDialog(const MainWindow &window)
{
    for (vx::SystemStatsDialog *dialog : window.findChildren<vx::SystemStatsDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

vx::ConfigLoadWidget *transferDialog(const MainWindow &window)
{
    for (vx::ConfigLoadWidget *dialog : window.findChildren<vx::ConfigLoadWidget *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QString transferStatus(const vx::ConfigLoadWidget &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("_txtStatus"))->text();
}

} // namespace

// The main window connected to the simulated gateway: send with reset, status, erase, a
// gateway that stops answering, opening a file of the other edition, and the guards around
// questions that stay open while the link changes under them.
class TestMainWindowOnline : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sendWithResetReconnects();
    void statusOnRequestThenErase();
    void stalledGatewayIsWaitedFor();
    void capabilitiesTimeOut();
    void openTheOtherEditionWhileConnected();
    void formRequestsReachTheGateway();
    void linkLostWhileAQuestionIsOpen();
    void closingRefusedWhileATransferRuns();
    void pendingUpdateClearedWhenTheLinkDrops();
    void staleTransferDialogLeavesTheNewLinkAlone();
    void firmwareUpdateCancelled();

private:
    // Starts the window and connects it to sim (a fresh gateway: no question follows).
    bool connectFresh(SimProcess &sim, const MainWindow::Timings &timings = fastTimings());
    MainWindow &window() { return *m_window; }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ModalScript> m_script;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindowOnline::init()
{
    VX_REQUIRE_NETNS();
    m_home = std::make_unique<TempHome>();
    QString error;
    QVERIFY2(vx::createApplicationFolders(error), qPrintable(error));
    m_script = std::make_unique<ModalScript>();
    echoTraceWhenAsked();
}

void TestMainWindowOnline::cleanup()
{
    vx::setMessagePreviewEnabled(false);
    m_window.reset();
    m_script.reset();
    m_home.reset();
}

bool TestMainWindowOnline::connectFresh(SimProcess &sim, const MainWindow::Timings &timings)
{
    m_window = connectedWindow(sim, *m_script, timings);
    return m_window != nullptr;
}

void TestMainWindowOnline::sendWithResetReconnects()
{
    SimProcess sim({ QStringLiteral("--serial=1234") });
    QVERIFY(connectFresh(sim));
    const vx::DeviceConfigurationPtr sent = window().configuration();
    QVERIFY(!window().gateway()->capabilities().hasConfig);
    // Checked against the gateway first: problems go to the report window, nothing is sent.
    trigger(window(), "actSendConfiguration");
    vx::ReportWidget *report = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *r = qobject_cast<vx::ReportWidget *>(top); r && r->isVisible())
            report = r;
    }
    QVERIFY(report);
    QCOMPARE(report->windowTitle(), QStringLiteral("Report"));
    QCOMPARE(report->findChild<QListWidget *>(QStringLiteral("_list"))->item(0)->text(),
        QStringLiteral("Cannot load this configuration. At least one CAN Bus must be enabled."));
    QVERIFY(!transferDialog(window()));
    report->close();
    sent->bus(0)->settings().setMode(vx::BusSettings::CAN20B);
    m_script->box(QStringLiteral("Confirm?"), QLatin1String(BackupQuestion), vx::Yes, vx::Yes | vx::No);
    m_script->box(QStringLiteral("Success"), QLatin1String(ResetQuestion), vx::Yes, vx::Yes | vx::No);
    trigger(window(), "actSendConfiguration");
    QVERIFY(transferDialog(window()));
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    // Waiting for the gateway to come back: one dialog, closed by the window, not cancelled.
    QTRY_VERIFY(reconnectDialog(window()));
    QCOMPARE(reconnectDialogCount(window()), 1);
    QPointer<vx::ReconnectDialog> waiting = reconnectDialog(window());
    QSignalSpy cancelled(waiting.data(), &QDialog::rejected);
    QTRY_VERIFY_WITH_TIMEOUT(window().gateway() && !reconnectDialog(window()), ReconnectTimeoutMs);
    QCOMPARE(cancelled.size(), 0);
    // Same firmware after the reset: the configuration stays, no question is asked; the
    // gateway now holds the copy that was sent with it.
    QCOMPARE(window().configuration(), sent);
    QCOMPARE(window().gateway()->configuration(), sent);
    QVERIFY(window().gateway()->capabilities().hasConfig);
    QCOMPARE(connectionText(window()), QStringLiteral("Connected."));
}

void TestMainWindowOnline::statusOnRequestThenErase()
{
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--buses=3") });
    QVERIFY(connectFresh(sim));
    QVERIFY(!window().isStatusPolling());
    QTest::qWait(200);
    QVERIFY(!statsDialog(window()));

    trigger(window(), "actDeviceStats");
    QTRY_VERIFY(statsDialog(window()));
    vx::SystemStatsDialog *dialog = statsDialog(window());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("System Stats"));
    QCOMPARE(dialog->findChild<QTabWidget *>()->count(), 3);
    QVERIFY(window().isStatusPolling());
    auto *uptime = dialog->findChild<QLabel *>(QStringLiteral("lblUptime"));
    const QString first = uptime->text();
    QVERIFY(first.endsWith(QStringLiteral(" s")));
    QTRY_VERIFY_WITH_TIMEOUT(uptime->text() != first, 5000);

    // Closed by the user: polling stops, and answers still on their way open nothing.
    dialog->close();
    QVERIFY(!window().isStatusPolling());
    QTest::qWait(300);
    QVERIFY(!statsDialog(window()));

    m_script->box(QStringLiteral("Confirm?"),
        QStringLiteral("Are you sure you want to erase the configuration on the device?"), vx::Yes,
        vx::Yes | vx::No);
    m_script->box(QStringLiteral("Information"), QStringLiteral("Configuration erased."));
    trigger(window(), "actEraseConfiguration");
    QTRY_COMPARE(m_script->pending(), 0);
}

void TestMainWindowOnline::stalledGatewayIsWaitedFor()
{
    // The gateway answers the capabilities query, then nothing: the keep-alive notices.
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--stall-after=1") });
    QVERIFY(connectFresh(sim));
    const vx::DeviceConfigurationPtr open = window().configuration();
    QSignalSpy connected(client(window()), &vx::TCPClient::connected);
    QTRY_VERIFY(reconnectDialog(window()));
    QCOMPARE(reconnectDialog(window())->findChild<QLabel *>(QStringLiteral("lblInfo"))->text(),
        QStringLiteral("Reconnecting to device 1234"));
    QTRY_VERIFY_WITH_TIMEOUT(connected.size() == 1, ReconnectTimeoutMs);
    QTRY_VERIFY(!reconnectDialog(window()) && window().gateway());
    QCOMPARE(window().configuration(), open);
    // It stalls again; this time the user gives up waiting.
    QTRY_VERIFY(reconnectDialog(window()));
    reconnectDialog(window())->findChild<QPushButton *>(QStringLiteral("pbCancel"))->click();
    QVERIFY(!reconnectDialog(window()));
    QTRY_COMPARE(connectionText(window()), QStringLiteral("Disconnected."));
    QTest::qWait(3000);
    QCOMPARE(connected.size(), 1);
    QVERIFY(window().configuration());
}

void TestMainWindowOnline::capabilitiesTimeOut()
{
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--ignore=0x1111") });
    QVERIFY(sim.start());
    MainWindow::Timings timings = fastTimings();
    timings.capabilitiesTimeoutMs = 300;
    m_window = std::make_unique<MainWindow>(timings);
    m_window->show();
    expectAddressChoice(*m_script);
    m_script->box(QStringLiteral("Error"), QStringLiteral("Failed to fetch device status information."));
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QTRY_COMPARE(m_script->pending(), 0);
    QTRY_COMPARE(connectionText(window()), QStringLiteral("Disconnected."));
    QVERIFY(!window().gateway());
    QVERIFY(!reconnectDialog(window()));
}

void TestMainWindowOnline::openTheOtherEditionWhileConnected()
{
    SimProcess sim({ QStringLiteral("--serial=1234") });
    QVERIFY(connectFresh(sim));
    const vx::DeviceConfigurationPtr open = window().configuration();
    const QString lumo = vx::configFilePath(QStringLiteral("lumo"));
    QVERIFY(writeConfiguration(lumo, vx::DeviceConfigurationPtr::create(3)));

    // Declined: the file is not opened and the open configuration stays.
    m_script->file(vx::FileRequest::Open, QStringLiteral("Open Config"), lumo);
    m_script->box(QStringLiteral("Load Config"), QLatin1String(ConvertQuestion), vx::No, vx::Yes | vx::No);
    trigger(window(), "actFileOpen");
    QCOMPARE(window().configuration(), open);

    // Converted: the 8-bus result belongs to no file, so Save cannot overwrite the 3-bus one.
    m_script->file(vx::FileRequest::Open, QStringLiteral("Open Config"), lumo);
    m_script->box(QStringLiteral("Load Config"), QLatin1String(ConvertQuestion), vx::Yes);
    trigger(window(), "actFileOpen");
    const vx::DeviceConfigurationPtr converted = window().configuration();
    QVERIFY(converted != open);
    QCOMPARE(converted->busCount(), 8);
    QVERIFY(converted->filePath().isEmpty());
    QCOMPARE(converted->name(), QStringLiteral("lumo"));
    QCOMPARE(labelText(window(), "lblModified"), QStringLiteral("Modified"));
    QVERIFY(!window().windowTitle().contains(QStringLiteral(" - ")));
    QCOMPARE(window().gateway()->configuration(), converted);
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save Config"), QString());
    trigger(window(), "actFileSave");
    QCOMPARE(m_script->lastFileRequest().directory, vx::configFolder() + QStringLiteral("/lumo"));
}

void TestMainWindowOnline::formRequestsReachTheGateway()
{
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("-v") });
    QVERIFY(connectFresh(sim));
    QTest::mouseClick(window().findChild<QToolButton *>(QStringLiteral("busButton2")), Qt::LeftButton);
    vx::ConfigForm *form = window().form();
    QVERIFY(form);

    // A live bus setting goes at once; a changed name only renames the bus button.
    window().configuration()->bus(1)->settings().setTermination(true);
    emit form->settingChanged(1, vx::BusSettings::Termination);
    QVERIFY(sim.waitForOutput(QStringLiteral("recv Command 0x1128")));
    QCOMPARE(labelText(window(), "lblModified"), QStringLiteral("Modified"));

    // Previews only while the View menu says so.
    emit form->previewMessage(1, 0x321, false, false);
    trigger(window(), "actViewMsgPreview");
    emit form->previewMessage(1, 0x123, false, false);
    QVERIFY(sim.waitForOutput(QStringLiteral("recv Command 0x1126 word0 0x123")));
    QVERIFY(!sim.output().contains(QStringLiteral("word0 0x321")));
    trigger(window(), "actViewMsgPreview");

    // The Statistics tab asks for the bus's statistics (after the form's first request, which
    // turned them off).
    const QString busStats = QStringLiteral("recv Command 0x1127");
    const int before = int(sim.output().count(busStats));
    QVERIFY(before >= 1);
    trigger(window(), "actViewStatistics");
    QTRY_COMPARE(int(sim.output().count(busStats)), before + 1);
}

void TestMainWindowOnline::linkLostWhileAQuestionIsOpen()
{
    SimProcess sim({ QStringLiteral("--serial=1234") });
    QVERIFY(connectFresh(sim));
    window().configuration()->bus(0)->settings().setMode(vx::BusSettings::CAN20B);
    m_script->box(QStringLiteral("Confirm?"), QLatin1String(BackupQuestion), vx::No);
    // The gateway goes away while the user reads the question; Yes must then do nothing.
    bool lostMeanwhile = false;
    m_script->box(QStringLiteral("Success"), QLatin1String(ResetQuestion), [&] {
        sim.stop();
        lostMeanwhile = QTest::qWaitFor(
            [&] { return connectionText(window()) == QLatin1String("Disconnected."); }, 10000);
        return int(vx::Yes);
    });
    trigger(window(), "actSendConfiguration");
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 15000);
    QVERIFY(lostMeanwhile);
    QTRY_VERIFY(reconnectDialog(window()));
    QCOMPARE(reconnectDialogCount(window()), 1);
    QVERIFY(!window().gateway());
    QVERIFY(window().configuration());
}

void TestMainWindowOnline::closingRefusedWhileATransferRuns()
{
    // The gateway never opens the transfer: it runs until cancelled.
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--ignore=0x1116") });
    QVERIFY(connectFresh(sim));
    window().configuration()->bus(0)->settings().setMode(vx::BusSettings::CAN20B);
    m_script->box(QStringLiteral("Confirm?"), QLatin1String(BackupQuestion), vx::No);
    trigger(window(), "actSendConfiguration");
    vx::ConfigLoadWidget *transfer = transferDialog(window());
    QVERIFY(transfer);
    QCOMPARE(transferStatus(*transfer), QStringLiteral("Preparing..."));
    m_script->box(QStringLiteral("Information"), QLatin1String(RunningTransfer));
    QVERIFY(!window().close());
    QVERIFY(window().isVisible());
    transfer->findChild<QPushButton *>(QStringLiteral("_pbCancel"))->click();
    QTRY_VERIFY(!transferDialog(window()));
    QCOMPARE(m_script->pending(), 0);
    QVERIFY(window().close());
}

void TestMainWindowOnline::pendingUpdateClearedWhenTheLinkDrops()
{
    const QString stored = m_home->path() + QStringLiteral("/stored.vxwcfg");
    QVERIFY(writeConfiguration(stored, vx::DeviceConfigurationPtr::create(8)));
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--firmware-version=2.0.0b1"),
        QStringLiteral("--config"), stored, QStringLiteral("--ignore=0x1116") });
    QVERIFY(sim.start());
    MainWindow::Timings timings = fastTimings();
    timings.transferTimeoutMs = 300;
    m_window = std::make_unique<MainWindow>(timings);
    m_window->show();
    expectAddressChoice(*m_script);
    m_script->box(QStringLiteral("Download Config"),
        QStringLiteral(
            "This device has a configuration stored. It is recommended to retrieve it as a firmware "
            "update is necessary to connect to the device. Proceed?"),
        vx::Yes);
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QTRY_VERIFY(transferDialog(window()));
    QVERIFY(window().isFirmwareUpdatePending());
    sim.stop();
    // The reset forgets the pending update, so the reconnect dialog is offered.
    QTRY_VERIFY(reconnectDialog(window()));
    QVERIFY(!window().isFirmwareUpdatePending());
    vx::ConfigLoadWidget *transfer = transferDialog(window());
    QVERIFY(transfer);
    QTRY_COMPARE(transferStatus(*transfer), QStringLiteral("Device unresponsive."));
    // Closed after the time-out: counts as cancelled, with no gateway left nothing follows.
    transfer->findChild<QPushButton *>(QStringLiteral("_pbCancel"))->click();
    QTRY_VERIFY(!transferDialog(window()));
    QVERIFY(!window().configuration());
    QCOMPARE(m_script->pending(), 0);
}

void TestMainWindowOnline::staleTransferDialogLeavesTheNewLinkAlone()
{
    // Older firmware with a configuration stored: the retrieval before the update never
    // starts on the gateway, so its dialog stays open.
    const QString stored = m_home->path() + QStringLiteral("/stored.vxwcfg");
    QVERIFY(writeConfiguration(stored, vx::DeviceConfigurationPtr::create(8)));
    const QStringList gateway { QStringLiteral("--serial=1234"), QStringLiteral("--firmware-version=2.0.0b1"),
        QStringLiteral("--config"), stored, QStringLiteral("--ignore=0x1116") };
    auto first = std::make_unique<SimProcess>(gateway);
    QVERIFY(first->start());
    MainWindow::Timings timings = fastTimings();
    timings.transferTimeoutMs = 300;
    m_window = std::make_unique<MainWindow>(timings);
    m_window->show();
    const QString question = QStringLiteral(
        "This device has a configuration stored. It is recommended to retrieve it as a firmware update is "
        "necessary to connect to the device. Proceed?");
    expectAddressChoice(*m_script);
    m_script->box(QStringLiteral("Download Config"), question, vx::Yes);
    QVERIFY(chooseDevice(window(), QStringLiteral("gw-1234")));
    QPointer<vx::ConfigLoadWidget> stale;
    QTRY_VERIFY((stale = transferDialog(window())));
    // The link drops; the gateway comes back and the user starts the retrieval again.
    first.reset();
    QTRY_VERIFY(reconnectDialog(window()));
    m_script->box(QStringLiteral("Download Config"), question, vx::Yes);
    SimProcess second(gateway);
    QVERIFY(second.start());
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, ReconnectTimeoutMs);
    QTRY_VERIFY(window().gateway());
    QVERIFY(window().isFirmwareUpdatePending());
    // The old dialog, timed out and closed only now, belongs to the lost link: neither what
    // its transfer sends on ending nor its close may end the new retrieval or the link.
    QVERIFY(stale);
    QTRY_COMPARE(transferStatus(*stale), QStringLiteral("Device unresponsive."));
    stale->findChild<QPushButton *>(QStringLiteral("_pbCancel"))->click();
    QTRY_VERIFY(!stale);
    QVERIFY(transferDialog(window()));
    QVERIFY(!transferDialog(window())->isCompleted());
    QVERIFY(window().gateway());
    QVERIFY(window().isFirmwareUpdatePending());
    QCOMPARE(connectionText(window()), QStringLiteral("Connected."));
}

void TestMainWindowOnline::firmwareUpdateCancelled()
{
    // Older firmware, nothing stored: the update starts at once. The gateway never validates
    // the package, so the update waits until the user cancels it.
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--firmware-version=2.0.0b1"),
        QStringLiteral("--ignore=0x2223"), QStringLiteral("-v") });
    QVERIFY(connectFresh(sim));
    QProgressDialog *progress = nullptr;
    QTRY_VERIFY((progress = window().findChild<QProgressDialog *>()) && progress->isVisible());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Firmware update..."));
    QCOMPARE(progress->windowModality(), Qt::NonModal);
    QTRY_COMPARE(progress->labelText(), QStringLiteral("Validating..."));
    QCOMPARE(progress->value(), progress->maximum());
    progress->findChild<QPushButton *>()->click();
    QTRY_VERIFY(
        !window().findChild<QProgressDialog *>() || !window().findChild<QProgressDialog *>()->isVisible());
    QVERIFY(sim.waitForOutput(QStringLiteral("recv Command 0x2224")));
    // Nothing else follows: no time-out box later, the link stays up.
    QTest::qWait(500);
    QCOMPARE(m_script->pending(), 0);
    QCOMPARE(connectionText(window()), QStringLiteral("Connected."));
}

QTEST_MAIN(TestMainWindowOnline)
#include "tst_mainwindowonline.moc"
