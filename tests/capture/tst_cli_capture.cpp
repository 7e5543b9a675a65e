/*
 * Runs the vxgw capture command against a simulated gateway and checks the text file it writes.
 * readCapture parses the fixed-width file into Line values, and framesReported reads the frame
 * count from standard output. Each test compares the file with that count. The tests cover
 * synthetic and replayed traffic, datagrams from a second sender on the link, a bus the device
 * lacks and argument errors.
 */
#include "capturebytes.h"
#include "support/capturesender.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using vx::test::CliResult;
using vx::test::NetNs;
using vx::test::SimProcess;

namespace {

// One frame line of the text file, with the padding trimmed from each field; data keeps its
// lowercase hex bytes separated by spaces.
struct Line {
    QString time;
    int bus = 0;
    QString id;
    int length = 0;
    QString data;
};

// The frame lines of a capture text file; false when a line is not in the file's form.
bool readCapture(const QString &path, QList<Line> &lines, QString &problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read ") + path;
        return false;
    }
    // Splitting on '\n' leaves the '\r' of each CRLF line in place. A file ending in a newline
    // yields an empty last element, which the check below requires.
    const QList<QByteArray> rows = file.readAll().split('\n');
    if (rows.first() != "      Timestamp Bus       CAN ID Length Data\r" || !rows.last().isEmpty()) {
        problem = QStringLiteral("bad header or last line");
        return false;
    }
    // Columns are right-aligned. The timestamp has three decimals, the identifier is 0x plus three
    // to eight uppercase hex digits, and the data may be empty.
    static const QRegularExpression form(
        QStringLiteral("^( {0,14}\\d+\\.\\d{3}) ( {0,2}\\d{1,3}) ( {0,7}0x[0-9A-F]{3,8}) ( {0,5}\\d{1,2}) "
                       "((?:[0-9a-f]{2}(?: [0-9a-f]{2})*)?)\r$"));
    // Starts after the header and stops before the empty last element.
    for (qsizetype i = 1; i + 1 < rows.size(); ++i) {
        const QString row = QString::fromLatin1(rows.at(i));
        const QRegularExpressionMatch m = form.match(row);
        // The pattern allows a range of padding, so the widths are pinned here: the timestamp
        // field must be 15 characters and the identifier 12. For example, "0x123" comes after
        // seven spaces and "0x18DAF110" after two.
        if (!m.hasMatch() || m.captured(1).size() != 15 || m.captured(3).size() != 12) {
            problem = QStringLiteral("line %1 is not a capture line: \"%2\"").arg(i).arg(row);
            return false;
        }
        lines.append({ m.captured(1).trimmed(), m.captured(2).trimmed().toInt(), m.captured(3).trimmed(),
            m.captured(4).trimmed().toInt(), m.captured(5) });
    }
    return true;
}

int framesReported(const CliResult &r)
{
    // Anchored at the start of standard output; -1 on no match makes every count comparison with
    // it fail.
    static const QRegularExpression captured(QStringLiteral("^Captured (\\d+) frames to "));
    const QRegularExpressionMatch m = captured.match(r.out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestCliCapture : public QObject
{
    Q_OBJECT

private slots:
    void init() { VX_REQUIRE_NETNS(); }
    void syntheticTraffic();
    void replayedTraffic();
    void strangersAreIgnored();
    void refusedBus();
    void usage_data();
    void usage();
};

void TestCliCapture::syntheticTraffic()
{
    SimProcess sim({ QStringLiteral("--traffic-rate"), QStringLiteral("3000") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    const CliResult r = vx::test::runCli(
        { "capture", "--device", sim.device(), "--bus", "2", "--seconds", "1", "-o", path });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    const int frames = framesReported(r);
    QVERIFY2(frames > 300, qPrintable(r.describe()));
    QList<Line> lines;
    QString problem;
    QVERIFY2(readCapture(path, lines, problem), qPrintable(problem));
    QCOMPARE(lines.size(), frames);
    QSet<QString> ids;
    bool extended = false;
    bool fd = false;
    for (const Line &line : std::as_const(lines)) {
        QCOMPARE(line.bus, 2);
        ids.insert(line.id);
        // A ten-character identifier is 0x plus eight hex digits, the extended form; a length
        // above 8 occurs only in CAN FD frames.
        extended = extended || line.id.size() == 10;
        fd = fd || line.length > 8;
    }
    QVERIFY2(ids.size() >= 10, "a mix of identifiers");
    QVERIFY2(extended, "extended identifiers");
    QVERIFY2(fd, "CAN FD frames");
}

void TestCliCapture::replayedTraffic()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("traffic.log"));
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four candump -L lines: a standard frame, an extended frame, an FD frame (##) with twelve
        // data bytes and a remote frame (R) with no data.
        file.write("(1700000000.000000) can0 123#DEADBEEF\n"
                   "(1700000000.010000) can0 18DAF110#0102\n"
                   "(1700000000.020000) can0 456##1000102030405060708090A0B\n"
                   "(1700000000.030000) can0 7FF#R\n");
    }
    SimProcess sim({ QStringLiteral("--traffic"), log });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    const CliResult r = vx::test::runCli(
        { "capture", "--device", sim.device(), "--bus", "1", "--seconds", "1", "-o", path });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    QList<Line> lines;
    QString problem;
    QVERIFY2(readCapture(path, lines, problem), qPrintable(problem));
    // At least eight lines means at least two passes through the four-frame recording.
    QVERIFY2(lines.size() >= 8, qPrintable(r.describe()));
    // The recording repeats every 40 ms, in its own order.
    const QStringList ids { "0x123", "0x18DAF110", "0x456", "0x7FF" };
    const QStringList data { "de ad be ef", "01 02", "00 01 02 03 04 05 06 07 08 09 0a 0b", "" };
    const int first = int(ids.indexOf(lines.first().id));
    QVERIFY(first >= 0);
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i).id, ids.at((first + i) % 4));
        QCOMPARE(lines.at(i).data, data.at((first + i) % 4));
        QCOMPARE(lines.at(i).bus, 1);
    }
}

void TestCliCapture::strangersAreIgnored()
{
    // Gives the peer end a second address, fd10::3; nodad skips duplicate address detection so the
    // address can be used at once.
    QCOMPARE(QProcess::execute(QStringLiteral("ip"),
                 { "-n", NetNs::peerName(), "-6", "addr", "add", "fd10::3/64", "dev", NetNs::peerInterface(),
                     "nodad" }),
        0);
    vx::test::CaptureSender stranger;
    QString error;
    QVERIFY2(stranger.open(QStringLiteral("fd10::3"), &error), qPrintable(error));
    SimProcess sim({ QStringLiteral("--traffic-rate"), QStringLiteral("500") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    // Frames of identifier 0x555 from another sender on the link, all through the capture.
    std::atomic<bool> sending { true };
    std::atomic<int> sent { 0 };
    // The lambda captures by reference, so the thread must be joined before any failing check
    // returns from the test. A joinable std::thread destroyed on return calls std::terminate.
    std::thread sender([&] {
        vx::test::FrameDescription description;
        description.identifier = 0x555;
        description.length = 8;
        const QByteArray datagram = vx::test::datagramBytes(0, vx::test::frameBytes(description));
        // Sends one 0x555 frame about every 5 ms until the capture has finished, counting only
        // successful sends.
        while (sending) {
            if (stranger.send(datagram))
                ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    const CliResult r = vx::test::runCli(
        { "capture", "--device", sim.device(), "--bus", "1", "--seconds", "1", "-o", path });
    sending = false;
    sender.join();
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // Shows the stranger's frames really went out during the capture, which gives the absence
    // checked below its meaning.
    QVERIFY(sent > 50);
    QList<Line> lines;
    QString problem;
    QVERIFY2(readCapture(path, lines, problem), qPrintable(problem));
    QVERIFY(!lines.isEmpty());
    for (const Line &line : std::as_const(lines))
        QVERIFY2(line.id != QLatin1String("0x555"), "a frame from another sender was captured");
}

void TestCliCapture::refusedBus()
{
    SimProcess sim({ QStringLiteral("--buses"), QStringLiteral("3") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    const CliResult r = vx::test::runCli(
        { "capture", "--device", sim.device(), "--bus", "5", "--seconds", "1", "-o", path });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("The device has no bus 5 (it has 3).\n"));
    QVERIFY(!QFile::exists(path));
}

void TestCliCapture::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // Bus 0 and bus 9 fall just outside 1 to 8; a missing --bus gives the same message.
    QTest::newRow("bus 0") << QStringList { "--bus", "0", "-o", "x" }
                           << "--bus must be a bus number from 1 to 8";
    QTest::newRow("bus 9") << QStringList { "--bus", "9", "-o", "x" }
                           << "--bus must be a bus number from 1 to 8";
    QTest::newRow("no bus") << QStringList { "-o", "x" } << "--bus must be a bus number from 1 to 8";
    QTest::newRow("no output") << QStringList { "--bus", "1" } << "missing --output";
    QTest::newRow("no time") << QStringList { "--bus", "1", "-o", "x", "--seconds", "0" }
                             << "--seconds must be a number of seconds above 0";
}

void TestCliCapture::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // No simulator runs here, so each row must fail on its arguments alone. Exit code 2 and the
    // "vxgw: ... (see --help)" form mark a usage error.
    const CliResult r = vx::test::runCli(QStringList { "capture", "--device", "[fd10::2]:1" } + arguments);
    QVERIFY2(r.finished && r.exitCode == 2, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("vxgw: %1 (see --help)\n").arg(error));
}

QTEST_GUILESS_MAIN(TestCliCapture)
#include "tst_cli_capture.moc"
