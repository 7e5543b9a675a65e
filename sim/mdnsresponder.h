#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>
#include <functional>

class QUdpSocket;

namespace vx::sim {

// The simulated gateway's multicast DNS responder: it announces the gateway's service and
// answers questions for it on the interface that carries the gateway's address.
//
// Service "_vx_gateway._udp.local" ("_vx_gateway_bl._udp.local" in boot-loader mode),
// instance "<name>.<service>", host "<name>.local". Records (class IN; the unique ones
// carry the cache-flush bit 0x8000 in their class):
//   PTR   service  -> instance                             shared, TTL 4500 s
//   SRV   instance -> priority 0, weight 0, TCP port, host unique, TTL 120 s
//   TXT   instance -> "s=<serial>" "v=<version>"           unique, TTL 4500 s ("s" only
//                                                          in boot-loader mode)
//   AAAA  host     -> the gateway's address                unique, TTL 120 s
// Response: identifier 0 (or the question's for a legacy unicast query), flags 0x8400
// (response, authoritative), the records asked for as answers and the rest of the set as
// additional records. A question for the service (PTR or ANY) gets the PTR with SRV, TXT
// and AAAA in addition; the service enumeration name "_services._dns-sd._udp.local" gets
// a PTR to the service.
// Delivery: to ff02::fb port 5353, at most once a second; to the asker directly when it
// sets the unicast-response bit (0x8000 in the question class); a query from a port other
// than 5353 is a legacy query and gets a unicast answer that repeats its identifier and
// questions, with TTLs of at most 10 s and no cache-flush bits.
// At start the records are announced twice, one second apart; at stop a goodbye (TTL 0)
// withdraws them.
class MdnsResponder : public QObject
{
    Q_OBJECT
public:
    using Logger = std::function<void(const QString &)>;

    static constexpr quint16 Port = 5353;

    MdnsResponder(const QString &name, quint32 serial, const QString &version, quint16 port,
        const QHostAddress &address, bool bootLoader, QObject *parent = nullptr);
    ~MdnsResponder() override;

    void setLogger(Logger logger) { m_log = std::move(logger); }

    // Opens the socket on the interface that carries the address and announces; false with
    // the reason when the address is on no multicast-capable interface or the port cannot
    // be shared.
    bool start(QString &error);
    // Says goodbye and closes the socket.
    void stop();

    QString serviceName() const;
    QString instanceName() const;
    QString hostName() const;

    // The reply to a received datagram (empty when there is nothing to answer), and whether
    // it goes back to the sender rather than to the group.
    QByteArray reply(const QByteArray &datagram, quint16 sourcePort, bool &unicast) const;
    // An unsolicited response carrying every record; a goodbye gives them a TTL of 0.
    QByteArray announcement(bool goodbye) const;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum RecordKind { PTRRecord, SRVRecord, TXTRecord, AAAARecord, ServicesRecord };

    void readPendingDatagrams();
    void multicast(const QByteArray &datagram);
    void sendToGroup(const QByteArray &datagram);
    QByteArray record(RecordKind kind, bool legacy, bool goodbye = false) const;
    void log(const QString &line) const;

    QString m_name;
    quint32 m_serial;
    QString m_version;
    quint16 m_port;
    QHostAddress m_address;
    bool m_bootLoader;
    QNetworkInterface m_interface;
    QUdpSocket *m_socket = nullptr;
    QBasicTimer m_announceTimer;
    // A multicast answer within a second of the last one waits for the second to pass.
    QBasicTimer m_deferTimer;
    QByteArray m_deferred;
    QElapsedTimer m_sinceMulticast;
    Logger m_log;
};

} // namespace vx::sim
