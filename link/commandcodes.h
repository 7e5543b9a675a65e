#pragma once

#include <QtGlobal>

// The command codes of the device protocol (the first word of a Command record) and
// the routing ids that tell which activity class a message belongs to.
namespace vx::cmd {

enum Code : quint32 {
    Acknowledge = 0x22222, // word 0 = the code acknowledged
    Reject = 0x22223, // status = device error code, word 0 = the code rejected, word 1 = detail

    GetCapabilities = 0x1111,
    CaptureStart = 0x1113, // byte 0 = bus
    CaptureStop = 0x1114,
    GetSystemStats = 0x1115,
    ConfigOpen = 0x1116,
    ConfigAnnounce = 0x1117,
    ConfigBlockBegin = 0x1118, // byte 0 = block number
    ConfigBlocksSent = 0x1119,
    ConfigDetails = 0x111A,
    ConfigPacket = 0x111B,
    ConfigEnd = 0x111C, // also the abort
    ConfigProgress = 0x111D, // from the device
    ConfigErase = 0x111E,
    LogStatus = 0x111F,
    LogBegin = 0x1120,
    LogPackets = 0x1121,
    LogEnd = 0x1122,
    LogErase = 0x1123,
    SetLedColour = 0x1125,
    MessagePreview = 0x1126,
    BusStats = 0x1127,
    BusSetting = 0x1128,
    FirmwareBegin = 0x2222, // word 0 = package size
    FirmwareValidate = 0x2223,
    FirmwareEnd = 0x2224, // also the abort
    Restart = 0x2225,
    ApplyConfig = 0x2226,
};

} // namespace vx::cmd

namespace vx::route {

// Class number x 0x01000000: the device echoes the top byte in its replies.
enum Class : quint32 {
    CANForward = 0x01000000,
    Capabilities = 0x02000000,
    SendConfig = 0x03000000,
    RetrieveConfig = 0x04000000,
    System = 0x05000000,
    Logging = 0x06000000,
    Firmware = 0x07000000,
};

// Whether a routing id carries the given class in its top byte.
constexpr bool belongsTo(quint32 routingId, quint32 classBase)
{
    return routingId - classBase < 0x01000000u;
}

} // namespace vx::route
