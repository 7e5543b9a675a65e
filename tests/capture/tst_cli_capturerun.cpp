/*
 * Runs vxgw capture as a separate process against the simulator and checks what other tools and
 * users see. It covers files read back by python-can or tshark, frames kept when SIGINT or SIGTERM
 * ends the run, frames streamed to standard output and a failing output path. It also covers the
 * JSON summary and the listening address. Replayed traffic comes from writeTraffic, and
 * inRecordingOrder compares what the readers return with Replayed. CaptureProcess drives the runs
 * ended by a signal; the other runs finish through runCli after one second. m_dir is shared by all
 * test functions, so each output file gets its own name.
 */
#include "capturereaders.h"
#include "support/clirun.h"
#include "support/netns.h"
#include "support/simprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using vx::test::CliResult;
using vx::test::NetNs;
using vx::test::SimProcess;

namespace {

// The recording the simulator replays, as the readers give its frames back (bus 1).
const QStringList Replayed {
    "0 123 0 0 4 deadbeef",
    "0 18DAF110 1 0 2 0102",
    "0 456 0 1 12 000102030405060708090a0b",
    "0 7FF 0 0 0 ",
};

bool writeTraffic(const QString &path)
{
    QFile file(path);
    // True only when the file opens and the write stores at least one byte.
    return file.open(QIODevice::WriteOnly)
        && file.write("(1700000000.000000) can0 123#DEADBEEF\n"
                      "(1700000000.010000) can0 18DAF110#0102\n"
                      "(1700000000.020000) can0 456##1000102030405060708090A0B\n"
                      "(1700000000.030000) can0 7FF#R\n")
        > 0;
}

int framesReported(const QString &text)
{
    // Not anchored, so it also finds the count inside standard error when the frames themselves go
    // to standard output.
    static const QRegularExpression captured(QStringLiteral("Captured (\\d+) frames to "));
    const QRegularExpressionMatch m = captured.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Every line read is the recording's, in its order from wherever it started.
bool inRecordingOrder(const QStringList &frames, QString &problem)
{
    if (frames.isEmpty()) {
        problem = QStringLiteral("no frames");
        return false;
    }
    // section(u' ', 0, -2) keeps every field but the last. A first frame not found in Replayed
    // gives first = -1, which fails at i = 0.
    const qsizetype first = Replayed.indexOf(frames.first().section(u' ', 0, -2));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QString frame = frames.at(i).section(u' ', 0, -2);
        // For example, a run starting at the 456 entry (index 2) needs frame 2 to be Replayed[(2 +
        // 2) % 4], the 123 entry.
        if (first < 0 || frame != Replayed.at((first + i) % Replayed.size())) {
            problem = QStringLiteral("frame %1 is \"%2\"").arg(i).arg(frame);
            return false;
        }
    }
    return true;
}

// vxgw capture run in the background, to be interrupted.
class CaptureProcess
{
public:
    explicit CaptureProcess(const QStringList &arguments)
    {
        // The binary comes from the VX_CLI environment variable; start() does not wait, so callers
        // use waitForStarted().
        m_process.start(QString::fromLocal8Bit(qgetenv("VX_CLI")), arguments);
    }
    ~CaptureProcess()
    {
        // Kills a run that a failed check left behind, so it does not keep running after the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    QProcess &process() { return m_process; }
    // Sends any signal through POSIX kill(). QProcess offers only terminate (SIGTERM) and kill
    // (SIGKILL), and the Ctrl-C row needs SIGINT.
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // Standard output so far, lines kept whole.
    QStringList lines()
    {
        // readAllStandardOutput() drains the pipe, so output is kept in m_out and every call
        // splits the whole buffer again. Text after the last '\n', such as the "b" of "a\nb",
        // waits for its newline.
        m_out += m_process.readAllStandardOutput();
        return QString::fromLatin1(m_out.left(m_out.lastIndexOf('\n') + 1)).split(u'\n', Qt::SkipEmptyParts);
    }
    QByteArray standardOutput()
    {
        // Shares m_out with lines(), so bytes read by either one are not lost to the other.
        m_out += m_process.readAllStandardOutput();
        return m_out;
    }

private:
    QProcess m_process;
    QByteArray m_out;
};

} // namespace

// vxgw capture as users of candump expect: formats other tools read, standard output,
// Ctrl-C, the output checked first and the local address used.
class TestCliCaptureRun : public QObject
{
    Q_OBJECT

private slots:
    void init() { VX_REQUIRE_NETNS(); }
    void formatsReadBack_data();
    void formatsReadBack();
    void interruptWritesWhatArrived_data();
    void interruptWritesWhatArrived();
    void streamsToStandardOutput();
    void outputCheckedFirst();
    void summaryAsJson();
    void listensOnTheLocalAddress();
    void gatewayOnThisMachine_data();
    void gatewayOnThisMachine();

private:
    QTemporaryDir m_dir;
};

void TestCliCaptureRun::formatsReadBack_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("reader");
    QTest::newRow("candump, python-can") << "candump"
                                         << "python-can";
    QTest::newRow("ASC, python-can") << "asc"
                                     << "python-can";
    QTest::newRow("pcapng, tshark") << "pcapng"
                                    << "tshark";
}

void TestCliCaptureRun::formatsReadBack()
{
    QFETCH(QString, format);
    QFETCH(QString, reader);
    const QString python = vx::test::pythonWithCan();
    const QString tshark = vx::test::findTool(QStringLiteral("tshark"));
    // Only the tool this row reads with is required; the other tool's absence does not matter.
    if (reader == u"tshark")
        VX_REQUIRE_TOOL(tshark, "tshark");
    else
        VX_REQUIRE_TOOL(python, "python-can");
    const QString traffic = m_dir.filePath(QStringLiteral("traffic.log"));
    QVERIFY(writeTraffic(traffic));
    SimProcess sim({ QStringLiteral("--traffic"), traffic });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString path = m_dir.filePath(QStringLiteral("capture.") + format);
    const CliResult r = vx::test::runCli({ "capture", "--device", sim.device(), "--bus", "1", "--seconds",
        "1", "--format", format, "-o", path });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    QStringList frames;
    QString problem;
    if (reader == u"tshark")
        QVERIFY2(vx::test::readWithTshark(tshark, path, frames, problem), qPrintable(problem));
    else
        QVERIFY2(vx::test::readWithPythonCan(python, format, path, frames, problem), qPrintable(problem));
    // Each reader must return exactly as many frames as vxgw reports writing.
    QCOMPARE(frames.size(), framesReported(r.out));
    // At least eight frames means two passes through the four-frame recording.
    QVERIFY2(frames.size() >= 8, qPrintable(r.describe()));
    QVERIFY2(inRecordingOrder(frames, problem), qPrintable(problem));
}

void TestCliCaptureRun::interruptWritesWhatArrived_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestCliCaptureRun::interruptWritesWhatArrived()
{
    QFETCH(int, signalNumber);
    // -v makes the simulator log the commands it receives, which the waits below look for.
    SimProcess sim({ QStringLiteral("--traffic-rate"), QStringLiteral("1000"), QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString path = m_dir.filePath(QStringLiteral("interrupted.log"));
    // --seconds 600 keeps the capture running until the signal ends it.
    CaptureProcess capture({ "capture", "--device", sim.device(), "--bus", "1", "--seconds", "600",
        "--format", "candump", "-o", path });
    QVERIFY(capture.process().waitForStarted());
    // Waiting for this command in the simulator's log, and then 300 ms more, lets some frames
    // arrive before the signal.
    QVERIFY2(sim.waitForOutput(QStringLiteral("recv Command 0x1113"), 10000), qPrintable(sim.output()));
    QTest::qWait(300);
    capture.signal(signalNumber);
    QVERIFY(capture.process().waitForFinished(10000));
    // The signal must lead to an orderly exit with code 0, not to death by the signal.
    QCOMPARE(capture.process().exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(capture.standardOutput());
    QVERIFY2(capture.process().exitCode() == 0,
        qPrintable(out + QString::fromUtf8(capture.process().readAllStandardError())));
    // The gateway was told to stop, and the file holds every frame counted.
    QVERIFY2(sim.waitForOutput(QStringLiteral("recv Command 0x1114")), qPrintable(sim.output()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each candump line ends in '\n', so the newline count is the frame count.
    const int lines = int(file.readAll().count('\n'));
    QVERIFY(lines > 0);
    QCOMPARE(lines, framesReported(out));
}

void TestCliCaptureRun::streamsToStandardOutput()
{
    SimProcess sim({ QStringLiteral("--traffic-rate"), QStringLiteral("500"), QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // -o - sends the frames to standard output, and --seconds 600 keeps the capture running.
    CaptureProcess capture({ "capture", "--device", sim.device(), "--bus", "2", "--seconds", "600",
        "--format", "candump", "-o", "-" });
    QVERIFY(capture.process().waitForStarted());
    // Lines come while the capture runs, one frame each.
    QTRY_VERIFY_WITH_TIMEOUT(capture.lines().size() >= 20, 15000);
    QCOMPARE(capture.process().state(), QProcess::Running);
    // The candump -L form; bus 2 of the device is expected to appear as can1.
    static const QRegularExpression candump(
        QStringLiteral("^\\(\\d+\\.\\d{6}\\) can1 [0-9A-F]{3,8}##?[0-9A-F]*$"));
    for (const QString &line : capture.lines())
        QVERIFY2(candump.match(line).hasMatch(), qPrintable(line));
    capture.signal(SIGINT);
    QVERIFY(capture.process().waitForFinished(10000));
    QCOMPARE(capture.process().exitCode(), 0);
    // The summary goes beside the frames, on standard error.
    const QString err = QString::fromUtf8(capture.process().readAllStandardError());
    // The final count on standard error must match the whole frame lines read.
    QCOMPARE(framesReported(err), int(capture.lines().size()));
    QVERIFY2(sim.waitForOutput(QStringLiteral("recv Command 0x1114")), qPrintable(sim.output()));
}

void TestCliCaptureRun::outputCheckedFirst()
{
    SimProcess sim({ QStringLiteral("-v") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    // The directory "missing" is never created in m_dir, so the file cannot be opened.
    const QString path = m_dir.filePath(QStringLiteral("missing/capture.txt"));
    const CliResult r = vx::test::runCli(
        { "capture", "--device", sim.device(), "--bus", "1", "--seconds", "1", "-o", path });
    QVERIFY2(r.finished && r.exitCode == 1, qPrintable(r.describe()));
    QCOMPARE(r.err, QStringLiteral("Cannot write '%1': No such file or directory\n").arg(path));
    // Nothing was asked of the gateway.
    QVERIFY2(!sim.output().contains(QLatin1String("connection from")), qPrintable(sim.output()));
}

void TestCliCaptureRun::summaryAsJson()
{
    SimProcess sim({ QStringLiteral("--traffic-rate"), QStringLiteral("500") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString path = m_dir.filePath(QStringLiteral("summary.pcapng"));
    const CliResult r = vx::test::runCli({ "capture", "--device", sim.device(), "--bus", "3", "--seconds",
        "1", "--format", "pcapng", "-o", path, "--json" });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    // Output that is not a JSON object gives an empty object, whose lookups then fail the checks
    // below.
    const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QVERIFY2(summary.value(QLatin1String("frames")).toInt() > 0, qPrintable(r.out));
    QCOMPARE(summary.value(QLatin1String("bus")).toInt(), 3);
    QCOMPARE(summary.value(QLatin1String("format")).toString(), QStringLiteral("pcapng"));
    QCOMPARE(summary.value(QLatin1String("output")).toString(), path);
    // toBool(true) makes a missing "interrupted" key read as true and fail the comparison.
    QCOMPARE(summary.value(QLatin1String("interrupted")).toBool(true), false);
}

void TestCliCaptureRun::listensOnTheLocalAddress()
{
    SimProcess sim({ QStringLiteral("--traffic-rate"), QStringLiteral("500") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const QString path = m_dir.filePath(QStringLiteral("local.txt"));
    // The global -v comes before the subcommand; the check below expects the bound address on
    // standard error after "BIND TO: ".
    const CliResult r = vx::test::runCli({ "-v", "capture", "--device", sim.device(), "--bus", "1",
        "--seconds", "1", "--local-address", NetNs::hostAddress(), "-o", path });
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    QVERIFY2(r.err.contains(QStringLiteral("BIND TO: ") + NetNs::hostAddress()), qPrintable(r.err));
    QVERIFY2(framesReported(r.out) > 0, qPrintable(r.describe()));
}

void TestCliCaptureRun::gatewayOnThisMachine_data()
{
    QTest::addColumn<QString>("localAddress");
    QTest::addColumn<bool>("receives");
    QTest::newRow("the receiver's own choice") << QString() << true;
    QTest::newRow("the gateway's own address given") << "fd99::1" << true;
    // The host address lies on the namespace link, not on the veth link where the gateway sends,
    // so no frames are expected.
    QTest::newRow("an address on another link given") << NetNs::hostAddress() << false;
}

void TestCliCaptureRun::gatewayOnThisMachine()
{
    QFETCH(QString, localAddress);
    QFETCH(bool, receives);
    const QString python = vx::test::pythonWithCan();
    VX_REQUIRE_TOOL(python, "python-can");
    // A gateway on this machine, on a link of its own (a veth pair whose both ends are here).
    if (QProcess::execute(QStringLiteral("ip"), { "link", "show", "vxaway0" }) != 0) {
        QCOMPARE(QProcess::execute(QStringLiteral("ip"),
                     { "link", "add", "vxaway0", "type", "veth", "peer", "name", "vxaway1" }),
            0);
        QCOMPARE(QProcess::execute(
                     QStringLiteral("ip"), { "-6", "addr", "add", "fd99::1/64", "dev", "vxaway0", "nodad" }),
            0);
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), { "link", "set", "vxaway1", "up" }), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("ip"), { "link", "set", "vxaway0", "up" }), 0);
    }
    const QString traffic = m_dir.filePath(QStringLiteral("local-traffic.log"));
    QVERIFY(writeTraffic(traffic));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 leaves the choice of port to the system, so the real port is read from the
    // simulator's "listening on [address]:port" line.
    sim.start(QString::fromLocal8Bit(qgetenv("VX_SIM")),
        { "--address", "fd99::1", "--port", "0", "--traffic", traffic });
    QByteArray output;
    static const QRegularExpression ready(QStringLiteral("listening on \\[([^\\]]+)\\]:(\\d+)"));
    QRegularExpressionMatch match;
    const QDeadlineTimer deadline(15000);
    // Merged output is read in 100 ms waits until the line appears or 15 s pass. The whole buffer
    // is matched each time, since the line may arrive in pieces.
    while (!(match = ready.match(QString::fromUtf8(output))).hasMatch() && !deadline.hasExpired()) {
        sim.waitForReadyRead(100);
        output += sim.readAll();
    }
    QVERIFY2(match.hasMatch(), output.constData());
    // Rebuilds the device argument in bracketed form from the address and port the simulator
    // printed.
    const QString device = QStringLiteral("[%1]:%2").arg(match.captured(1), match.captured(2));
    const QString path = m_dir.filePath(QStringLiteral("here.log"));
    QStringList arguments { "capture", "--device", device, "--bus", "1", "--seconds", "1", "--format",
        "candump", "-o", path };
    if (!localAddress.isEmpty())
        arguments << "--local-address" << localAddress;
    const CliResult r = vx::test::runCli(arguments);
    // The simulator is stopped before the checks, so a failing check does not leave it running.
    sim.terminate();
    sim.waitForFinished(5000);
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.describe()));
    QStringList frames;
    QString problem;
    QVERIFY2(vx::test::readWithPythonCan(python, QStringLiteral("candump"), path, frames, problem),
        qPrintable(problem));
    QCOMPARE(frames.size(), framesReported(r.out));
    if (receives) {
        // Byte-exact and nothing lost: the recording, frame after frame.
        QVERIFY2(frames.size() >= 8, qPrintable(r.describe()));
        QVERIFY2(inRecordingOrder(frames, problem), qPrintable(problem));
        QCOMPARE(r.err, QString());
    } else {
        // Listening where the gateway does not send: nothing, and said so.
        QCOMPARE(frames.size(), 0);
        QVERIFY2(r.err.startsWith(QStringLiteral("No frames arrived from the gateway [fd99::1] on bus 1")),
            qPrintable(r.err));
    }
}

QTEST_GUILESS_MAIN(TestCliCaptureRun)
#include "tst_cli_capturerun.moc"
