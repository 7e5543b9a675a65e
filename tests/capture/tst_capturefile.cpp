/*
 * Checks CaptureFile, which turns a CaptureBuffer of frame records into text: one fixed-width line
 * per frame under a column header. The file is written in steps and placed at its path only on
 * commit. formatLine writes one line into a caller's buffer of MaxLineLength bytes and returns its
 * end; it also keeps the offset that carries times across a device counter restart, so lines must
 * be formatted in order on one file. The last tests show that a failed open, a cancel, or
 * destruction without commit leaves any earlier file as it was.
 */
#include "ops/capturefile.h"
#include "support/capturerecords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using vx::test::record;

class TestCaptureFile : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void restartedTimestamps_data();
    void restartedTimestamps();
    void wholeFile();
    void failedOpen();
    void cancelKeepsTheEarlierFile();
};

namespace {
// Keeps just the bytes formatLine wrote, from the start of the stack buffer to the end it returns.
QByteArray line(CaptureFile &file, const CANFrameRecord &r)
{
    char text[CaptureFile::MaxLineLength];
    char *end = file.formatLine(r, text);
    return QByteArray(text, int(end - text));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
} // namespace

void TestCaptureFile::lines_data()
{
    QTest::addColumn<CANFrameRecord>("frame");
    QTest::addColumn<QByteArray>("text");
    // Timestamps are milliseconds, so 12345 prints as 12.345, and bus 0 prints as bus 1; a
    // standard identifier gets 0x and three hex digits, and data bytes are lower-case.
    QTest::newRow("standard with data")
        << record(0x7DF, 12345, 0, false, QByteArray("\x02\x01\x0D\xAA", 4))
        << QByteArray("         12.345   1        0x7DF      4 02 01 0d aa\r\n");
    QTest::newRow("standard padded to three digits")
        << record(0x5, 0, 2) << QByteArray("          0.000   3        0x005      0 \r\n");
    // An extended identifier is padded to eight hex digits after 0x, which tells it apart from a
    // standard one of the same value.
    QTest::newRow("extended padded to eight digits") << record(0x1ABCD, 999, 7, true,
        QByteArray(1, '\xFF')) << QByteArray("          0.999   8   0x0001ABCD      1 ff\r\n");
    QTest::newRow("extended full width") << record(0x18DAF110, 1000, 0, true, QByteArray(2, '\0'))
                                         << QByteArray("          1.000   1   0x18DAF110      2 00 00\r\n");
    // 0xFFFFFFFF ms is 4294967.295 s, the widest time, and it still fits the 15-character column.
    QTest::newRow("largest timestamp")
        << record(0x100, 0xFFFFFFFFu) << QByteArray("    4294967.295   1        0x100      0 \r\n");
    QByteArray sixtyFour;
    QByteArray sixtyFourText;
    for (int i = 0; i < 64; ++i) {
        sixtyFour.append(char(i));
        sixtyFourText += (i ? " " : "") + QByteArray::number(i, 16).rightJustified(2, '0');
    }
    // The last argument marks the record as CAN FD; 64 data bytes give the longest line, and
    // lines() checks that it fits MaxLineLength.
    QTest::newRow("64 data bytes") << record(0x100, 0, 0, false, sixtyFour, true)
                                   << "          0.000   1        0x100     64 " + sixtyFourText + "\r\n";
}

void TestCaptureFile::lines()
{
    QFETCH(CANFrameRecord, frame);
    QFETCH(QByteArray, text);
    CaptureFile file { CaptureBuffer() };
    const QByteArray written = line(file, frame);
    QCOMPARE(written, text);
    // Every line must fit the buffer that callers pass to formatLine.
    QVERIFY(written.size() <= CaptureFile::MaxLineLength);
}

void TestCaptureFile::restartedTimestamps_data()
{
    QTest::addColumn<QList<quint32>>("timestamps");
    QTest::addColumn<QStringList>("times");
    // A timestamp below the one before counts as a counter restart, and the new value is added to
    // the last time shown: 5000 then 100 gives 5100, printed as 5.100.
    QTest::newRow("4000, 5000, 100") << QList<quint32> { 4000, 5000, 100 }
                                     << QStringList { "4.000", "5.000", "5.100" };
    // 900 prints as 0.900; 50 is a restart, giving 900+50=950; 20 is another, giving 950+20=970;
    // 30 rises by 10, giving 980.
    QTest::newRow("two restarts") << QList<quint32> { 900, 50, 20, 30 }
                                  << QStringList { "0.900", "0.950", "0.970", "0.980" };
    QTest::newRow("equal timestamps are no restart")
        << QList<quint32> { 10, 10, 11 } << QStringList { "0.010", "0.010", "0.011" };
    // The time is kept in 32 bits, so 0xFFFFFFFF plus 1 after the restart wraps to 0.
    QTest::newRow("the sum wraps at 32 bits")
        << QList<quint32> { 0xFFFFFFFFu, 1 } << QStringList { "4294967.295", "0.000" };
}

void TestCaptureFile::restartedTimestamps()
{
    QFETCH(QList<quint32>, timestamps);
    QFETCH(QStringList, times);
    CaptureFile file { CaptureBuffer() };
    for (int i = 0; i < timestamps.size(); ++i) {
        const QByteArray text = line(file, record(0x100, timestamps.at(i)));
        // The first 15 characters are the right-aligned time column.
        QCOMPARE(QString::fromLatin1(text.left(15)).trimmed(), times.at(i));
    }
}

void TestCaptureFile::wholeFile()
{
    QTemporaryDir dir;
    CaptureBuffer records;
    records.append(record(0x100, 4000, 0, false, QByteArray("\x11", 1)));
    records.append(record(0x100, 5000, 1));
    records.append(record(0x100, 100, 2, true));
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    CaptureFile file(records);
    QVERIFY(file.open(path));
    // writeNext writes at most the given number of records: 2 of the 3 here, then the 500 below
    // writes the rest and reaches the end.
    QVERIFY(file.writeNext(2));
    QCOMPARE(file.written(), 2);
    QVERIFY(!file.atEnd());
    QVERIFY2(!QFile::exists(path), "nothing is in place before the commit");
    QVERIFY(file.writeNext(500));
    QVERIFY(file.atEnd());
    // commit places the file at the path with the header line first; the third record is a restart
    // and is extended, so it shows 5.100 and an eight-digit identifier.
    QVERIFY(file.commit());
    QCOMPARE(readAll(path),
        QByteArray("      Timestamp Bus       CAN ID Length Data\r\n"
                   "          4.000   1        0x100      1 11\r\n"
                   "          5.000   2        0x100      0 \r\n"
                   "          5.100   3   0x00000100      0 \r\n"));
}

void TestCaptureFile::failedOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/capture.txt"));
    CaptureFile file { CaptureBuffer() };
    QVERIFY(!file.open(path));
    // open fails because the directory does not exist; the error names the path, and later writes
    // are refused.
    QCOMPARE(file.errorString(), QStringLiteral("Failed to open file: %1").arg(path));
    QVERIFY(!file.writeNext(1));
    QVERIFY(!QFile::exists(path));
}

void TestCaptureFile::cancelKeepsTheEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier capture\r\n");
    }
    CaptureBuffer records;
    records.append(record(0x100, 1));
    {
        CaptureFile file(records);
        QVERIFY(file.open(path));
        QVERIFY(file.writeNext(1));
        // cancel drops the lines already written, so nothing reaches the path.
        file.cancel();
    }
    {
        CaptureFile dropped(records);
        QVERIFY(dropped.open(path));
        // Destroyed without a commit, as when the receiver stops mid-save.
    }
    // Neither the cancel nor the destruction without commit changed the earlier file, and no other
    // file is left in the directory.
    QCOMPARE(readAll(path), QByteArray("earlier capture\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "capture.txt" });
}

QTEST_GUILESS_MAIN(TestCaptureFile)
#include "tst_capturefile.moc"
