#pragma once

#include "link/networkmessage.h"

#include <QList>

#include <vector>

namespace vx::msg {
class Command;
class Data;
} // namespace vx::msg

namespace vx::sim {

// One part of the gateway's device side added to GatewayState (statistics, stored
// configuration, firmware, ...). It answers the command codes it lists and the Data
// messages it takes, and may have messages of its own to send (streams), which the
// network front collects with poll().
class GatewayFeature
{
public:
    using Replies = std::vector<NetworkMessagePtr>;

    virtual ~GatewayFeature() = default;

    virtual QList<quint32> commandCodes() const = 0;
    virtual void command(const msg::Command &request, Replies &replies) = 0;
    // True when the Data message was this feature's.
    virtual bool data(const msg::Data &, Replies &) { return false; }
    // Messages due now without a request.
    virtual void poll(Replies &) { }
    // The connection ended (dropped, closed or restarted): streams stop, transfers are
    // abandoned.
    virtual void connectionClosed() { }
};

} // namespace vx::sim
