/*
 * Converts the 48-byte Capabilities payload to and from DeviceCapabilities at fixed little-endian
 * offsets, and renders it as text for the trace log. decode() and encode() use the same offsets.
 * encode() zeroes the whole payload first, so reserved bytes go out as zero.
 */
#include "link/devicecapabilities.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vx {

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}
} // namespace

// payload must hold at least PayloadLength readable bytes, since nothing here checks bounds. Each
// flag is true for any non-zero byte, so a 0x02 decodes as true and encodes back as 1.
DeviceCapabilities DeviceCapabilities::decode(const char *payload)
{
    DeviceCapabilities c;
    c.version.major = qFromLittleEndian<quint32>(payload + 0);
    c.version.minor = qFromLittleEndian<quint32>(payload + 4);
    c.version.patch = qFromLittleEndian<quint32>(payload + 8);
    c.version.build = qFromLittleEndian<quint32>(payload + 12);
    c.busCount = quint8(payload[16]);
    c.hasLogging = payload[17] != 0;
    c.maxTx = qFromLittleEndian<quint16>(payload + 20);
    c.maxRx = qFromLittleEndian<quint16>(payload + 22);
    c.maxSignals = qFromLittleEndian<quint16>(payload + 24);
    c.hasConfig = payload[28] != 0;
    c.provisioned = payload[29] != 0;
    return c;
}

void DeviceCapabilities::encode(char *payload) const
{
    std::memset(payload, 0, PayloadLength);
    qToLittleEndian<quint32>(version.major, payload + 0);
    qToLittleEndian<quint32>(version.minor, payload + 4);
    qToLittleEndian<quint32>(version.patch, payload + 8);
    qToLittleEndian<quint32>(version.build, payload + 12);
    payload[16] = char(busCount);
    payload[17] = hasLogging ? 1 : 0;
    qToLittleEndian<quint16>(maxTx, payload + 20);
    qToLittleEndian<quint16>(maxRx, payload + 22);
    qToLittleEndian<quint16>(maxSignals, payload + 24);
    payload[28] = hasConfig ? 1 : 0;
    payload[29] = provisioned ? 1 : 0;
}

int DeviceCapabilities::recordedBusCount() const
{
    // The count is capped for indexing the statistics' bus records: busCount 12 gives 8, and
    // busCount 3 gives 3.
    return std::min<int>(busCount, MaxBuses);
}

// busCount is cast to uint so that it is formatted as a decimal number. The final three-string
// arg() fills %8, %9 and %10, the lowest placeholders still left after %1 to %7.
QString DeviceCapabilities::description() const
{
    // Version numbers are unsigned on the wire; they are shown that way.
    return QStringLiteral("Capabilities: \n  Version: %1.%2.%3b%4\n  Bus :%5\n  Max TX: %6\n  Max RX: %7\n"
                          "  Has Logging: %8\n  Has Config: %9\n  Provisioned: %10\n")
        .arg(version.major)
        .arg(version.minor)
        .arg(version.patch)
        .arg(version.build)
        .arg(uint(busCount))
        .arg(maxTx)
        .arg(maxRx)
        .arg(yesNo(hasLogging), yesNo(hasConfig), yesNo(provisioned));
}

} // namespace vx
