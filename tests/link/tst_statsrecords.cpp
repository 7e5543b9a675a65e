#include "link/busstatsentry.h"
#include "link/systemstats.h"

#include <QTest>

using vx::BusStatsEntry;
using vx::SystemStats;

// The statistics records against bytes written out by hand from their field tables, so
// that an offset wrong on both the decoding and the encoding side still shows.
class TestStatsRecords : public QObject
{
    Q_OBJECT
private slots:
    void systemStatsBytes();
    void busStatsEntryBytes();
};

void TestStatsRecords::systemStatsBytes()
{
    const QByteArray bytes = QByteArray::fromHex("00004841" // CPU load 12.5 (f32)
                                                 "f9ffffff" // temperature -7
                                                 "4d0e0000" // uptime 3661 s
                                                 "00000100" // RAM in use 65536
                                                 "00000200" // RAM total 131072
                                                 "11000000" // thread heap in use
                                                 "22000000" // thread heap total
                                                 "33000000" // stack heap in use
                                                 "44000000" // stack heap total
                                                 "55000000" // logging storage in use
                                                 "04030201" // logging storage total
                                                 // bus 0: errors 1 and 2, warning + bus off,
                                                 // load 12.34 %, frames, lost cycles
                                                 "01020500"
                                                 "d2040000"
                                                 "0d0c0b0a"
                                                 "03020100"
                                                 "07000000")
        + QByteArray(6 * 20, '\0') // buses 1 to 6
        + QByteArray::fromHex("7f800200" // bus 7: errors 127 and 128, passive
                              "10270000" // load 100.00 %
                              "63000000" // 99 frames received
                              "78563412" // frames transmitted
                              "ffffffff"); // lost cycles
    QCOMPARE(bytes.size(), SystemStats::Size);

    SystemStats stats;
    QVERIFY(SystemStats::decode(bytes, stats));
    QCOMPARE(stats.cpuLoad, 12.5f);
    QCOMPARE(stats.temperature, -7);
    QCOMPARE(stats.uptime, 3661u);
    QCOMPARE(stats.ramUsed, 65536u);
    QCOMPARE(stats.ramTotal, 131072u);
    QCOMPARE(stats.threadHeapUsed, 0x11u);
    QCOMPARE(stats.threadHeapTotal, 0x22u);
    QCOMPARE(stats.stackHeapUsed, 0x33u);
    QCOMPARE(stats.stackHeapTotal, 0x44u);
    QCOMPARE(stats.loggingUsed, 0x55u);
    QCOMPARE(stats.loggingTotal, 0x01020304u);
    const SystemStats::Bus &first = stats.buses[0];
    QCOMPARE(first.rxErrors, quint8(1));
    QCOMPARE(first.txErrors, quint8(2));
    QCOMPARE(first.state, quint8(SystemStats::ErrorWarning | SystemStats::BusOff));
    QCOMPARE(first.load, 1234u);
    QCOMPARE(first.rxFrames, 0x0A0B0C0Du);
    QCOMPARE(first.txFrames, 0x00010203u);
    QCOMPARE(first.lostCycles, 7u);
    for (int i = 1; i < 7; ++i) {
        const SystemStats::Bus &idle = stats.buses[size_t(i)];
        QVERIFY(idle.rxErrors == 0 && idle.txErrors == 0 && idle.state == 0 && idle.load == 0
            && idle.rxFrames == 0 && idle.txFrames == 0 && idle.lostCycles == 0);
    }
    const SystemStats::Bus &last = stats.buses[7];
    QCOMPARE(last.rxErrors, quint8(127));
    QCOMPARE(last.txErrors, quint8(128));
    QCOMPARE(last.state, quint8(SystemStats::ErrorPassive));
    QCOMPARE(last.load, 10000u);
    QCOMPARE(last.rxFrames, 99u);
    QCOMPARE(last.txFrames, 0x12345678u);
    QCOMPARE(last.lostCycles, 0xFFFFFFFFu);

    QCOMPARE(stats.encode(), bytes);
}

void TestStatsRecords::busStatsEntryBytes()
{
    // Identifier 0x205 extended (bit 31), 42 frames, length code 15, two reserved bytes.
    const QByteArray bytes = QByteArray::fromHex("05020080"
                                                 "2a"
                                                 "0f"
                                                 "0000");
    QCOMPARE(bytes.size(), BusStatsEntry::Size);
    const BusStatsEntry entry = BusStatsEntry::decode(bytes.constData());
    QCOMPARE(entry.rawId, 0x80000205u);
    QCOMPARE(entry.count, quint8(42));
    QCOMPARE(entry.lengthCode, quint8(15));

    QByteArray encoded(BusStatsEntry::Size, '\xEE');
    entry.encode(encoded.data());
    QCOMPARE(encoded, bytes);
}

QTEST_APPLESS_MAIN(TestStatsRecords)
#include "tst_statsrecords.moc"
