/*
 * Drives the configuration transfer dialog through its states without a device. Each test builds a
 * TCPClient and constructs the dialog in Send mode (two byte arrays) or Retrieve mode (client
 * only). It then hands acknowledgements, commands, rejections and data straight to the dialog's
 * activity. Finally it reads back the status label, the progress bar, the dialog's flags and the
 * command codes the client has queued. Every test except the timeout one passes LongTimeout, so no
 * timer fires while replies are fed in by hand.
 */
#include "link/tcpclient.h"
#include "ops/sendconfig.h"
#include "support/devicemessages.h"
#include "ui/configloadwidget.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using vx::ConfigLoadWidget;
using vx::TCPClient;
using namespace vx::test;

namespace {

// Looks the label up by object name and dereferences the result without a check, so it relies on a
// child named _txtStatus existing.
QString status(const ConfigLoadWidget &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("_txtStatus"))->text();
}

QProgressBar *bar(const ConfigLoadWidget &dialog)
{
    return dialog.findChild<QProgressBar *>(QStringLiteral("_progress"));
}

// The codes of the Commands queued since the last call.
QList<quint32> sentCodes(TCPClient &client)
{
    QList<quint32> codes;
    // takeQueued hands over what is queued, so a second call with nothing sent in between returns
    // an empty list; startsOnceHoweverOftenShown relies on this.
    for (const QSharedPointer<vx::msg::Command> &command : commands(client.takeQueued()))
        codes << command->code();
    return codes;
}

} // namespace

// The transfer dialog without a device: the activity's replies are handed to it directly,
// its requests read from the connection's queue.
class TestConfigLoadWidget : public QObject
{
    Q_OBJECT
private slots:
    void sendModeLayout();
    void startsOnceHoweverOftenShown();
    void progressAgainstTheDeviceMaximumWhilePreparing();
    void completedSendIsAccepted();
    void closing_data();
    void closing();
    void retrieveTimeOutThenCloseCountsAsCancelled();
    void retrieveMaximumFromTheTotalSize();
};

// Only constructing the dialog must not queue anything: the bar waits at 0 of 20 (8 + 12), crc is
// 0 and the buffer is empty until a transfer runs.
void TestConfigLoadWidget::sendModeLayout()
{
    TCPClient client;
    ConfigLoadWidget dialog(QByteArray(5, 'u'), QByteArray(10, 'd'), &client);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Load Configuration"));
    QCOMPARE(dialog.size(), QSize(600, 101));
    QCOMPARE(dialog.mode(), ConfigLoadWidget::Mode::Send);
    QCOMPARE(status(dialog), QStringLiteral("Click Start to begin."));
    QCOMPARE(bar(dialog)->maximum(), 8 + 12);
    QCOMPARE(bar(dialog)->value(), 0);
    QVERIFY(bar(dialog)->isTextVisible());
    QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("_pbCancel"))->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.crc(), 0u);
    QVERIFY(dialog.buffer().isEmpty());
    QVERIFY(sentCodes(client).isEmpty());
}

// Only the first show starts the transfer and queues ConfigOpen. Hiding, re-showing, minimising
// and restoring queue nothing more and leave the dialog unfinished. An empty first array is
// accepted.
void TestConfigLoadWidget::startsOnceHoweverOftenShown()
{
    TCPClient client;
    ConfigLoadWidget dialog(QByteArray(), QByteArray(10, 'd'), &client, nullptr, LongTimeout);
    dialog.show();
    QCOMPARE(status(dialog), QStringLiteral("Preparing..."));
    QCOMPARE(sentCodes(client), QList<quint32>({ vx::cmd::ConfigOpen }));
    dialog.hide();
    dialog.show();
    dialog.showMinimized();
    dialog.showNormal();
    QVERIFY(sentCodes(client).isEmpty());
    QVERIFY(!dialog.isDone());
}

void TestConfigLoadWidget::progressAgainstTheDeviceMaximumWhilePreparing()
{
    TCPClient client;
    ConfigLoadWidget dialog(QByteArray(5, 'u'), QByteArray(10, 'd'), &client, nullptr, LongTimeout);
    dialog.show();
    vx::IActivity &activity = *dialog.activity();
    activity.ack(*acknowledge(vx::route::SendConfig, vx::cmd::ConfigOpen));
    // While preparing, ConfigProgress {30, 120} sets the bar to 30 of 120 and the status stays
    // "Preparing...".
    activity.handle(*command(vx::route::SendConfig, vx::cmd::ConfigProgress, { 30, 120 }));
    QCOMPARE(bar(dialog)->maximum(), 120);
    QCOMPARE(bar(dialog)->value(), 30);
    QCOMPARE(status(dialog), QStringLiteral("Preparing..."));
    // The ConfigAnnounce ack switches to sending, and the bar goes back to the 0 of 20 it had
    // before the dialog was shown.
    activity.ack(*acknowledge(vx::route::SendConfig, vx::cmd::ConfigAnnounce));
    QCOMPARE(status(dialog), QStringLiteral("Sending..."));
    QCOMPARE(bar(dialog)->maximum(), 8 + 12);
    QCOMPARE(bar(dialog)->value(), 0);
}

// Walks a 4-byte send through its acks in order: Open, Announce, BlockBegin, a code-0 ack carrying
// 4 that moves the bar to 4, then BlocksSent. Only that last ack emits accepted, exactly once.
void TestConfigLoadWidget::completedSendIsAccepted()
{
    TCPClient client;
    ConfigLoadWidget dialog(QByteArray(), QByteArray(4, 'd'), &client, nullptr, LongTimeout);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    vx::IActivity &activity = *dialog.activity();
    const quint32 route = vx::route::SendConfig;
    activity.ack(*acknowledge(route, vx::cmd::ConfigOpen));
    activity.ack(*acknowledge(route, vx::cmd::ConfigAnnounce));
    activity.ack(*acknowledge(route, vx::cmd::ConfigBlockBegin));
    activity.ack(*acknowledge(route, 0, { 4 }));
    QCOMPARE(bar(dialog)->value(), 4);
    activity.ack(*acknowledge(route, vx::cmd::ConfigBlocksSent));
    QCOMPARE(accepted.size(), 1);
    QVERIFY(dialog.isCompleted());
    QVERIFY(!dialog.isCancelled());
    QCOMPARE(status(dialog), QStringLiteral("Finished"));
    // Ended: stopping sends no end command.
    QCOMPARE(sentCodes(client).last(), quint32(vx::cmd::ConfigBlocksSent));
}

// While running, close() is refused: the dialog stays open and is not rejected, and no ConfigEnd
// is queued. Escape and Cancel do cancel and queue one ConfigEnd. After an error, all three ways
// close the dialog, and each still queues one ConfigEnd.
void TestConfigLoadWidget::closing_data()
{
    QTest::addColumn<bool>("afterError");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("endCommands");
    QTest::newRow("close while running is refused") << false << "close" << false << 0;
    QTest::newRow("Escape while running cancels") << false << "escape" << true << 1;
    QTest::newRow("Cancel while running cancels") << false << "cancel" << true << 1;
    QTest::newRow("close after an error") << true << "close" << true << 1;
    QTest::newRow("Escape after an error") << true << "escape" << true << 1;
    QTest::newRow("Cancel after an error") << true << "cancel" << true << 1;
}

void TestConfigLoadWidget::closing()
{
    QFETCH(bool, afterError);
    QFETCH(QString, how);
    QFETCH(bool, closes);
    QFETCH(int, endCommands);
    TCPClient client;
    ConfigLoadWidget dialog(QByteArray(), QByteArray(4, 'd'), &client, nullptr, LongTimeout);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    // Key and mouse events below need a window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (afterError) {
        // A rejection of ConfigOpen with -3 ends the transfer with an error. The dialog stays
        // visible, and its errorText matches the status label.
        dialog.activity()->rejected(*rejection(vx::route::SendConfig, vx::cmd::ConfigOpen, -3));
        QVERIFY(status(dialog).startsWith(QStringLiteral("Fatal error: ")));
        QCOMPARE(dialog.errorText(), status(dialog));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isDone());
    }
    if (how == QLatin1String("close"))
        dialog.close();
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("_pbCancel")), Qt::LeftButton);
    // A dialog that closes is hidden, emits rejected once and counts as cancelled. Closed or not,
    // it never counts as completed.
    QCOMPARE(!dialog.isVisible(), closes);
    QCOMPARE(rejected.size(), closes ? 1 : 0);
    QCOMPARE(dialog.isCancelled(), closes);
    QVERIFY(!dialog.isCompleted());
    // Only ConfigEnd is counted among everything queued since show, so the ConfigOpen sent at show
    // does not matter.
    QCOMPARE(sentCodes(client).count(quint32(vx::cmd::ConfigEnd)), endCommands);
}

// Retrieve mode starts with a bar of 0 to 100. With a timeout of 20 the device times out on its
// own. After that the dialog stays open, close() succeeds and counts as cancelled, unlike close()
// while a send is running.
void TestConfigLoadWidget::retrieveTimeOutThenCloseCountsAsCancelled()
{
    TCPClient client;
    ConfigLoadWidget dialog(&client, nullptr, 20);
    QCOMPARE(dialog.mode(), ConfigLoadWidget::Mode::Retrieve);
    QCOMPARE(bar(dialog)->maximum(), 100);
    dialog.show();
    // QTRY_COMPARE keeps the event loop running until the timeout has updated the label.
    QTRY_COMPARE(status(dialog), QStringLiteral("Device unresponsive."));
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.close());
    QVERIFY(dialog.isCancelled());
    QVERIFY(!dialog.isCompleted());
}

void TestConfigLoadWidget::retrieveMaximumFromTheTotalSize()
{
    TCPClient client;
    ConfigLoadWidget dialog(&client, nullptr, LongTimeout);
    dialog.show();
    vx::IActivity &activity = *dialog.activity();
    // The ConfigOpen ack moves Retrieve mode on to asking for details.
    activity.ack(*acknowledge(vx::route::RetrieveConfig, vx::cmd::ConfigOpen));
    QCOMPARE(status(dialog), QStringLiteral("Retrieving details..."));
    // The ConfigDetails reply switches to receiving and sizes the bar to 3000.
    activity.handle(*command(vx::route::RetrieveConfig, vx::cmd::ConfigDetails, { 3000, 3000, 0x1234 }));
    QCOMPARE(status(dialog), QStringLiteral("Receiving..."));
    QCOMPARE(bar(dialog)->maximum(), 3000);
    // A data message of 1416 bytes advances the bar by its byte count.
    activity.handle(*data(vx::route::RetrieveConfig, 17, QByteArray(1416, 'x')));
    QCOMPARE(bar(dialog)->value(), 1416);
}

// QTEST_MAIN creates the application and runs each private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestConfigLoadWidget)
#include "tst_configloadwidget.moc"
