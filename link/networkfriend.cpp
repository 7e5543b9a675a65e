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
    m_connection->send(owned);
}

} // namespace vx
