/*
 * Checks Retrieve Logging against a simulated gateway started with logging enabled. Each test gets
 * a temporary home, the application folders and a ModalScript, and builds its connected window
 * with connectedWindow. The first test unloads the log and answers a save question matched by
 * pattern. It then checks the status line in the trace, the image and text files, and whether the
 * erase request reached the gateway for each answer. The second test withholds the log packets,
 * cancels the progress dialog, and checks that no time-out, question, file or disconnect follows.
 */
#include "windowdriver.h"

#include "app/paths.h"
#include "app/trace.h"
#include "support/netns.h"
#include "support/simprocess.h"
#include "support/tempenv.h"
#include "support/tracelines.h"

#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using vx::MainWindow;
using vx::test::ModalScript;
using vx::test::SimProcess;
using namespace vx::test;

namespace {

// Anchored pattern for the save question; capture 1 is the path of the text file, named by 8 and 9
// digits under an img folder.
const char SavedQuestion[] = "^Diagnostic logging saved to (.+/img/\\d{8}_\\d{9}\\.img\\.txt)\\.\n\nReset "
                             "diagnostic logging on device\\?$";

QProgressDialog *progressDialog(const MainWindow &window)
{
    // Returns the first visible progress dialog among the window's children, since a hidden one
    // may remain after closing.
    for (QProgressDialog *progress : window.findChildren<QProgressDialog *>()) {
        if (progress->isVisible())
            return progress;
    }
    return nullptr;
}

} // namespace

// Retrieve Logging against the simulated gateway: the status in the trace, the unload
// behind its progress dialog, the image and text files, the erase question with its
// outcomes, and Cancel during the unload.
class TestMainWindowLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unloadThenEraseQuestion_data();
    void unloadThenEraseQuestion();
    void cancelEndsTheUnload();

private:
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<ModalScript> m_script;
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindowLog::initTestCase()
{
    // Checked once for the whole class here, not in init.
    VX_REQUIRE_NETNS();
}

void TestMainWindowLog::init()
{
    m_home = std::make_unique<TempHome>();
    QString error;
    QVERIFY2(vx::createApplicationFolders(error), qPrintable(error));
    m_script = std::make_unique<ModalScript>();
    echoTraceWhenAsked();
}

void TestMainWindowLog::cleanup()
{
    m_window.reset();
    m_script.reset();
    m_home.reset();
}

void TestMainWindowLog::unloadThenEraseQuestion_data()
{
    QTest::addColumn<QString>("simOption");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("outcomeTitle");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("reset") << QString() << int(vx::Yes) << "Success"
                           << "Diagnostic logging has been reset.";
    QTest::newRow("kept") << QString() << int(vx::No) << QString() << QString();
    QTest::newRow("reset refused") << "--reject=log-erase:1" << int(vx::Yes) << "Error"
                                   << "Failed to erase diagnostic logging.";
}

void TestMainWindowLog::unloadThenEraseQuestion()
{
    QFETCH(QString, simOption);
    QFETCH(int, answer);
    QFETCH(QString, outcomeTitle);
    QFETCH(QString, outcome);
    QStringList options { QStringLiteral("--serial=1234"), QStringLiteral("--logging"),
        QStringLiteral("-v") };
    // The extra simulator option is added only in the row that has one.
    if (!simOption.isEmpty())
        options << simOption;
    SimProcess sim(options);
    m_window = connectedWindow(sim, *m_script);
    QVERIFY(m_window);
    // The spies are made after connecting, so they count only trace output from the retrieval.
    QSignalSpy info(vx::TraceSink::instance(), &vx::TraceSink::do_log);
    QSignalSpy debug(vx::TraceSink::instance(), &vx::TraceSink::do_debug);

    // The text names the file: only its form is known beforehand.
    bool progressClosedFirst = false;
    // The file name is only known at run time, so the box is matched by pattern. The answer
    // records whether the progress dialog had already closed.
    m_script->boxMatching(
        QStringLiteral("Success"), QRegularExpression(QLatin1String(SavedQuestion)),
        [&] {
            progressClosedFirst = !progressDialog(*m_window);
            return answer;
        },
        vx::Yes | vx::No);
    // The kept row expects no further box.
    if (!outcome.isEmpty())
        m_script->box(outcomeTitle, outcome);
    trigger(*m_window, "actRetrieveLogging");
    QTRY_COMPARE_WITH_TIMEOUT(m_script->pending(), 0, 10000);
    QVERIFY(progressClosedFirst);
    // On Yes the erase request must reach the simulator, whichever outcome it then reports.
    if (answer == vx::Yes)
        QVERIFY(sim.waitForOutput(QStringLiteral("recv Command 0x1123")));

    // The status went to the trace; the image and its text are in the log image folder.
    const QStringList status = debugLines(info).filter(QStringLiteral("Log Status: OK"));
    QCOMPARE(status.size(), 1);
    static const QRegularExpression statusText(
        QStringLiteral("^Log Status: OK\n  Has: 1\n  Overflow: 0\n  Size: \\d+ bytes \\[0\\.\\d+ MB\\]\n$"));
    QVERIFY2(statusText.match(status.first()).hasMatch(), qPrintable(status.first()));
    QVERIFY(debugLines(debug).contains(QStringLiteral("Log unload finished")));
    const QStringList questions
        = m_script->seen().filter(QStringLiteral("box: Success | Diagnostic logging saved"));
    QCOMPARE(questions.size(), 1);
    // Entries in seen() read "box: title | text", so the section after the first separator is the
    // question text.
    const QString question = questions.first().section(QStringLiteral(" | "), 1);
    const QString textPath = QRegularExpression(QLatin1String(SavedQuestion)).match(question).captured(1);
    QCOMPARE(QFileInfo(textPath).absolutePath(), vx::logImageFolder());
    // chopped(4) drops ".txt", which gives the image file, and that file must not be empty.
    QVERIFY(QFileInfo(textPath.chopped(4)).size() > 0);
    QFile text(textPath);
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = text.readAll().split('\n');
    QVERIFY(lines.size() > 10);
    // An empty last element means the file ends with a newline; the loop skips it.
    QVERIFY(lines.last().isEmpty());
    static const QRegularExpression logLine(QStringLiteral("^\\[\\d{8}\\.\\d{3}\\] (can\\d|sys|net|cfg): "));
    for (const QByteArray &line : lines.mid(0, lines.size() - 1))
        QVERIFY2(logLine.match(QString::fromLatin1(line)).hasMatch(), line.constData());
    // Checked again for every row, so on No the erase request must be absent.
    QCOMPARE(sim.output().contains(QStringLiteral("recv Command 0x1123")), answer == vx::Yes);
}

void TestMainWindowLog::cancelEndsTheUnload()
{
    // The gateway never sends the packets: the unload waits until the user cancels it.
    SimProcess sim({ QStringLiteral("--serial=1234"), QStringLiteral("--logging"), QStringLiteral("-v"),
        QStringLiteral("--ignore=log-packets") });
    MainWindow::Timings timings = fastTimings();
    // Shorter than the 1500 ms wait below, so a time-out still running after the cancel would have
    // shown a box.
    timings.transferTimeoutMs = 1000;
    m_window = connectedWindow(sim, *m_script, timings);
    QVERIFY(m_window);
    trigger(*m_window, "actRetrieveLogging");
    QProgressDialog *progress = nullptr;
    QTRY_VERIFY((progress = progressDialog(*m_window)));
    QCOMPARE(progress->windowTitle(), QStringLiteral("Unload logging..."));
    QVERIFY(progress->maximum() > 0);
    // Waits for the unload request to reach the simulator, so the cancel happens mid-unload.
    QVERIFY(sim.waitForOutput(QStringLiteral("recv Command 0x1121")));
    // findChild returns the dialog's first push button, which this test clicks to cancel.
    progress->findChild<QPushButton *>()->click();
    QTRY_VERIFY(!progressDialog(*m_window));
    QVERIFY(sim.waitForOutput(QStringLiteral("recv Command 0x1122")));
    // Nothing follows: no time-out, no question, no files; the link stays up.
    QTest::qWait(1500);
    QCOMPARE(m_script->pending(), 0);
    // The cancelled unload leaves the log image folder without any file.
    QVERIFY(QDir(vx::logImageFolder()).entryList(QDir::Files).isEmpty());
    QCOMPARE(connectionText(*m_window), QStringLiteral("Connected."));
}

QTEST_MAIN(TestMainWindowLog)
#include "tst_mainwindowlog.moc"
