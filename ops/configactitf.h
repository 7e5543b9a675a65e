#pragma once

namespace vx::act {

// What the configuration transfer dialog drives, for a send or a retrieval alike.
// Called on the thread that owns the activity (its timer lives there).
class ConfigActItf
{
public:
    virtual ~ConfigActItf() = default;

    // Opens the transfer and starts the time-out.
    virtual void start() = 0;
    // Stops the time-out and ends the transfer on the device.
    virtual void stop() = 0;
    // Starts the time-out afresh; called at every progress report.
    virtual void restartTimer() = 0;
};

} // namespace vx::act
