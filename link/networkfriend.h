#pragma once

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

private:
    TCPClient *m_connection;
};

} // namespace vx
