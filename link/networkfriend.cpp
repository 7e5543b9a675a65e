/*
 * Passes an activity's messages to its TCPClient, taking ownership at once so that a dropped
 * message is still freed.
 */
#include "link/networkfriend.h"

#include "app/trace.h"
#include "link/tcpclient.h"

namespace vx {

NetworkFriend::NetworkFriend(TCPClient *connection)
    : m_connection(connection)
{
}

NetworkFriend::~NetworkFriend() = default;

void NetworkFriend::send(INetworkMessage *message)
{
    const NetworkMessagePtr owned(message);
    if (!m_connection) {
        traceLog(1, "vx::NetworkFriend::send: no connection, message dropped");
        return;
    }
    // The atomic is read once, so the check and the send use the same session value.
    const quint64 session = m_session;
    if (session == 0)
        m_connection->send(owned);
    else
        m_connection->send(owned, session);
}

} // namespace vx
