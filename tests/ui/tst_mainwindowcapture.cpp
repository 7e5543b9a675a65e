/*
 * Drives the main window's CAN capture against a simulated 3-bus gateway and checks the capture
 * dialog's rows, the messages made from a captured frame, the saved capture files, a second run
 * started over the first, and runs that end without the stop command. init gives each test a fresh
 * temporary home holding the traffic file and a new ModalScript, and cleanup releases window,
 * simulator, script and home in that order. Most tests go through startCapture: start the
 * simulator, connect, script the bus choice, trigger the capture action, then wait for the rows.
 * The helpers in the anonymous namespace turn the dialog's model and saved files into plain
 * strings that can be compared with the expected frames.
 */
#include "windowdriver.h"

#include "app/paths.h"
#include "link/gateway.h"
#include "ops/captureformat.h"
#include "ops/udpmulticastclient.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"
#include "ui/busselectiondialog.h"
#include "ui/capture/cancapturedialog.h"
#include "ui/capture/canmessagelistview.h"
#include "ui/configform.h"
#include "ui/form/messageforwardwidget.h"
#include "ui/form/rxmessagewidget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using vx::CANCaptureDialog;
using vx::MainWindow;
using vx::test::ModalScript;
using vx::test::SimProcess;
using namespace vx::test;

namespace {

// The traffic the simulated gateway replays, one frame of each every 100 ms: a standard and
// an extended frame with the same number, another extended one and a CAN FD one.
const char Traffic[] = "(1.000000) can0 100#11223344\n"
                       "(1.025000) can0 00000100#AABBCCDD\n"
                       "(1.050000) can0 18FEF1E5#0102030405060708\n"
                       "(1.075000) can0 123##000112233445566778899AABBCCDDEEFF\n";

// The frames of Traffic as "bus identifier length data" on bus 2, the identifier as the
// capture file writes it (3 or 8 digits).
QSet<QString> trafficOnBus2()
{
    // Bus 2 is the 1-based bus that startCapture picks. Data is lower-case hex with no spaces, and
    // the length counts bytes, so the CAN FD frame, with 32 hex digits, has length 16.
    return { "2 100 4 11223344", "2 00000100 4 aabbccdd", "2 18FEF1E5 8 0102030405060708",
        "2 123 16 00112233445566778899aabbccddeeff" };
}

// Closed dialogs can linger as children, so only a visible one counts, and nullptr means no
// capture is showing.
CANCaptureDialog *captureDialog(const MainWindow &window)
{
    for (CANCaptureDialog *dialog : window.findChildren<CANCaptureDialog *>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The rows of the capture view as "bus id dlc cycle data", in view order.
QStringList rows(const CANCaptureDialog &dialog)
{
    // The column count is taken from the model, so the string has as many fields as the view has
    // columns, each one the cell's display text.
    const QAbstractItemModel *model = dialog.view()->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        texts << cells.join(u' ');
    }
    return texts;
}

// Searches column 1 for an exact display match such as "0x18FEF1E5", takes only the first hit and
// selects its whole row in place of any earlier selection. A failed QVERIFY2 returns from this
// helper only.
void selectId(CANCaptureDialog &dialog, const QString &id)
{
    vx::CANMessageListView *view = dialog.view();
    const QModelIndexList found
        = view->model()->match(view->model()->index(0, 1), Qt::DisplayRole, id, 1, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(id));
    view->selectionModel()->select(
        found.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The button is looked up by object name and must exist and be enabled before it is clicked.
void click(CANCaptureDialog &dialog, const char *button)
{
    auto *b = dialog.findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(b && b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

// Answers the bus choice with bus (0-based) after checking it offers busCount buses.
void expectBusChoice(ModalScript &script, int bus, int busCount)
{
    // Queues a handler for the dialog titled "CAN Bus". A list of the wrong size, or one not
    // starting at "Bus 1", is rejected, so the capture is cancelled instead of running on a
    // guessed bus. Passing 1 selects "Bus 2".
    script.dialog<vx::BusSelectionDialog>(QStringLiteral("CAN Bus"), [=](vx::BusSelectionDialog *dialog) {
        auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("cmbBus"));
        if (combo->count() != busCount || combo->itemText(0) != QLatin1String("Bus 1"))
            return int(QDialog::Rejected);
        combo->setCurrentIndex(bus);
        return int(QDialog::Accepted);
    });
}

// A saved capture as "bus identifier length data" per frame, read from the capture text file
// or a candump log.
QStringList savedFrames(const QString &path, vx::CaptureFormat format)
{
    // Every failure returns a one-element list holding the reason, so the caller's size or set
    // comparison fails and prints that reason.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("cannot read ") + path };
    // Splitting on '\n' leaves any '\r' of CRLF line ends in place, which is why the header check
    // below includes it.
    QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QStringList frames;
    if (format == vx::CaptureFormat::Text) {
        // A text file must start with exactly this header line; the frames follow it.
        if (lines.value(0) != QLatin1String("      Timestamp Bus       CAN ID Length Data\r"))
            return { QStringLiteral("header: ") + lines.value(0) };
        for (const QString &line : lines.mid(1)) {
            QStringList fields = line.trimmed().split(u' ', Qt::SkipEmptyParts);
            // Fields are timestamp, bus, 0x-prefixed identifier, length, then one field per data
            // byte. For example "… 2 0x100 4 11 22 33 44" becomes "2 100 4 11223344".
            if (fields.size() < 4 || !fields.at(2).startsWith(QLatin1String("0x")))
                return { QStringLiteral("line: ") + line };
            frames << QStringLiteral("%1 %2 %3 %4")
                          .arg(
                              fields.at(1), fields.at(2).mid(2), fields.at(3), fields.mid(4).join(QString()));
        }
        return frames;
    }
    // Identifiers are 3 or 8 hex digits. The optional "#0" after '#' accepts the "##0" form the
    // CAN FD frame is written in, and group 4 is the data.
    static const QRegularExpression candump(
        QStringLiteral("^\\(\\d+\\.\\d{6}\\) can(\\d) ([0-9A-F]{3}|[0-9A-F]{8})#(#0)?([0-9A-F]*)$"));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = candump.match(line);
        if (!match.hasMatch())
            return { QStringLiteral("line: ") + line };
        // The interface number is 0-based, so "can1" maps to bus 2. The length is half the hex
        // digit count, and the data is lowered to match trafficOnBus2.
        frames << QStringLiteral("%1 %2 %3 %4")
                      .arg(match.captured(1).toInt() + 1)
                      .arg(match.captured(2))
                      .arg(match.captured(4).size() / 2)
                      .arg(match.captured(4).toLower());
    }
    return frames;
}

} // namespace

// CAN capture from the main window against the simulated gateway: the bus choice, the rows
// with their cycles, a receive message (and a forward) from a captured frame, saving the
// capture in two formats, a new run at once, and the runs the device refuses or the link
// ends.
class TestMainWindowCapture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void captureAndReceive();
    void saveCapture_data();
    void saveCapture();
    void newRunAtOnce();
    void refusedOrDisconnectedRunSendsNoStop_data();
    void refusedOrDisconnectedRunSendsNoStop();

private:
    // Connects to a simulated 3-bus gateway replaying Traffic (with extra options), captures
    // bus 2 and waits until every frame of Traffic shows with its cycle.
    bool startCapture(const QStringList &options = {});
    // Dereferences m_window unchecked, so it is valid only after startCapture or an explicit
    // assignment.
    MainWindow &window() { return *m_window; }

    // Path of the traffic log that init writes and the simulator replays.
    QString m_traffic;
    // Reverse declaration order matches the explicit resets in cleanup: window, then simulator,
    // script and home.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ModalScript> m_script;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindowCapture::initTestCase()
{
    VX_REQUIRE_NETNS();
}

void TestMainWindowCapture::init()
{
    m_home = std::make_unique<TempHome>();
    QString error;
    QVERIFY2(vx::createApplicationFolders(error), qPrintable(error));
    // The file lives in the temporary home, so each test gets its own copy.
    m_traffic = m_home->path() + QStringLiteral("/traffic.log");
    QFile traffic(m_traffic);
    QVERIFY(traffic.open(QIODevice::WriteOnly));
    // write returns -1 on failure, so anything above zero means the text was written.
    QVERIFY(traffic.write(Traffic) > 0);
    m_script = std::make_unique<ModalScript>();
    echoTraceWhenAsked();
}

void TestMainWindowCapture::cleanup()
{
    // The window goes before the simulator it is connected to.
    m_window.reset();
    m_sim.reset();
    m_script.reset();
    m_home.reset();
}

bool TestMainWindowCapture::startCapture(const QStringList &options)
{
    // Extra options are appended after the fixed ones.
    m_sim = std::make_unique<SimProcess>(
        QStringList { QStringLiteral("--serial=1234"), QStringLiteral("--buses=3"), QStringLiteral("-v"),
            QStringLiteral("--traffic"), m_traffic }
        + options);
    // A null window means the connection failed; the caller's QVERIFY reports it.
    m_window = connectedWindow(*m_sim, *m_script);
    if (!m_window)
        return false;
    // The bus dialog must be scripted before the trigger, since it opens during the action.
    expectBusChoice(*m_script, 1, 3);
    trigger(window(), "actCanCapture");
    // The simulator's log line for the capture command it received.
    if (!m_sim->waitForOutput(QStringLiteral("recv Command 0x1113")))
        return false;
    // " 100 " with surrounding spaces matches only the cycle column, because identifiers show as
    // "0x100". Four such rows mean every Traffic frame has been seen at least twice, within 10 s.
    return QTest::qWaitFor(
        [&] {
            CANCaptureDialog *dialog = captureDialog(window());
            return dialog && rows(*dialog).filter(QStringLiteral(" 100 ")).size() == 4;
        },
        10000);
}

void TestMainWindowCapture::captureAndReceive()
{
    QVERIFY(startCapture());
    CANCaptureDialog *dialog = captureDialog(window());
    // The expected rows also show that the standard and the extended 0x100 are kept apart.
    QCOMPARE(dialog->windowTitle(), QStringLiteral("CAN Capture"));
    // Standard identifiers first; the standard and the extended 0x100 are two rows.
    QCOMPARE(rows(*dialog),
        QStringList(
            { "2 0x100 4 100 11 22 33 44", "2 0x123 16 100 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff",
                "2 0x00000100 4 100 aa bb cc dd", "2 0x18FEF1E5 8 100 01 02 03 04 05 06 07 08" }));

    // Receive: bus 2 is shown on its Receive page with the new message.
    selectId(*dialog, QStringLiteral("0x18FEF1E5"));
    click(*dialog, "_pbReceive");
    // bus(1) is the 0-based index of bus 2.
    const vx::BusPtr bus = window().configuration()->bus(1);
    QTRY_COMPARE(bus->receiveMessages().size(), 1);
    const vx::RxMessagePtr received = bus->receiveMessages().first();
    // Comparing raw values also checks the extended flag, not just the number.
    QCOMPARE(received->id().raw(), vx::CANID(0x18FEF1E5, vx::CANID::Extended).raw());
    QCOMPARE(received->dlc(), quint32(8));
    QVERIFY(window().findChild<QToolButton *>(QStringLiteral("busButton2"))->isChecked());
    QCOMPARE(window().form()->busIndex(), 1);
    QCOMPARE(window().form()->currentIndex(), int(vx::ConfigForm::ReceiveTab));
    QCOMPARE(window().form()->receivePage()->messageList()->topLevelItemCount(), 1);
    QCOMPARE(labelText(window(), "lblRX"), QStringLiteral("RX: 1"));
    QCOMPARE(labelText(window(), "lblModified"), QStringLiteral("Modified"));

    // The same frame again: the model's check answers.
    m_script->box(QStringLiteral("Message Exists"),
        QStringLiteral("Cannot add this message as it already exists in the receive list."));
    // The second click finds the frame already present, so the scripted box must appear.
    click(*dialog, "_pbReceive");
    // Zero pending means the scripted box was shown and answered.
    QTRY_COMPARE(m_script->pending(), 0);
    QCOMPARE(bus->receiveMessages().size(), 1);

    // Forward: the CAN FD frame becomes a message and its forward editor opens.
    selectId(*dialog, QStringLiteral("0x123"));
    click(*dialog, "_pbForward");
    vx::MessageForwardWidget *editor = nullptr;
    // The assignment inside the macro is re-run on each retry until a visible editor appears.
    QTRY_VERIFY((editor = window().findChild<vx::MessageForwardWidget *>()) && editor->isVisible());
    QCOMPARE(editor->windowModality(), Qt::WindowModal);
    // Forwarding also adds a receive message, so the count rises to 2.
    QCOMPARE(bus->receiveMessages().size(), 2);
    QCOMPARE(editor->message()->id().raw(), vx::CANID(0x123, vx::CANID::Standard).raw());
    QVERIFY(editor->message()->fd());
    QCOMPARE(labelText(window(), "lblRX"), QStringLiteral("RX: 2"));
    // The editor is closed before the test returns.
    editor->close();
}

void TestMainWindowCapture::saveCapture_data()
{
    // The format is carried as int and cast back to vx::CaptureFormat in the test.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // ".txt" is added only when the name lacks it; candump logs get ".log".
    QTest::newRow("capture text file, .txt appended") << int(vx::CaptureFormat::Text) << "run"
                                                      << "run.txt";
    QTest::newRow("capture text file, .txt kept") << int(vx::CaptureFormat::Text) << "run.txt"
                                                  << "run.txt";
    QTest::newRow("candump log") << int(vx::CaptureFormat::Candump) << "run"
                                 << "run.log";
}

void TestMainWindowCapture::saveCapture()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QString, written);
    // Before any capture: nothing to save, and no file is asked for.
    m_window = std::make_unique<MainWindow>(fastTimings());
    m_script->box(QStringLiteral("Information"), QStringLiteral("Nothing in CAN capture buffer."));
    trigger(window(), "actSaveCanCapture");
    // The box was answered during the trigger itself, and no file request was made.
    QCOMPARE(m_script->pending(), 0);
    // Released here because startCapture makes its own window.
    m_window.reset();

    QVERIFY(startCapture());
    // The run ends first, so that the buffer saved is the one counted.
    captureDialog(window())->close();
    // Waits for the simulator's log of the command that ends the run.
    QVERIFY(m_sim->waitForOutput(QStringLiteral("recv Command 0x1114")));
    auto *receiver = window().findChild<vx::UDPMulticastClient *>();
    QVERIFY(!receiver->isCapturing());
    // The count is read after the run has stopped, so no frame can arrive between counting and
    // saving.
    const qsizetype frames = receiver->frameCount();
    // At least one frame per line of Traffic.
    QVERIFY(frames >= 4);

    const vx::CaptureFormatInfo &info = vx::captureFormatInfo(vx::CaptureFormat(format));
    const QString path = vx::captureFolder() + QLatin1Char('/') + name;
    // The scripted save dialog answers with the path under test.
    m_script->file(vx::FileRequest::Save, QStringLiteral("Save CAN Capture"), path, info.filter);
    trigger(window(), "actSaveCanCapture");
    QCOMPARE(m_script->lastFileRequest().directory, vx::captureFolder());
    QCOMPARE(m_script->lastFileRequest().filter, vx::captureFileDialogFilters());
    // The progress dialog must exist as soon as the save action returns.
    auto *progress = window().findChild<QProgressDialog *>();
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), QStringLiteral("Saving can capture..."));
    // The save is done when the progress dialog is gone or hidden.
    QTRY_VERIFY(
        !window().findChild<QProgressDialog *>() || !window().findChild<QProgressDialog *>()->isVisible());

    const QString file = vx::captureFolder() + QLatin1Char('/') + written;
    const QStringList saved = savedFrames(file, vx::CaptureFormat(format));
    // The size check covers every counted frame; the set check collapses repeats and requires
    // exactly the four Traffic frames.
    QCOMPARE(saved.size(), frames);
    QCOMPARE(QSet<QString>(saved.cbegin(), saved.cend()), trafficOnBus2());
    // A name that already ends in .txt is not given a second suffix.
    QVERIFY(!QFile::exists(path + QStringLiteral(".txt.txt")));
}

void TestMainWindowCapture::newRunAtOnce()
{
    QVERIFY(startCapture());
    // QPointer becomes null once the old dialog is deleted.
    QPointer<CANCaptureDialog> first = captureDialog(window());
    // A new capture of bus 3 ends the run of bus 2 (the device is told) and starts afresh.
    expectBusChoice(*m_script, 2, 3);
    trigger(window(), "actCanCapture");
    QVERIFY(m_sim->waitForOutput(QStringLiteral("recv Command 0x1114")));
    QTRY_VERIFY(!first);
    QTRY_VERIFY(captureDialog(window()) && rows(*captureDialog(window())).size() == 4);
    // After a further 300 ms the view must still hold exactly four rows, all on bus 3, so no bus 2
    // frames turn up late.
    QTest::qWait(300);
    const QStringList shown = rows(*captureDialog(window()));
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown.filter(QRegularExpression(QStringLiteral("^3 "))).size(), 4);
    const QString output = m_sim->output();
    // The stop must come before the last capture command, so the old run ends before the new one
    // starts.
    QVERIFY(output.indexOf(QStringLiteral("recv Command 0x1114"))
        < output.lastIndexOf(QStringLiteral("recv Command 0x1113")));
    QVERIFY(window().findChild<vx::UDPMulticastClient *>()->isCapturing());
}

void TestMainWindowCapture::refusedOrDisconnectedRunSendsNoStop_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("capture command refused") << true;
    QTest::newRow("disconnected") << false;
}

void TestMainWindowCapture::refusedOrDisconnectedRunSendsNoStop()
{
    QFETCH(bool, refused);
    // The same options as startCapture, built here so the rejection option can be added.
    QStringList options { QStringLiteral("--serial=1234"), QStringLiteral("--buses=3"), QStringLiteral("-v"),
        QStringLiteral("--traffic"), m_traffic };
    if (refused)
        options << QStringLiteral("--reject=capture-start:61");
    m_sim = std::make_unique<SimProcess>(options);
    m_window = connectedWindow(*m_sim, *m_script);
    QVERIFY(m_window);
    expectBusChoice(*m_script, 1, 3);
    trigger(window(), "actCanCapture");
    QVERIFY(m_sim->waitForOutput(QStringLiteral("recv Command 0x1113")));
    // Without a refusal the run is ended by disconnecting while the dialog is open.
    if (!refused) {
        QTRY_VERIFY(captureDialog(window()));
        trigger(window(), "actDeviceDisconnect");
    }
    auto *receiver = window().findChild<vx::UDPMulticastClient *>();
    QTRY_VERIFY(!captureDialog(window()) && !receiver->isCapturing());
    // The dialog must stay closed, not reopen after a delay.
    QTest::qWait(300);
    QVERIFY(!captureDialog(window()));
    // Neither way of ending the run may send the stop command.
    QVERIFY(!m_sim->output().contains(QStringLiteral("recv Command 0x1114")));
    // A refusal leaves the link up; a disconnect does not.
    QCOMPARE(
        connectionText(window()), refused ? QStringLiteral("Connected.") : QStringLiteral("Disconnected."));
}

QTEST_MAIN(TestMainWindowCapture)
#include "tst_mainwindowcapture.moc"
