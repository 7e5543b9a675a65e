/*
 * Runs the capabilities query as an activity on the connection. request() sends the command and
 * starts the time-out; handle() keeps the first full-length reply and emits completed();
 * timerEvent() emits timedOut() when nothing came first. m_finished, set under the mutex by
 * whichever of the two runs first, makes the other one return without a signal. message() and
 * capabilities() read the stored reply under the same mutex.
 */
#include "link/capabilities.h"

#include "app/trace.h"
#include "link/commandcodes.h"
#include "link/msg_capabilities.h"
#include "link/msg_command.h"

#include <QTimerEvent>

namespace vx::act {

Capabilities::Capabilities(TCPClient *connection, int timeoutMs)
    : IActivity(connection)
    , m_timeoutMs(timeoutMs)
{
}

Capabilities::~Capabilities() = default;

bool Capabilities::reconnecting()
{
    std::lock_guard lock(mutex());
    return m_reconnecting;
}

void Capabilities::setReconnecting(bool reconnecting)
{
    std::lock_guard lock(mutex());
    m_reconnecting = reconnecting;
}

void Capabilities::request()
{
    {
        std::lock_guard lock(mutex());
        auto *command = new msg::Command;
        command->setCode(cmd::GetCapabilities);
        command->setRoutingId(route::Capabilities);
        send(command);
    }
    // The timer starts after the lock is released. A second request() restarts the same
    // QBasicTimer rather than adding another one.
    m_timer.start(m_timeoutMs, this);
}

void Capabilities::stopTimer()
{
    m_timer.stop();
}

QByteArray Capabilities::message()
{
    std::lock_guard lock(mutex());
    return m_message;
}

DeviceCapabilities Capabilities::capabilities()
{
    std::lock_guard lock(mutex());
    // Before completion m_message is empty (size 0), so this returns a default record with every
    // field zero. Decoding starts past the message header.
    if (m_message.size() != msg::Capabilities::Length)
        return {};
    return DeviceCapabilities::decode(m_message.constData() + MessageHeader::Size);
}

void Capabilities::traceDescription()
{
    traceLog(0, capabilities().description());
}

bool Capabilities::accepts(const INetworkMessage &message)
{
    // belongsTo() accepts any id with 0x02 in its top byte: 0x02000005 passes, while 0x03000000
    // and 0x01FFFFFF do not.
    return qobject_cast<const msg::Capabilities *>(&message)
        && route::belongsTo(message.routingId(), route::Capabilities);
}

void Capabilities::handle(const INetworkMessage &message)
{
    {
        std::lock_guard lock(mutex());
        // A reply of the wrong length is dropped without setting m_finished, so a later correct
        // reply can still complete the activity.
        if (m_finished || message.length() != msg::Capabilities::Length)
            return;
        m_finished = true;
        m_message = QByteArray(message.data(), message.length());
    }
    // The signal is emitted after the lock is released.
    emit completed();
}

void Capabilities::ack(const msg::Command &) { }

void Capabilities::rejected(const msg::Command &) { }

void Capabilities::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    // The timer is stopped first so that it fires at most once. If the reply already finished the
    // activity, nothing is emitted.
    m_timer.stop();
    {
        std::lock_guard lock(mutex());
        if (m_finished)
            return;
        m_finished = true;
    }
    emit timedOut();
}

} // namespace vx::act
