/*
 * Formats one frame record as a candump log line: snprintf writes the time, interface, identifier
 * and "#" or "##0" separator, then a loop appends the data bytes as hexadecimal and the line feed.
 */
#include "ops/candumplog.h"

#include <cstdio>

namespace vx {

QByteArray candumpLine(const CANFrameRecord &record, qint64 microseconds)
{
    // "(" 20 "." 6 ") can" 3 " " 8 "##0" 128 "\n": under 180 characters.
    char line[256];
    // Seconds and microseconds are split from one count: 1700000000000123 gives
    // "(1700000000.000123)"; "%0*X" takes its width, 8 or 3, from the argument.
    int n = std::snprintf(line, sizeof line, "(%lld.%06lld) can%u %0*X%s",
        static_cast<long long>(microseconds / 1000000), static_cast<long long>(microseconds % 1000000),
        unsigned(record.bus()), record.isExtended() ? 8 : 3, unsigned(record.canId()),
        record.carriesFD() ? "##0" : "#");
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (int i = 0; i < record.dataLength(); ++i) {
        line[n++] = Hex[record.data[i] >> 4];
        line[n++] = Hex[record.data[i] & 0xF];
    }
    line[n++] = '\n';
    return QByteArray(line, n);
}

} // namespace vx
