/*
 * Finds gateways by multicast DNS. The constructor opens a group socket for each IPv6 address of
 * every non-loopback interface, sends the PTR queries for both services at once and starts two
 * timers: the query timer repeats the queries and the expiry timer drops silent records. Each
 * socket's readyRead passes its datagrams to processDatagram, which works out the mode and asks
 * again when TXT entries are missing. Otherwise processAnswer creates or refreshes a Device in
 * m_devices, keyed by name. All timing comes from m_clock, which setClock can replace.
 */
#include "link/discoveryservice.h"

#include "app/trace.h"
#include "link/dnswire.h"
#include "link/ipv6address.h"
#include "link/mdnspacket.h"

#include <QNetworkDatagram>
#include <QTimerEvent>
#include <QUdpSocket>
#include <QVariant>
#include <algorithm>
#include <chrono>

namespace vx {

namespace {

// Multicast DNS datagrams carry the largest hop limit, so receivers can tell that they
// come from the link itself.
constexpr int MulticastHops = 255;

// This is the default m_clock. The steady clock's epoch is arbitrary, so only differences between
// readings carry meaning.
qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// SRV names put an instance label before the service, as in "gw1._vx_gateway._udp.local", so they
// are matched by suffix.
bool endsWith(const QString &name, const char *service)
{
    return name.endsWith(QLatin1String(service));
}

} // namespace

DiscoveryService::DiscoveryService(QObject *parent)
    : DiscoveryService(QNetworkInterface::allInterfaces(), parent)
{
}

// m_clock is set before the body runs, so it is ready for the queries sent here. These first
// queries go out at once, not after QueryIntervalMs. With no interfaces, no socket opens but both
// timers still run.
DiscoveryService::DiscoveryService(const QList<QNetworkInterface> &interfaces, QObject *parent)
    : QObject(parent)
    , m_clock(steadyMilliseconds)
{
    openSockets(interfaces);
    m_expiryTimer.start(ExpiryIntervalMs, this);
    m_queryTimer.start(QueryIntervalMs, this);
    sendQueries();
}

DiscoveryService::~DiscoveryService() = default;

QHostAddress DiscoveryService::groupAddress()
{
    return QHostAddress(QStringLiteral("ff02::fb"));
}

QByteArray DiscoveryService::query(const char *serviceName)
{
    QByteArray datagram("\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    datagram += dns::encodeName(QLatin1String(serviceName));
    dns::appendU16(datagram, dns::PTR);
    dns::appendU16(datagram, dns::ClassIN);
    return datagram;
}

// m_localAddresses records every IPv6 address even when openSocket fails, so it can hold more
// entries than socketCount(). An interface with two IPv6 addresses gets two sockets on the same
// group, so its answers are handled twice; the second finds the name already known.
void DiscoveryService::openSockets(const QList<QNetworkInterface> &interfaces)
{
    for (const QNetworkInterface &networkInterface : interfaces) {
        if (networkInterface.flags() & QNetworkInterface::IsLoopBack)
            continue;
        for (const QNetworkAddressEntry &entry : networkInterface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (!isIPv6(address))
                continue;
            if (QUdpSocket *socket = openSocket(networkInterface, address))
                m_sockets.push_back(Listener { networkInterface, address, socket });
            m_localAddresses.append(address.toString());
        }
    }
}

// Every failing step logs, deletes the socket and returns nullptr. The caller therefore keeps only
// sockets that are bound, joined to the group and connected to on_readyRead.
QUdpSocket *DiscoveryService::openSocket(
    const QNetworkInterface &networkInterface, const QHostAddress &address)
{
    auto *socket = new QUdpSocket(this);
    QHostAddress group = groupAddress();
    group.setScopeId(networkInterface.name());
    if (!socket->bind(group, Port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        traceLog(1,
            QStringLiteral("Failed to bind to IPV6 socket: ") + address.toString() + QStringLiteral(" (")
                + socket->errorString() + QStringLiteral(")"));
        delete socket;
        return nullptr;
    }
    if (socket->state() != QAbstractSocket::BoundState) {
        traceLog(1, "Bind failed");
        delete socket;
        return nullptr;
    }
    socket->setMulticastInterface(networkInterface);
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(MulticastHops));
    if (!socket->joinMulticastGroup(groupAddress(), networkInterface)) {
        traceLog(1, QStringLiteral("Failed to join multicast group for addr: ") + address.toString());
        delete socket;
        return nullptr;
    }
    traceLog(1,
        QStringLiteral("Joined multicast group on iface [") + networkInterface.name()
            + QStringLiteral("] addr: ") + address.toString());
    connect(socket, &QUdpSocket::readyRead, this, &DiscoveryService::on_readyRead);
    return socket;
}

void DiscoveryService::sendQueries()
{
    for (Listener &listener : m_sockets)
        sendQueries(listener);
}

void DiscoveryService::sendQueries(Listener &listener)
{
    // ff02::fb is link-local, so the scope id picks the interface the queries leave by. Each call
    // sends two datagrams on this socket.
    QHostAddress group = groupAddress();
    group.setScopeId(listener.networkInterface.name());
    for (const char *service : { ApplicationService, BootLoaderService })
        listener.socket->writeDatagram(query(service), group, Port);
}

// Answers without TXT entries would otherwise ask again for every datagram received,
// and two hosts doing so keep each other busy.
void DiscoveryService::sendExtraQueries()
{
    // The first extra query always goes out, because extraQuerySent starts false. After that, with
    // the 1000 ms interval, a query at 5000 ms blocks one at 5600 ms but not one at 6000 ms. Every
    // socket is checked, not only the one that got the answer.
    const qint64 now = m_clock();
    for (Listener &listener : m_sockets) {
        if (listener.extraQuerySent && now - listener.lastExtraQueryMs < ExtraQueryIntervalMs)
            continue;
        listener.extraQuerySent = true;
        listener.lastExtraQueryMs = now;
        sendQueries(listener);
    }
}

void DiscoveryService::on_readyRead()
{
    // A call that does not come from one of m_sockets finds no Listener and returns without
    // reading anything.
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    const auto listener = std::find_if(
        m_sockets.begin(), m_sockets.end(), [socket](const Listener &l) { return l.socket == socket; });
    if (listener == m_sockets.end())
        return;
    // Copies: processing may send, and the list of sockets never changes after set-up.
    const QNetworkInterface networkInterface = listener->networkInterface;
    const QHostAddress address = listener->address;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        // Group traffic of other interfaces can reach a socket bound to the group.
        if (datagram.interfaceIndex() != 0 && int(datagram.interfaceIndex()) != networkInterface.index())
            continue;
        // A datagram whose arrival interface is unknown (index 0) passes the test above and is
        // processed.
        processDatagram(datagram.data(), networkInterface, address);
    }
}

void DiscoveryService::processDatagram(
    const QByteArray &datagram, const QNetworkInterface &networkInterface, const QHostAddress &localAddress)
{
    // Packets that name neither service are ignored. An answer without TXT entries only triggers
    // another query, so a record is created only from an answer that has them.
    const MdnsPacket packet(datagram);
    const Mode mode = modeOf(packet);
    if (mode == Mode::None)
        return;
    if (packet.txtEntries().isEmpty()) {
        sendExtraQueries();
        return;
    }
    processAnswer(packet, mode, networkInterface, localAddress);
}

DiscoveryService::Mode DiscoveryService::modeOf(const MdnsPacket &packet)
{
    // Application is tried first, so a packet naming both services counts as Application.
    for (const Mode mode : { Mode::Application, Mode::BootLoader }) {
        const char *service = mode == Mode::Application ? ApplicationService : BootLoaderService;
        for (const MdnsPacket::PTRRecord &ptr : packet.ptrRecords()) {
            if (ptr.name == QLatin1String(service))
                return mode;
        }
        for (const MdnsPacket::SRVRecord &srv : packet.srvRecords()) {
            if (endsWith(srv.name, service))
                return mode;
        }
    }
    return Mode::None;
}

void DiscoveryService::processAnswer(const MdnsPacket &packet, Mode mode,
    const QNetworkInterface &networkInterface, const QHostAddress &localAddress)
{
    // Only the first SRV and first AAAA records are used. Every ".local" in the target is removed,
    // case-sensitively, so "gw42.local" becomes the key "gw42".
    if (packet.srvRecords().isEmpty() || packet.aaaaRecords().isEmpty())
        return;
    const MdnsPacket::SRVRecord &srv = packet.srvRecords().first();
    QString name = srv.target;
    name.remove(QLatin1String(".local"), Qt::CaseSensitive);
    // A record without a name could be neither listed nor chosen.
    if (name.isEmpty())
        return;

    const qint64 now = nowSeconds();
    const auto known = m_devices.find(name);
    // For a known name only lastSeen is refreshed. Its address, port, interface and TXT data stay
    // as the first answer gave them.
    if (known != m_devices.end()) {
        known->lastSeen = now;
        return;
    }

    Device device;
    device.name = name;
    device.networkInterface = networkInterface;
    const QByteArray aaaa = packet.aaaaRecords().first().address;
    device.deviceAddress = QHostAddress(reinterpret_cast<const quint8 *>(aaaa.constData()));
    device.tcpPort = srv.port;
    device.localAddress = localAddress;
    traceLog(1,
        QStringLiteral("Discovered: ") + name + QStringLiteral(" on ") + device.deviceAddress.toString()
            + QStringLiteral(" using iface ") + networkInterface.name());

    const QList<MdnsPacket::TXTEntry> &txt = packet.txtEntries();
    // Only the first two TXT entries are read, in either order. "v" set to "1.4.2b37" gives
    // versionText "1.4.2" and build 37. A value that does not split into exactly two non-empty
    // parts on 'b' leaves both unset, and a build that does not parse becomes 0.
    if (mode == Mode::Application && txt.size() >= 2) {
        for (int i = 0; i < 2; ++i) {
            bool ok = false;
            if (txt[i].key == QLatin1String("s")) {
                const uint serial = txt[i].value.toUInt(&ok);
                if (ok)
                    device.serialNumber = serial;
            } else if (txt[i].key == QLatin1String("v")) {
                const QStringList parts = txt[i].value.split(QLatin1Char('b'), Qt::SkipEmptyParts);
                if (parts.size() == 2) {
                    device.versionText = parts[0];
                    device.build = parts[1].toUShort();
                }
            }
        }
    } else if (mode == Mode::BootLoader && txt.size() == 1 && txt[0].key == QLatin1String("s")) {
        // A boot-loader answer needs exactly one TXT entry keyed "s". needsFirmware is set even
        // when the serial does not parse.
        bool ok = false;
        const uint serial = txt[0].value.toUInt(&ok);
        if (ok)
            device.serialNumber = serial;
        device.needsFirmware = true;
    }

    // lastSeen is in whole seconds, because nowSeconds divides by 1000 and truncates.
    // deviceDiscovered fires only for a new name.
    device.lastSeen = now;
    m_devices.insert(name, device);
    emit deviceDiscovered();
}

void DiscoveryService::expire()
{
    const qint64 now = nowSeconds();
    bool removed = false;
    // erase returns the next iterator, so the loop advances itself only for kept records.
    // deviceExpired fires once per call, however many records go, and not at all when none do.
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (it->isAliveAt(now)) {
            ++it;
            continue;
        }
        it = m_devices.erase(it);
        removed = true;
    }
    if (removed)
        emit deviceExpired();
}

void DiscoveryService::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_expiryTimer.timerId())
        expire();
    else if (event->timerId() == m_queryTimer.timerId())
        sendQueries();
    else
        QObject::timerEvent(event);
}

bool DiscoveryService::findBySerial(quint32 serial, Device *device) const
{
    // QHash order is unspecified, so when two records share a serial either may be returned.
    // removeBySerial, by contrast, removes every match.
    for (const Device &d : m_devices) {
        if (d.serialNumber != serial)
            continue;
        if (device)
            *device = d;
        return true;
    }
    return false;
}

void DiscoveryService::removeBySerial(quint32 serial)
{
    m_devices.removeIf(
        [serial](const QHash<QString, Device>::iterator it) { return it->serialNumber == serial; });
}

bool DiscoveryService::findByName(const QString &name, Device *device) const
{
    const auto it = m_devices.constFind(name);
    if (it == m_devices.constEnd())
        return false;
    if (device)
        *device = *it;
    return true;
}

QList<Device> DiscoveryService::aliveDevices() const
{
    // Records that are past their lifetime but not yet removed by expire() are left out.
    const qint64 now = nowSeconds();
    QList<Device> alive;
    for (const Device &d : m_devices) {
        if (d.isAliveAt(now))
            alive.append(d);
    }
    std::sort(alive.begin(), alive.end(), [](const Device &a, const Device &b) { return a.name < b.name; });
    return alive;
}

qint64 DiscoveryService::nowSeconds() const
{
    return m_clock() / 1000;
}

} // namespace vx
