#pragma once

#include "link/device.h"

#include <QBasicTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

class QUdpSocket;

namespace vx {

class MdnsPacket;

// Finds gateways on the local link by multicast DNS (ff02::fb, port 5353) and keeps one
// record per gateway, keyed by its name, while it keeps answering.
//
// Query datagram, one per service name (DNS, big-endian):
//   00 00  identifier 0        00 00  flags 0
//   00 01  one question        00 00 00 00 00 00  no answer, authority or additional record
//   name   "_vx_gateway._udp.local" or "_vx_gateway_bl._udp.local" as length-prefixed labels
//   00 0C  type PTR            00 01  class IN, unicast-response bit clear
//
// On Linux a socket bound to a unicast address receives no group traffic, so each
// socket (one per IPv6 address entry, as the program has always kept them) is bound to
// the group itself, scoped to its interface, with address sharing so that a system
// responder such as Avahi keeps working beside it; datagrams are told apart by their
// arrival interface.
class DiscoveryService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *ApplicationService = "_vx_gateway._udp.local";
    static constexpr const char *BootLoaderService = "_vx_gateway_bl._udp.local";
    static constexpr quint16 Port = 5353;
    static constexpr int QueryIntervalMs = 2500;
    static constexpr int ExpiryIntervalMs = 3500;
    // An answer without TXT entries asks again, but not more often than this per socket.
    static constexpr qint64 ExtraQueryIntervalMs = 1000;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    // Uses every IPv6 address of every interface that is not a loopback interface.
    explicit DiscoveryService(QObject *parent = nullptr);
    // Uses the IPv6 addresses of the given interfaces only (loopback ones are skipped);
    // with none, the service opens no socket and only processes what it is handed.
    explicit DiscoveryService(const QList<QNetworkInterface> &interfaces, QObject *parent = nullptr);
    ~DiscoveryService() override;

    // The group ff02::fb and the query datagram for a service name.
    static QHostAddress groupAddress();
    static QByteArray query(const char *serviceName);

    void sendQueries();

    // Compare all 32 bits of the serial number.
    bool findBySerial(quint32 serial, Device *device = nullptr) const;
    void removeBySerial(quint32 serial);
    bool findByName(const QString &name, Device *device = nullptr) const;
    // The records that are alive now, by name.
    QList<Device> aliveDevices() const;

    // The text of every IPv6 address met at set-up, whether or not its socket was usable.
    QStringList localAddresses() const { return m_localAddresses; }
    // How many sockets are listening.
    int socketCount() const { return int(m_sockets.size()); }

    // Handles one received datagram as if it had arrived on a socket of the interface
    // with that local address.
    void processDatagram(const QByteArray &datagram, const QNetworkInterface &networkInterface,
        const QHostAddress &localAddress);
    // Removes the records that are no longer alive (the expiry timer's work).
    void expire();

    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void deviceDiscovered();
    void deviceExpired();

public slots:
    void on_readyRead();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum class Mode { None, Application, BootLoader };

    struct Listener {
        QNetworkInterface networkInterface;
        QHostAddress address;
        QUdpSocket *socket = nullptr;
        qint64 lastExtraQueryMs = 0;
        bool extraQuerySent = false;
    };

    void openSockets(const QList<QNetworkInterface> &interfaces);
    QUdpSocket *openSocket(const QNetworkInterface &networkInterface, const QHostAddress &address);
    void sendQueries(Listener &listener);
    void sendExtraQueries();
    static Mode modeOf(const MdnsPacket &packet);
    void processAnswer(const MdnsPacket &packet, Mode mode, const QNetworkInterface &networkInterface,
        const QHostAddress &localAddress);
    qint64 nowSeconds() const;

    std::vector<Listener> m_sockets;
    QStringList m_localAddresses;
    QHash<QString, Device> m_devices;
    QBasicTimer m_expiryTimer;
    QBasicTimer m_queryTimer;
    Clock m_clock;
};

} // namespace vx
