/*
 * Writes one fixed list of frames in each capture format and reads the files back with python-can,
 * tshark and can-utils. The lines read are compared with Expected and the times with Seconds.
 * write() drives CaptureFile through open, writeNext and commit with three buses and a fixed start
 * time, and returns an empty path if any step fails. capturereaders.h turns each tool's output
 * into the same space-separated line; a test whose tool is missing goes through VX_REQUIRE_TOOL,
 * while registry and candumpLines need no tool.
 */
#include "capturereaders.h"
#include "ops/candumplog.h"
#include "ops/capturefile.h"
#include "ops/captureformat.h"
#include "ops/capturewriter.h"
#include "support/capturerecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using vx::test::record;

namespace {

// Gives count bytes rising by one from first; for example, bytes(3, 0x40) is 40 41 42.
QByteArray bytes(int count, int first = 0)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data.append(char(first + i));
    return data;
}

// Standard and extended identifiers, CAN 2.0 and CAN FD, 0 and 64 bytes, three buses, and
// a device counter that starts again (the last frame, 10 ms after its restart).
CaptureBuffer frames()
{
    CaptureBuffer buffer;
    buffer.append(record(0x123, 1000, 0, false, QByteArray::fromHex("deadbeef")));
    buffer.append(record(0x18DAF110, 1001, 0, true, QByteArray::fromHex("0102")));
    buffer.append(record(0x7FF, 1003, 1, false, QByteArray()));
    buffer.append(record(0x456, 1010, 1, false, bytes(12), true));
    buffer.append(record(0x1FFFFFFF, 1500, 2, true, bytes(64, 0x40), true));
    // 10 is below 1500, so it is a restart and the frame falls at 1500+10=1510 ms, which is 0.510
    // s after the first frame.
    buffer.append(record(0x000, 10, 0, false, QByteArray(8, '\xff')));
    return buffer;
}

// The frames as the readers give them (bus, identifier, extended, FD, length, data) and the
// seconds of each after the first.
const QStringList Expected {
    "0 123 0 0 4 deadbeef",
    "0 18DAF110 1 0 2 0102",
    "1 7FF 0 0 0 ",
    "1 456 0 1 12 000102030405060708090a0b",
    "2 1FFFFFFF 1 1 64 " + QString::fromLatin1(bytes(64, 0x40).toHex()),
    "0 0 0 0 8 ffffffffffffffff",
};
// Offsets from the first frame at 1000 ms: 1001, 1003, 1010, 1500 and the restarted 1510 ms.
const double Seconds[] = { 0, 0.001, 0.003, 0.010, 0.500, 0.510 };

QDateTime start()
{
    // A fixed wall-clock start, at which the first frame is placed, so that candump and pcapng
    // times can be compared exactly.
    return QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
}

} // namespace

// The capture formats written from a fixed list of frames, read back by the tools CAN
// engineers use: python-can, tshark and can-utils.
class TestCaptureFormats : public QObject
{
    Q_OBJECT

private slots:
    void registry();
    void candumpLines();
    void readers_data();
    void readers();
    void log2ascReadsTheCandumpLog();

private:
    QString write(CaptureFormat format, const QString &name);

    // Holds every file the tests write and is removed along with the test object.
    QTemporaryDir m_dir;
};

QString TestCaptureFormats::write(CaptureFormat format, const QString &name)
{
    const QString path = m_dir.filePath(name);
    CaptureWriteOptions options;
    options.format = format;
    // Three buses, matching the bus numbers 0 to 2 used in frames().
    options.busCount = 3;
    options.start = start();
    CaptureFile file(frames(), options);
    // 100 is more than the six frames, so one writeNext call writes them all.
    if (!file.open(path) || !file.writeNext(100) || !file.commit())
        return QString();
    return path;
}

void TestCaptureFormats::registry()
{
    // Names and dialog filters come from the same format table, in the same order.
    QCOMPARE(captureFormatNames(), QStringLiteral("txt, candump, asc, pcapng"));
    QCOMPARE(captureFileDialogFilters(),
        QStringLiteral(
            "Capture text file (*.txt);;candump log (*.log);;Vector ASC log (*.asc);;pcapng capture "
            "(*.pcapng)"));
    QVERIFY(captureFormatByName(QStringLiteral("asc")));
    QCOMPARE(captureFormatByName(QStringLiteral("asc"))->format, CaptureFormat::ASC);
    QCOMPARE(
        captureFormatByFilter(QStringLiteral("pcapng capture (*.pcapng)"))->suffix, QStringLiteral("pcapng"));
    // An unknown name gives a null pointer.
    QVERIFY(!captureFormatByName(QStringLiteral("blf")));
}

void TestCaptureFormats::candumpLines()
{
    const QString path = write(CaptureFormat::Candump, QStringLiteral("exact.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each time is the start plus the frame's offset in microseconds; FD frames use ## and a flags
    // digit 0 before upper-case data, while classic frames use a single #.
    QCOMPARE(file.readAll(),
        QByteArray("(1700000000.000000) can0 123#DEADBEEF\n"
                   "(1700000000.001000) can0 18DAF110#0102\n"
                   "(1700000000.003000) can1 7FF#\n"
                   "(1700000000.010000) can1 456##0000102030405060708090A0B\n"
                   "(1700000000.500000) can2 1FFFFFFF##0"
            + bytes(64, 0x40).toHex().toUpper()
            + "\n"
              "(1700000000.510000) can0 000#FFFFFFFFFFFFFFFF\n"));
}

void TestCaptureFormats::readers_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<double>("firstSecond");
    QTest::newRow("candump by python-can") << int(CaptureFormat::Candump) << "python-can" << 1700000000.0;
    // The ASC reader is expected to give times counted from 0 rather than in epoch seconds.
    QTest::newRow("ASC by python-can") << int(CaptureFormat::ASC) << "python-can" << 0.0;
    QTest::newRow("pcapng by tshark") << int(CaptureFormat::PCAPNG) << "tshark" << 1700000000.0;
}

void TestCaptureFormats::readers()
{
    QFETCH(int, format);
    QFETCH(QString, reader);
    QFETCH(double, firstSecond);
    const CaptureFormatInfo &info = captureFormatInfo(CaptureFormat(format));
    const QString path = write(info.format, QStringLiteral("frames.") + info.suffix);
    QVERIFY(!path.isEmpty());
    QStringList read;
    QString problem;
    if (reader == u"tshark") {
        const QString tshark = test::findTool(QStringLiteral("tshark"));
        VX_REQUIRE_TOOL(tshark, "tshark");
        QVERIFY2(test::readWithTshark(tshark, path, read, problem), qPrintable(problem));
    } else {
        const QString python = test::pythonWithCan();
        VX_REQUIRE_TOOL(python, "python-can");
        QVERIFY2(test::readWithPythonCan(python, info.name, path, read, problem), qPrintable(problem));
    }
    // On a count mismatch, the failure message shows every line that was read.
    QVERIFY2(read.size() == Expected.size(), qPrintable(read.join(u'\n')));
    for (qsizetype i = 0; i < read.size(); ++i) {
        const QString line = read.at(i).trimmed();
        // Every field but the last is compared as text; the last, the time, is compared as a
        // number with the first second plus that frame's offset.
        QCOMPARE(line.section(u' ', 0, -2), Expected.at(i));
        QCOMPARE(line.section(u' ', -1).toDouble(), firstSecond + Seconds[i]);
    }
}

void TestCaptureFormats::log2ascReadsTheCandumpLog()
{
    const QString log2asc = test::findTool(QStringLiteral("log2asc"));
    VX_REQUIRE_TOOL(log2asc, "can-utils' log2asc");
    const QString python = test::pythonWithCan();
    VX_REQUIRE_TOOL(python, "python-can");
    const QString log = write(CaptureFormat::Candump, QStringLiteral("for-log2asc.log"));
    const QString asc = m_dir.filePath(QStringLiteral("from-log2asc.asc"));
    QString output;
    // log2asc converts the candump log to ASC for the three interfaces named, and python-can then
    // reads it; only the frame fields are compared, not the times.
    QVERIFY2(
        test::runTool(log2asc, { "-I", log, "-O", asc, "can0", "can1", "can2" }, output), qPrintable(output));
    QStringList read;
    QString problem;
    QVERIFY2(test::readWithPythonCan(python, QStringLiteral("asc"), asc, read, problem), qPrintable(problem));
    QCOMPARE(read.size(), Expected.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        QCOMPARE(read.at(i).section(u' ', 0, -2), Expected.at(i));
}

QTEST_GUILESS_MAIN(TestCaptureFormats)
#include "tst_captureformats.moc"
