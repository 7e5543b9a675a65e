#pragma once

#include "link/deviceversion.h"

#include <QString>
#include <QtGlobal>

namespace vx {

// The device description carried by a Capabilities message (48-byte payload,
// little-endian):
//
//   offset width field
//    0     u32   firmware version major
//    4     u32   firmware version minor
//    8     u32   firmware version patch
//   12     u32   firmware build number
//   16     u8    number of CAN buses
//   17     u8    has diagnostic logging (non-zero = yes)
//   18     2     reserved
//   20     u16   maximum transmit messages per bus
//   22     u16   maximum receive messages per bus
//   24     u16   maximum number of signals in a configuration
//   26     2     reserved
//   28     u8    a configuration is stored on the device (non-zero = yes)
//   29     u8    device is provisioned (non-zero = yes)
//   30     18    reserved
//
// Reserved bytes are written as zero and not interpreted.
struct DeviceCapabilities {
    static constexpr int PayloadLength = 48;
    // Bus records in the system statistics; no gateway has more buses than this.
    static constexpr int MaxBuses = 8;

    DeviceVersion version;
    quint8 busCount = 0;
    bool hasLogging = false;
    quint16 maxTx = 0;
    quint16 maxRx = 0;
    quint16 maxSignals = 0;
    bool hasConfig = false;
    bool provisioned = false;

    static DeviceCapabilities decode(const char *payload);
    void encode(char *payload) const;

    // The bus count as far as per-bus records exist (at most MaxBuses), for anything that
    // indexes the bus records of the statistics.
    int recordedBusCount() const;

    // The multi-line description written to the trace log and printed by vxgw info.
    QString description() const;
};

} // namespace vx
