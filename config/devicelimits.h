#pragma once

namespace vx {

// What the connected device accepts (from its capabilities): a configuration is
// checked against these before it is sent.
struct DeviceLimits {
    int busCount = 0;
    int maxTransmit = 0;
    int maxReceive = 0;
    int maxSignals = 0;
};

} // namespace vx
