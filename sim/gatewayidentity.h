#pragma once

#include "link/deviceversion.h"

#include <QString>
#include <QtGlobal>

namespace vx::sim {

// Who the simulated gateway is: what it announces and what it reports about itself.
struct GatewayIdentity {
    // Serial number; NoSerial means the gateway has none (not provisioned).
    static constexpr quint32 NoSerial = 0xFFFFFFFFu;

    quint32 serial = 1234;
    DeviceVersion version;
    quint8 buses = 8;
    QString name;
    quint16 maxTx = 256;
    quint16 maxRx = 256;
    quint16 maxSignals = 4096;
    bool bootloader = false;
    bool logging = false;
};

} // namespace vx::sim
