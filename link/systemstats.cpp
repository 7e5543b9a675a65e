/*
 * Converts the gateway's 204-byte little-endian statistics record to and from SystemStats fields,
 * and turns those fields into display texts. decode and encode walk the same fixed offsets: eleven
 * scalar fields at offsets 0 through 40, then eight 20-byte bus records from offset 44. A record
 * that is encoded and then decoded therefore keeps every field. The text helpers do not depend on
 * the codec, and usageText uses sizeText for both of its sizes.
 */
#include "link/systemstats.h"

#include <QtEndian>

#include <cstring>

namespace vx {

bool SystemStats::decode(const QByteArray &bytes, SystemStats &stats)
{
    // Any other length is refused before a byte is read, which also keeps every read below inside
    // the buffer: the last bus record starts at 44 + 7 × 20 = 184 and ends at 204.
    if (bytes.size() != Size)
        return false;
    const char *p = bytes.constData();
    SystemStats s;
    const quint32 loadBits = qFromLittleEndian<quint32>(p);
    // The first four bytes hold the float's bit pattern, and copying them with memcpy reinterprets
    // them without breaking aliasing rules.
    std::memcpy(&s.cpuLoad, &loadBits, sizeof s.cpuLoad);
    s.temperature = qFromLittleEndian<qint32>(p + 4);
    s.uptime = qFromLittleEndian<quint32>(p + 8);
    s.ramUsed = qFromLittleEndian<quint32>(p + 12);
    s.ramTotal = qFromLittleEndian<quint32>(p + 16);
    s.threadHeapUsed = qFromLittleEndian<quint32>(p + 20);
    s.threadHeapTotal = qFromLittleEndian<quint32>(p + 24);
    s.stackHeapUsed = qFromLittleEndian<quint32>(p + 28);
    s.stackHeapTotal = qFromLittleEndian<quint32>(p + 32);
    s.loggingUsed = qFromLittleEndian<quint32>(p + 36);
    s.loggingTotal = qFromLittleEndian<quint32>(p + 40);
    for (int i = 0; i < BusRecords; ++i) {
        // Bus i starts at 44 + 20 × i, so bus 2 starts at offset 84; byte 3 of each record is
        // reserved and is skipped.
        const char *r = p + BusRecordOffset + i * BusRecordSize;
        Bus &bus = s.buses[size_t(i)];
        bus.rxErrors = quint8(r[0]);
        bus.txErrors = quint8(r[1]);
        bus.state = quint8(r[2]);
        bus.load = qFromLittleEndian<quint32>(r + 4);
        bus.rxFrames = qFromLittleEndian<quint32>(r + 8);
        bus.txFrames = qFromLittleEndian<quint32>(r + 12);
        bus.lostCycles = qFromLittleEndian<quint32>(r + 16);
    }
    stats = s;
    return true;
}

QByteArray SystemStats::encode() const
{
    // The buffer is zero-filled so that the reserved byte 3 of every bus record goes out as 0.
    QByteArray bytes(Size, '\0');
    char *p = bytes.data();
    quint32 loadBits = 0;
    std::memcpy(&loadBits, &cpuLoad, sizeof loadBits);
    qToLittleEndian<quint32>(loadBits, p);
    qToLittleEndian<qint32>(temperature, p + 4);
    qToLittleEndian<quint32>(uptime, p + 8);
    qToLittleEndian<quint32>(ramUsed, p + 12);
    qToLittleEndian<quint32>(ramTotal, p + 16);
    qToLittleEndian<quint32>(threadHeapUsed, p + 20);
    qToLittleEndian<quint32>(threadHeapTotal, p + 24);
    qToLittleEndian<quint32>(stackHeapUsed, p + 28);
    qToLittleEndian<quint32>(stackHeapTotal, p + 32);
    qToLittleEndian<quint32>(loggingUsed, p + 36);
    qToLittleEndian<quint32>(loggingTotal, p + 40);
    for (int i = 0; i < BusRecords; ++i) {
        char *r = p + BusRecordOffset + i * BusRecordSize;
        const Bus &bus = buses[size_t(i)];
        r[0] = char(bus.rxErrors);
        r[1] = char(bus.txErrors);
        r[2] = char(bus.state);
        qToLittleEndian<quint32>(bus.load, r + 4);
        qToLittleEndian<quint32>(bus.rxFrames, r + 8);
        qToLittleEndian<quint32>(bus.txFrames, r + 12);
        qToLittleEndian<quint32>(bus.lostCycles, r + 16);
    }
    return bytes;
}

QString SystemStats::cpuLoadText() const
{
    return QStringLiteral("%1%").arg(double(cpuLoad), 0, 'f', 2);
}

QString SystemStats::uptimeText() const
{
    quint32 hours = 0;
    quint32 minutes = 0;
    quint32 seconds = uptime;
    // For example, 3700 s gives 61 minutes, so hours = 1, minutes = 61 % 60 = 1 and seconds = 40,
    // giving "1 h 1 m 40 s".
    if (uptime >= 61) {
        minutes = uptime / 60;
        seconds = uptime % 60;
        if (minutes >= 61) {
            hours = uptime / 3600;
            minutes %= 60;
        }
    }
    return QStringLiteral("%1 h %2 m %3 s").arg(hours).arg(minutes).arg(seconds);
}

QString SystemStats::temperatureText() const
{
    // Integer division truncates toward zero: 37 °C gives 333 / 5 = 66, and adding 32 gives 98 °F.
    const qint64 fahrenheit = qint64(temperature) * 9 / 5 + 32;
    return QStringLiteral("%1 °C [%2 °F]").arg(temperature).arg(fahrenheit);
}

QString SystemStats::usageText(quint32 used, quint32 total, int usedDecimals)
{
    // A zero total gives 0.0 instead of dividing by zero; 512 used of 2048 gives "512.0 bytes /
    // 2.0 kB [25.0%]".
    const double percent = total == 0 ? 0.0 : double(used) / double(total) * 100.0;
    return QStringLiteral("%1 / %2 [%3%]")
        .arg(sizeText(used, usedDecimals), sizeText(total))
        .arg(percent, 0, 'f', 1);
}

QString SystemStats::sizeText(quint32 bytes, int decimals)
{
    double value = bytes;
    QString unit = QStringLiteral("bytes");
    // Each step divides by 1024 and stops at mB: 1536 gives "1.5 kB", while 1023 stays "1023.0
    // bytes".
    if (value >= 1024) {
        value /= 1024;
        unit = QStringLiteral("kB");
        if (value >= 1024) {
            value /= 1024;
            unit = QStringLiteral("mB");
        }
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(unit);
}

QString SystemStats::busLoadText(quint32 load)
{
    // The value is in hundredths of a percent, so 1234 gives "12.34".
    return QString::number(double(load) / 100.0, 'f', 2);
}

} // namespace vx
