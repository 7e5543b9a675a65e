/*
 * Turns one received message into the list of replies for it, using the GatewayState's own handler
 * table first and then the features added with addFeature. A KeepAlive is echoed. A Command passes
 * through the ignore set, the configured rejections, the built-in handlers and the feature code
 * table, in that order. A Data message is offered to each feature in turn. poll and
 * connectionClosed are passed on to every feature in the order the features were added.
 */
#include "sim/gatewaystate.h"

#include "link/commandcodes.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"
#include "sim/devicereplies.h"

namespace vx::sim {

GatewayState::GatewayState(const GatewayIdentity &identity)
    : m_identity(identity)
{
    // GetCapabilities is the only built-in handler. Every other code reaches a feature or gets the
    // unknown-command rejection.
    m_handlers.insert(cmd::GetCapabilities, &GatewayState::describe);
}

DeviceCapabilities GatewayState::capabilities() const
{
    DeviceCapabilities c;
    c.version = m_identity.version;
    c.busCount = m_identity.buses;
    c.hasLogging = m_identity.logging;
    c.maxTx = m_identity.maxTx;
    c.maxRx = m_identity.maxRx;
    c.maxSignals = m_identity.maxSignals;
    c.hasConfig = m_hasConfig;
    // A gateway counts as provisioned for any serial except NoSerial, the default 1234 included.
    c.provisioned = m_identity.serial != GatewayIdentity::NoSerial;
    return c;
}

void GatewayState::setRejection(quint32 code, DeviceError error)
{
    // QHash::insert replaces any earlier entry, so the last error set for a code is the one sent.
    m_rejections.insert(code, error);
}

void GatewayState::setIgnored(quint32 code)
{
    m_ignored.insert(code);
}

void GatewayState::addFeature(GatewayFeature *feature)
{
    m_features.append(feature);
    // If two features list the same code, the feature added later takes the code. Both stay in
    // m_features for poll, Data and connectionClosed.
    for (quint32 code : feature->commandCodes())
        m_featureCodes.insert(code, feature);
}

GatewayState::Replies GatewayState::poll()
{
    Replies replies;
    for (GatewayFeature *feature : std::as_const(m_features))
        feature->poll(replies);
    return replies;
}

void GatewayState::connectionClosed()
{
    for (GatewayFeature *feature : std::as_const(m_features))
        feature->connectionClosed();
}

bool GatewayState::takeRestartRequest()
{
    // Returns the flag and clears it in one step, so each requestRestart is reported once.
    return std::exchange(m_restartRequested, false);
}

GatewayState::Replies GatewayState::receive(const INetworkMessage &message)
{
    Replies replies;
    if (const auto *keepAlive = qobject_cast<const msg::KeepAlive *>(&message))
        onKeepAlive(*keepAlive, replies);
    else if (const auto *command = qobject_cast<const msg::Command *>(&message))
        onCommand(*command, replies);
    else if (const auto *data = qobject_cast<const msg::Data *>(&message)) {
        // The first feature that claims the Data message stops the search. A Data message nobody
        // claims, like any other message type, gets no reply.
        for (GatewayFeature *feature : std::as_const(m_features)) {
            if (feature->data(*data, replies))
                break;
        }
    }
    return replies;
}

void GatewayState::onKeepAlive(const msg::KeepAlive &request, Replies &replies)
{
    auto echo = NetworkMessagePtr(new msg::KeepAlive);
    auto *keepAlive = static_cast<msg::KeepAlive *>(echo.data());
    keepAlive->setRoutingId(request.routingId());
    // The echo keeps the request's sequence number, so the sender can match it to its keepalive.
    keepAlive->setSequenceNumber(request.sequenceNumber());
    replies.push_back(echo);
}

void GatewayState::onCommand(const msg::Command &request, Replies &replies)
{
    // An ignored code wins even over a rejection set for the same code.
    if (m_ignored.contains(request.code()))
        return;
    const auto rejected = m_rejections.constFind(request.code());
    if (rejected != m_rejections.constEnd()) {
        replies.push_back(reply::reject(request.routingId(), request.code(), rejected.value()));
        return;
    }
    // A code with no handler gives a null member pointer. That null value is the signal to look in
    // the feature table next.
    const CommandHandler handler = m_handlers.value(request.code());
    if (!handler) {
        if (GatewayFeature *feature = m_featureCodes.value(request.code())) {
            feature->command(request, replies);
            return;
        }
        replies.push_back(
            reply::reject(request.routingId(), request.code(), DeviceError::err_nw_unknown_cmd));
        return;
    }
    (this->*handler)(request, replies);
}

void GatewayState::describe(const msg::Command &request, Replies &replies)
{
    auto reply = NetworkMessagePtr(new msg::Capabilities);
    auto *description = static_cast<msg::Capabilities *>(reply.data());
    description->setRoutingId(request.routingId());
    capabilities().encode(description->payload());
    replies.push_back(reply);
}

} // namespace vx::sim
