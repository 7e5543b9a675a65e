/*
 * Tests traceLog and its log window: a zero flag emits TraceSink's do_log signal and any other
 * flag do_debug, text ending in a newline is trimmed, lines from another thread keep their order,
 * and LogTrace::create returns one shared window. All slots share m_main as the window's parent,
 * so each test clears the pane it reads before writing.
 */
#include "app/trace.h"
#include "ui/logtrace.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

class TestTrace : public QObject
{
    Q_OBJECT
private slots:
    void flagRoutesToPane_data();
    void flagRoutesToPane();
    void trailingNewlineRule_data();
    void trailingNewlineRule();
    void workerLinesArriveInOrder();
    void createsOneWindow();

private:
    // The trace window lives as long as the process, so its parent does too.
    QWidget m_main;
};

void TestTrace::flagRoutesToPane_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("debug");
    QTest::newRow("0 is Info") << 0 << false;
    QTest::newRow("1 is Debug") << 1 << true;
    QTest::newRow("any non-zero is Debug") << 7 << true;
}

void TestTrace::flagRoutesToPane()
{
    QFETCH(int, flag);
    QFETCH(bool, debug);
    QSignalSpy info(vx::TraceSink::instance(), &vx::TraceSink::do_log);
    QSignalSpy dbg(vx::TraceSink::instance(), &vx::TraceSink::do_debug);
    // The arguments are formatted printf-style before the signal is emitted, as the expected
    // "value -> 42" shows.
    traceLog(flag, "%s -> %d", "value", 42);
    QCOMPARE(info.size(), debug ? 0 : 1);
    QCOMPARE(dbg.size(), debug ? 1 : 0);
    QCOMPARE((debug ? dbg : info).first().first().toString(), QStringLiteral("value -> 42"));
}

void TestTrace::trailingNewlineRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // A trailing newline causes the whole text to be trimmed, leading spaces included; without it
    // the text is shown untouched.
    QTest::newRow("trimmed with newline") << "  abc\n"
                                          << "abc";
    QTest::newRow("kept without newline") << "  abc"
                                          << "  abc";
}

void TestTrace::trailingNewlineRule()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    vx::LogTrace *window = vx::LogTrace::create(&m_main);
    auto *pane = window->findChild<QPlainTextEdit *>("_txtTrace");
    QVERIFY(pane);
    pane->clear();
    traceLog(0, text);
    QCOMPARE(pane->toPlainText(), shown);
}

void TestTrace::workerLinesArriveInOrder()
{
    vx::LogTrace *window = vx::LogTrace::create(&m_main);
    auto *pane = window->findChild<QPlainTextEdit *>("_txtDebug");
    pane->clear();
    QThread *worker = QThread::create([] {
        for (int i = 0; i < 50; ++i)
            traceLog(1, "line %d", i);
    });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    // QTRY_COMPARE keeps the event loop running until all 50 lines appear, since they may reach
    // the pane after the worker has finished.
    QTRY_COMPARE(pane->blockCount(), 50);
    const QStringList lines = pane->toPlainText().split('\n');
    for (int i = 0; i < 50; ++i)
        QCOMPARE(lines.at(i), QStringLiteral("line %1").arg(i));
}

void TestTrace::createsOneWindow()
{
    vx::LogTrace *first = vx::LogTrace::create(&m_main);
    // A second create with the same parent returns the first window rather than a new one.
    QCOMPARE(vx::LogTrace::create(&m_main), first);
    QCOMPARE(first->objectName(), QStringLiteral("LogTrace"));
    QCOMPARE(first->windowTitle(), QStringLiteral("Logging"));
}

QTEST_MAIN(TestTrace)
#include "tst_trace.moc"
