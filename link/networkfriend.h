#pragma once

#include <QtGlobal>

#include <atomic>

namespace vx {

class INetworkMessage;
class TCPClient;

// The send side of an activity: queues its messages on the connection.
class NetworkFriend
{
public:
    explicit NetworkFriend(TCPClient *connection);
    virtual ~NetworkFriend();
    NetworkFriend(const NetworkFriend &) = delete;
    NetworkFriend &operator=(const NetworkFriend &) = delete;

    // Takes ownership of a newly built message and appends it to the connection's
    // send queue. Safe from any thread and from inside the activity's handlers:
    // it takes only the queue's own lock.
    void send(INetworkMessage *message);

    TCPClient *connection() const { return m_connection; }
    // Ties what this sends from now on to connection `session` of its TCPClient (set when
    // the activity is registered); 0, the start, sends on whatever connection there is.
    void bindSession(quint64 session) { m_session = session; }

private:
    TCPClient *m_connection;
    std::atomic<quint64> m_session { 0 };
};

} // namespace vx
