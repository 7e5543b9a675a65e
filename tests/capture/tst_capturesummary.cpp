/*
 * Tests CaptureSummary and CaptureBuffer. CaptureSummary keeps one FrameSummary per distinct
 * frame, holding its latest record, the gap to the previous timestamp and an updated flag.
 * CaptureBuffer stores records in fixed-size chunks. The summary tests feed records built by
 * record() and inspect table(), takeUpdated() and clearUpdated(). The buffer tests check indexing
 * across chunk edges, storage size and whether a copy is independent.
 */
#include "ops/capturebuffer.h"
#include "ops/capturesummary.h"
#include "support/capturerecords.h"

#include <QTest>

using namespace vx;
using vx::test::record;

class TestCaptureSummary : public QObject
{
    Q_OBJECT
private slots:
    void cycles_data();
    void cycles();
    void distinctFrames_data();
    void distinctFrames();
    void updatedFlags();
    void bufferKeepsOrderAcrossChunks();
    void bufferCopyIsASnapshot();
};

void TestCaptureSummary::cycles_data()
{
    QTest::addColumn<QList<quint32>>("timestamps");
    QTest::addColumn<quint32>("cycle");
    QTest::newRow("first frame") << QList<quint32> { 1000 } << 0u;
    // cycle is the gap between the two latest timestamps of one frame: 1250 - 1000 = 250, and once
    // 1260 is added only 1260 - 1250 = 10 remains.
    QTest::newRow("1000 then 1250") << QList<quint32> { 1000, 1250 } << 250u;
    QTest::newRow("the latest pair counts") << QList<quint32> { 1000, 1250, 1260 } << 10u;
    // A later, smaller timestamp still gives the size of the gap, 5000 - 100 = 4900, not an
    // unsigned wrap of 100 - 5000.
    QTest::newRow("counter restarted") << QList<quint32> { 5000, 100 } << 4900u;
    QTest::newRow("same timestamp") << QList<quint32> { 7, 7 } << 0u;
    QTest::newRow("whole range") << QList<quint32> { 0, 0xFFFFFFFFu } << 0xFFFFFFFFu;
}

void TestCaptureSummary::cycles()
{
    QFETCH(QList<quint32>, timestamps);
    QFETCH(quint32, cycle);
    CaptureSummary summary;
    for (quint32 timestamp : timestamps)
        summary.update(record(0x123, timestamp, 2));
    QCOMPARE(summary.table().size(), 1);
    const FrameSummary &only = summary.table().begin().value();
    QCOMPARE(only.cycle, cycle);
    QCOMPARE(only.record.timestamp(), timestamps.last());
    QVERIFY(only.updated);
}

void TestCaptureSummary::distinctFrames_data()
{
    QTest::addColumn<CANFrameRecord>("first");
    QTest::addColumn<CANFrameRecord>("second");
    QTest::addColumn<int>("rows");
    // Records that differ in the third or fourth argument of record() make separate rows. A new
    // timestamp, or 12 bytes of FD data on the same identifier, updates the existing row instead.
    QTest::newRow("same identifier on two buses") << record(0x100, 1, 0) << record(0x100, 2, 1) << 2;
    QTest::newRow("standard and extended 0x100")
        << record(0x100, 1, 0, false) << record(0x100, 2, 0, true) << 2;
    QTest::newRow("same frame again") << record(0x100, 1, 3, true) << record(0x100, 2, 3, true) << 1;
    QTest::newRow("classic then FD of the same identifier")
        << record(0x100, 1, 0) << record(0x100, 2, 0, false, QByteArray(12, 'x'), true) << 1;
}

void TestCaptureSummary::distinctFrames()
{
    QFETCH(CANFrameRecord, first);
    QFETCH(CANFrameRecord, second);
    QFETCH(int, rows);
    CaptureSummary summary;
    summary.update(first);
    summary.update(second);
    QCOMPARE(summary.table().size(), rows);
}

void TestCaptureSummary::updatedFlags()
{
    CaptureSummary summary;
    summary.update(record(0x1, 10));
    summary.update(record(0x2, 20));
    // takeUpdated() hands back every row flagged since the last call and clears the flags, so the
    // second call finds nothing.
    QCOMPARE(summary.takeUpdated().size(), 2);
    QVERIFY(summary.takeUpdated().isEmpty());
    summary.update(record(0x2, 30));
    const QList<FrameSummary> changed = summary.takeUpdated();
    QCOMPARE(changed.size(), 1);
    // Frame 0x2 went from timestamp 20 to 30, so its cycle is 10.
    QCOMPARE(changed.first().cycle, 10u);
    summary.update(record(0x1, 40));
    // clearUpdated() drops the pending flag of 0x1 without returning it.
    summary.clearUpdated();
    QVERIFY(summary.takeUpdated().isEmpty());
}

void TestCaptureSummary::bufferKeepsOrderAcrossChunks()
{
    // Three full chunks plus five records, so the data spans four chunks. The first append of 7
    // makes the second append start mid-chunk and cross every chunk boundary.
    const qsizetype count = 3 * CaptureBuffer::ChunkFrames + 5;
    std::vector<CANFrameRecord> records;
    for (qsizetype i = 0; i < count; ++i)
        records.push_back(record(quint32(i), quint32(i)));
    CaptureBuffer buffer;
    buffer.append(records.data(), 7);
    buffer.append(records.data() + 7, count - 7);
    QCOMPARE(buffer.size(), count);
    // Indices 6 and 7 sit on either side of the split between the two appends; ChunkFrames - 1 and
    // ChunkFrames sit on either side of the first chunk edge.
    for (qsizetype i : { qsizetype(0), qsizetype(6), qsizetype(7), CaptureBuffer::ChunkFrames - 1,
             CaptureBuffer::ChunkFrames, count - 1 })
        QCOMPARE(buffer.at(i).identifier(), quint32(i));
    // Whole chunks only: the record size per frame plus one chunk at most.
    QVERIFY(buffer.storageBytes() < count * qsizetype(sizeof(CANFrameRecord))
            + CaptureBuffer::ChunkFrames * qsizetype(sizeof(CANFrameRecord)));
}

void TestCaptureSummary::bufferCopyIsASnapshot()
{
    CaptureBuffer buffer;
    for (quint32 i = 0; i < 10; ++i)
        buffer.append(record(i, i));
    // The copy must keep its ten records through a later append and clear on the original.
    const CaptureBuffer snapshot = buffer;
    buffer.append(record(99, 99));
    QCOMPARE(snapshot.size(), 10);
    buffer.clear();
    QVERIFY(buffer.isEmpty());
    QCOMPARE(snapshot.size(), 10);
    QCOMPARE(snapshot.at(9).identifier(), 9u);
}

QTEST_GUILESS_MAIN(TestCaptureSummary)
#include "tst_capturesummary.moc"
