#pragma once

#include "link/deviceendpoint.h"
#include "link/messagereader.h"
#include "link/networkmessage.h"
#include "link/socketapi.h"

#include <QDeadlineTimer>
#include <QList>
#include <QSharedPointer>
#include <QThread>

#include <array>
#include <atomic>
#include <mutex>

namespace vx {

class IActivity;

// The one connection to a gateway. run() opens an IPv6 TCP connection and loops:
// wait up to 10 ms for incoming bytes, cut them into messages, dispatch each valid
// message to the first registered activity that accepts it, and send the queued
// messages whole, in queue order, each finalized (CRC) as it leaves the queue.
//
// Locks, always taken in this order and never the other way round:
//   m_mutex       the flags' changes, the endpoint, the failure reason, the activity
//                 list and the sent
//                 list; held for the whole of dispatch(), so activity handlers run
//                 under it and must not call addActivity / removeActivity / stop;
//   an activity's own mutex, taken by its handlers;
//   m_queueMutex  the send queue only; nothing else is done while it is held, so
//                 send() is safe from any thread, handlers included.
class TCPClient : public QThread
{
    Q_OBJECT
public:
    explicit TCPClient(QObject *parent = nullptr);
    // Stops (sending what is queued) and waits for the thread, also while connecting.
    ~TCPClient() override;

    // False, doing nothing, while a connection is running or being set up.
    // localAddress may be empty (chosen from the device's interface) and may carry
    // "%iface". Messages queued while no connection ran are dropped first.
    bool connectToDevice(const DeviceEndpoint &device, const QString &localAddress);
    // Ends a running connection: what is queued is sent first, then our sending side
    // closes and what the gateway still sends is read until it closes too or goes
    // quiet (about a second at most for all of it), so that the link ends without a
    // reset; then disconnected() follows. Does nothing while the connection is still
    // being set up. Not from the connection thread.
    void stop();
    bool isConnected() const;
    DeviceEndpoint device() const;
    // The operating system's reason for the last failed bind or connect ("Connection
    // refused"); empty when the failure had none.
    QString failureReason() const;

    // Registers an activity while the connection runs; otherwise drops it.
    void addActivity(const QSharedPointer<IActivity> &activity);
    void removeActivity(QObject *activity);
    void removeActivity(const QSharedPointer<IActivity> &activity);

    void send(const NetworkMessagePtr &message);
    // Sends a message of an activity registered during connection `session` (see
    // addActivity); dropped when that connection has ended, so that an activity left over
    // from a lost link never speaks on the next one.
    void send(const NetworkMessagePtr &message, quint64 session);
    void sendRestart();
    // Empties the send queue and returns what it held, for callers that drive
    // activities without a device.
    QList<NetworkMessagePtr> takeQueued();

signals:
    void connected();
    void connectionFailed(QString error);
    void disconnected();
    void connectionLost();

protected:
    void run() override;

private:
    bool openConnection(QString *error);
    bool waitForConnect();
    void setFailureReason(const QString &reason);
    void readFromDevice();
    void received(std::unique_ptr<INetworkMessage> message);
    void dispatch(INetworkMessage &message);
    void writeToDevice();
    bool takeNextMessage();
    void flushQueue(const QDeadlineTimer &deadline);
    void closeSending(const QDeadlineTimer &deadline);
    void connectionBroken();
    void resetState();

    mutable std::mutex m_mutex;
    std::mutex m_queueMutex;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_connected { false };
    // Counts the connections made; an activity is bound to the one it was registered in.
    std::atomic<quint64> m_session { 0 };

    DeviceEndpoint m_device;
    QString m_localAddress;
    QString m_failureReason;
    QList<QSharedPointer<IActivity>> m_activities;
    QList<NetworkMessagePtr> m_sentList;
    QList<NetworkMessagePtr> m_queue;

    // Owned by the connection thread while it runs.
    net::Socket m_socket = net::InvalidSocket;
    // Signalled by send() from other threads, so that a queued request leaves at once
    // rather than at the end of the current wait.
    int m_wakeUp = -1;
    std::array<char, MessageReader::ChunkSize> m_receiveBuffer;
    MessageReader m_reader;
    NetworkMessagePtr m_sending;
    int m_bytesToSend = 0;
    int m_bytesSent = 0;
    bool m_lost = false;
};

} // namespace vx
