/*
 * Sends capture start and stop commands to the device and pairs each reply with the request that
 * caused it. Both requests raise an unanswered count under the activity's mutex before sending.
 * accepts() claims command replies on the forward route only while that count is above zero, and
 * ack() or rejected() lower it before signalling completion or an error.
 */
#include "ops/canforward.h"

#include "link/commandcodes.h"
#include "link/msg_command.h"

namespace vx::act {

CANForward::CANForward(TCPClient *connection)
    : IActivity(connection)
{
}

CANForward::~CANForward() = default;

bool CANForward::startCapture(quint8 bus)
{
    // Checked before the lock is taken: an out-of-range bus changes no state and sends nothing.
    if (bus > MaxBus)
        return false;
    std::lock_guard lock(mutex());
    m_bus = bus;
    m_capturing = true;
    auto *command = new msg::Command;
    command->setRoutingId(route::CANForward);
    command->setCode(cmd::CaptureStart);
    command->setByte(0, bus);
    ++m_unanswered;
    send(command);
    return true;
}

void CANForward::stopCapture()
{
    std::lock_guard lock(mutex());
    m_capturing = false;
    auto *command = new msg::Command;
    command->setRoutingId(route::CANForward);
    command->setCode(cmd::CaptureStop);
    ++m_unanswered;
    send(command);
}

quint8 CANForward::bus()
{
    std::lock_guard lock(mutex());
    return m_bus;
}

bool CANForward::isCapturing()
{
    std::lock_guard lock(mutex());
    return m_capturing;
}

bool CANForward::accepts(const INetworkMessage &message)
{
    if (!qobject_cast<const msg::Command *>(&message)
        || !route::belongsTo(message.routingId(), route::CANForward))
        return false;
    std::lock_guard lock(mutex());
    return m_unanswered > 0;
}

void CANForward::handle(const INetworkMessage &) { }

void CANForward::answered()
{
    std::lock_guard lock(mutex());
    // Held at zero when more replies arrive than were counted, so the count never goes negative.
    if (m_unanswered > 0)
        --m_unanswered;
}

void CANForward::ack(const msg::Command &)
{
    answered();
    emit completed();
}

void CANForward::rejected(const msg::Command &)
{
    answered();
    emit error(QStringLiteral("Failed to execute can capture command."));
}

} // namespace vx::act
