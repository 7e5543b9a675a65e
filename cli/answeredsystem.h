#pragma once

#include "link/system.h"

namespace vx::cli {

// The System activity as the command-line tool runs it: besides all the program's System
// activity does, it reports the device's answer to every request, so that a command can
// wait for the acknowledgement or rejection of a request that the program sends without
// waiting (a bus setting, a restart, an apply).
class AnsweredSystem : public act::System
{
    Q_OBJECT
public:
    using act::System::System;

    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

signals:
    // The device's answer to the request with this command code: accepted, or refused
    // with the shared rejection text ("Fatal error: %1 %2 %3").
    void answered(quint32 code, bool accepted, QString rejection);
};

} // namespace vx::cli
