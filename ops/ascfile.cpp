/*
 * Produces the text of a CAN trace log: a header that carries the start time and opens a trigger
 * block, one line per received frame stamped with its time since the start, and a footer that ends
 * the block. Classic frames and CAN FD frames get different column layouts.
 */
#include "ops/ascfile.h"

#include <QLocale>

#include <cstdio>

namespace vx {

namespace {

// The smallest CAN FD DLC code whose length holds the bytes.
int dlcCode(int length)
{
    static constexpr int Lengths[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64 };
    int code = 0;
    // The loop stops at code 15, so any length above 64 also maps to 15; 10 bytes gives code 9,
    // whose length is 12.
    while (code < 15 && Lengths[code] < length)
        ++code;
    return code;
}

int appendData(char *out, const CANFrameRecord &record)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    // Each byte becomes three characters, a space and two upper-case hex digits, with no
    // terminator; the returned count lets the caller continue writing after them.
    int n = 0;
    for (int i = 0; i < record.dataLength(); ++i) {
        out[n++] = ' ';
        out[n++] = Hex[record.data[i] >> 4];
        out[n++] = Hex[record.data[i] & 0xF];
    }
    return n;
}

} // namespace

QByteArray ascHeader(const QDateTime &start)
{
    // English day and month names whatever the user's locale; a 12-hour clock with "am" / "pm".
    const QString text = QLocale::c().toString(start, QStringLiteral("ddd MMM dd hh:mm:ss.zzz ap yyyy"));
    // %1 appears twice, so the same date text fills both the date line and the trigger block line.
    return QStringLiteral(
        "date %1\nbase hex  timestamps absolute\ninternal events logged\n// version 13.0.0\n"
        "Begin Triggerblock %1\n   0.000000 Start of measurement\n")
        .arg(text)
        .toLatin1();
}

QByteArray ascLine(const CANFrameRecord &record, qint64 microsecondsSinceStart)
{
    // The longest: a CAN FD line with 64 bytes, about 340 characters.
    char line[512];
    // 1234567 µs splits into 1 s and 234567 µs, printed as "   1.234567".
    const long long seconds = microsecondsSinceStart / 1000000;
    const long long micros = microsecondsSinceStart % 1000000;
    const int channel = record.bus() + 1;
    char id[12];
    // Extended identifiers carry an "x" suffix, so 18FF00 prints as 18FF00x.
    std::snprintf(id, sizeof id, record.isExtended() ? "%Xx" : "%X", unsigned(record.canId()));
    int n = 0;
    if (!record.carriesFD()) {
        n = std::snprintf(line, sizeof line, "%4lld.%06lld %d  %-15s Rx   d %d", seconds, micros, channel, id,
            record.dataLength());
        n += appendData(line + n, record);
    } else {
        n = std::snprintf(line, sizeof line, "%4lld.%06lld CANFD %3d Rx   %8s %32s 0 0 %x %2d", seconds,
            micros, channel, id, "", dlcCode(record.dataLength()), record.dataLength());
        n += appendData(line + n, record);
        n += std::snprintf(line + n, sizeof line - size_t(n), " %8d %4d %8X %8d %8d %8d %8d %8d", 0, 0,
            0x1000, 0, 0, 0, 0, 0);
    }
    // The newline overwrites the terminator that snprintf left at n, and QByteArray copies exactly
    // n bytes.
    line[n++] = '\n';
    return QByteArray(line, n);
}

QByteArray ascFooter()
{
    return QByteArrayLiteral("End TriggerBlock\n");
}

} // namespace vx
