#pragma once

#include "link/devicecapabilities.h"
#include "link/errorcodes.h"
#include "link/networkmessage.h"
#include "sim/gatewayfeature.h"
#include "sim/gatewayidentity.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace vx::msg {
class Command;
class KeepAlive;
} // namespace vx::msg

namespace vx::sim {

// The gateway's side of the device protocol as plain code: one received message in, the
// replies out, in order. No sockets and no timers, so tests drive it directly.
//
// Every reply carries the routing id of the request it answers. A Command is answered by
// the handler registered for its code (a direct answer, an acknowledgement 0x22222 or a
// rejection 0x22223); a code with a rejection set up (setRejection) is rejected instead,
// and a code nobody handles is rejected with err_nw_unknown_cmd.
class GatewayState
{
public:
    using Replies = std::vector<NetworkMessagePtr>;

    explicit GatewayState(const GatewayIdentity &identity);

    const GatewayIdentity &identity() const { return m_identity; }
    DeviceCapabilities capabilities() const;

    // Answers every later Command with this code by a rejection carrying this device error.
    void setRejection(quint32 code, DeviceError error);
    // Never answers a Command with this code.
    void setIgnored(quint32 code);

    // Adds a part of the device side (not owned): its command codes and Data messages go to
    // it from now on.
    void addFeature(GatewayFeature *feature);
    void setHasConfig(bool hasConfig) { m_hasConfig = hasConfig; }
    // What the gateway reports after its next restart (a firmware update changes it).
    void setIdentity(const GatewayIdentity &identity) { m_identity = identity; }

    Replies receive(const INetworkMessage &message);
    // Messages the features have to send without a request.
    Replies poll();
    void connectionClosed();

    // Set by a restart request (0x2225, 0x2226): the front drops the connection, goes
    // quiet for a while and comes back. Reading it clears it.
    bool takeRestartRequest();
    void requestRestart() { m_restartRequested = true; }

private:
    using CommandHandler = void (GatewayState::*)(const msg::Command &request, Replies &replies);

    void onKeepAlive(const msg::KeepAlive &request, Replies &replies);
    void onCommand(const msg::Command &request, Replies &replies);
    void describe(const msg::Command &request, Replies &replies);

    GatewayIdentity m_identity;
    bool m_hasConfig = false;
    bool m_restartRequested = false;
    QHash<quint32, CommandHandler> m_handlers;
    QHash<quint32, DeviceError> m_rejections;
    QSet<quint32> m_ignored;
    QList<GatewayFeature *> m_features;
    QHash<quint32, GatewayFeature *> m_featureCodes;
};

} // namespace vx::sim
