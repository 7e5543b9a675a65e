/*
 * Checks how LogImage decodes raw log images and how LogFiles writes an image and its text to a
 * folder. LogImage::packets scans an image for packets built by logPacket and maps each sequence
 * number to its payload. LogImage::text joins those payloads in sequence order after trimmed cuts
 * each trailing run of line feeds to one. LogFiles writes the image and then, beside it, the
 * decoded text named after the image.
 */
#include "logpackets.h"
#include "ops/logfiles.h"
#include "ops/logimage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;
using vx::test::logPacket;

class TestLogImage : public QObject
{
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void trailingLineFeeds_data();
    void trailingLineFeeds();
    void files();
    void missingFolder();
    void unwritableText();
};

namespace {
// Payloads end in several line feeds, so every decoded line shows the trimming.
const QByteArray Line1("first\n\n\n");
const QByteArray Line2("second\n\n");
const QByteArray Line3("third\n\n\n");
} // namespace

void TestLogImage::scan_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("packets");

    const QByteArray one = logPacket(1, Line1);
    const QByteArray two = logPacket(2, Line2);
    const QByteArray three = logPacket(3, Line3);
    // Text is joined in sequence order whatever order the packets take in the image; the count is
    // the number of distinct sequences kept.
    QTest::newRow("in order") << one + two + three << QByteArray("first\nsecond\nthird\n") << 3;
    QTest::newRow("sequence 3, 1, 2") << three + one + two << QByteArray("first\nsecond\nthird\n") << 3;
    QTest::newRow("repeated sequence written once")
        << one + two + two + three << QByteArray("first\nsecond\nthird\n") << 3;
    QTest::newRow("a later copy replaces the earlier")
        << logPacket(2, QByteArray("old\n")) + one + logPacket(2, QByteArray("new\n"))
        << QByteArray("first\nnew\n") << 2;
    // The third logPacket argument sets the stated length; stated lengths of 244 and 10 get the
    // packet skipped, whereas 240 is accepted below.
    QTest::newRow("length 244 is skipped")
        << logPacket(9, QByteArray(244, 'x'), 244) + two << QByteArray("second\n") << 1;
    QTest::newRow("length 10 is skipped")
        << logPacket(9, QByteArray(12, 'x'), 10) + two << QByteArray("second\n") << 1;
    // The fourth argument gives a CRC that does not match, so the packet is dropped.
    QTest::newRow("wrong CRC is skipped")
        << logPacket(9, Line3, -1, 0x12345678) + one << QByteArray("first\n") << 1;
    QTest::newRow("other bytes between packets")
        << QByteArray(8, '\xFF') + one + QByteArray(4, '\0') + two << QByteArray("first\nsecond\n") << 2;
    QTest::newRow("packet cut short at the end")
        << one + two.left(two.size() - 4) << QByteArray("first\n") << 1;
    QTest::newRow("header cut short at the end") << one + two.left(12) << QByteArray("first\n") << 1;
    // Two leading spaces move the packet off a multiple of four, and it is not found.
    QTest::newRow("magic off the 4-byte grid") << QByteArray(2, ' ') + one << QByteArray() << 0;
    // An empty payload still counts as a packet but adds no text.
    QTest::newRow("empty payload") << logPacket(5, QByteArray()) + one << QByteArray("first\n") << 2;
    // 239 bytes plus a line feed, 240 in all, decode whole.
    QTest::newRow("largest payload") << logPacket(1, QByteArray(239, 'y') + '\n')
                                     << QByteArray(239, 'y') + '\n'
                                     << 1;
    QTest::newRow("empty image") << QByteArray() << QByteArray() << 0;
    // A damaged packet whose length runs into the next one must not hide it.
    QTest::newRow("damaged packet before a good one")
        << logPacket(7, QByteArray(16, 'z'), 240) + one << QByteArray("first\n") << 1;
}

void TestLogImage::scan()
{
    QFETCH(QByteArray, image);
    QFETCH(QByteArray, text);
    QFETCH(int, packets);
    const QMap<quint32, QByteArray> found = LogImage::packets(image);
    QCOMPARE(found.size(), packets);
    QCOMPARE(LogImage::text(found), text);
}

void TestLogImage::trailingLineFeeds_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("six letters and two line feeds") << QByteArray("abcdef\n\n") << QByteArray("abcdef\n");
    // trimmed touches only the final run: line feeds inside the payload stay, and nothing is added
    // when none ends it.
    QTest::newRow("a run becomes one") << QByteArray("ab\n\n\n\n\n\n") << QByteArray("ab\n");
    QTest::newRow("one line feed stays") << QByteArray("abc\n") << QByteArray("abc\n");
    QTest::newRow("a character after a line feed stays") << QByteArray("ab\nX") << QByteArray("ab\nX");
    QTest::newRow("no line feed") << QByteArray("abcd") << QByteArray("abcd");
    QTest::newRow("only line feeds") << QByteArray("\n\n\n\n") << QByteArray("\n");
    QTest::newRow("line feeds inside stay") << QByteArray("a\n\nb\n\n\n") << QByteArray("a\n\nb\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestLogImage::trailingLineFeeds()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, text);
    QCOMPARE(LogImage::trimmed(payload), text);
}

void TestLogImage::files()
{
    QTemporaryDir dir;
    // Packets stored as 2 then 1 still give text in sequence order.
    const QByteArray image = logPacket(2, Line2) + logPacket(1, Line1);
    LogFiles files(dir.path());
    QVERIFY(files.writeImage(image));
    QVERIFY(files.writeText(image));
    QCOMPARE(files.packetCount(), 2);
    // Image names are eight digits, an underscore, nine digits and .img; the text name is the
    // image name plus .txt, which chopped(4) removes.
    static const QRegularExpression name(QStringLiteral("^\\d{8}_\\d{9}\\.img$"));
    const QFileInfo imageFile(files.imagePath());
    QCOMPARE(imageFile.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    QVERIFY2(name.match(imageFile.fileName()).hasMatch(), qPrintable(imageFile.fileName()));
    const QFileInfo textFile(files.textPath());
    QVERIFY2(textFile.fileName().endsWith(QLatin1String(".img.txt")), qPrintable(textFile.fileName()));
    QVERIFY(name.match(textFile.fileName().chopped(4)).hasMatch());
    QFile written(files.imagePath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), image);
    QFile text(files.textPath());
    QVERIFY(text.open(QIODevice::ReadOnly));
    QCOMPARE(text.readAll(), QByteArray("first\nsecond\n"));
}

void TestLogImage::missingFolder()
{
    QTemporaryDir dir;
    LogFiles files(dir.filePath(QStringLiteral("img")));
    // LogFiles does not create a missing folder; writing the image fails instead.
    QVERIFY(!files.writeImage(QByteArray("x")));
    QCOMPARE(files.errorString(), QStringLiteral("Error creating log image directory."));
}

void TestLogImage::unwritableText()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("img"));
    QVERIFY(QDir().mkpath(folder));
    LogFiles files(folder);
    QVERIFY(files.writeImage(QByteArray()));
    // The folder goes away between the two files.
    QVERIFY(QDir(folder).removeRecursively());
    // textPath is still set after the failed write, so the error can name the file.
    QVERIFY(!files.writeText(QByteArray()));
    QCOMPARE(files.errorString(), QStringLiteral("Failed to open file: %1").arg(files.textPath()));
}

QTEST_GUILESS_MAIN(TestLogImage)
#include "tst_logimage.moc"
