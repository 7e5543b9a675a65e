/*
 * Answers mDNS queries for the simulated gateway on the one IPv6 interface that carries its
 * address. It announces PTR, SRV, TXT and AAAA records on start and sends a goodbye with zero TTLs
 * on stop. start checks the name and interface before binding. readPendingDatagrams passes each
 * datagram to reply, which builds the answer with record. Multicast sends go through multicast,
 * which allows one per MulticastIntervalMs and keeps only the latest deferred datagram.
 */
#include "sim/mdnsresponder.h"

#include "link/discoveryservice.h"
#include "link/dnswire.h"
#include "link/ipv6address.h"
#include "link/mdnspacket.h"

#include <QNetworkDatagram>
#include <QTimerEvent>
#include <QUdpSocket>
#include <QVariant>
#include <QtEndian>
#include <algorithm>

namespace vx::sim {

namespace {

constexpr int HeaderSize = 12;
constexpr quint16 ResponseFlags = 0x8400;
constexpr quint16 UnicastResponseBit = 0x8000;
constexpr quint16 CacheFlushBit = 0x8000;
constexpr quint16 ClassAny = 255;
constexpr quint16 TypeAny = 255;
constexpr quint32 LegacyMaxTtl = 10;
constexpr int MulticastIntervalMs = 1000;
constexpr int MulticastHops = 255;
const char ServicesName[] = "_services._dns-sd._udp.local";

// A TXT string is one length byte followed by the UTF-8 bytes.
QByteArray txtString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return char(bytes.size()) + bytes;
}

// DNS names compare without regard to letter case.
bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

MdnsResponder::MdnsResponder(const QString &name, quint32 serial, const QString &version, quint16 port,
    const QHostAddress &address, bool bootLoader, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_serial(serial)
    , m_version(version)
    , m_port(port)
    , m_address(address)
    , m_bootLoader(bootLoader)
{
}

MdnsResponder::~MdnsResponder()
{
    stop();
}

QString MdnsResponder::serviceName() const
{
    return QLatin1String(
        m_bootLoader ? DiscoveryService::BootLoaderService : DiscoveryService::ApplicationService);
}

QString MdnsResponder::instanceName() const
{
    return m_name + QLatin1Char('.') + serviceName();
}

QString MdnsResponder::hostName() const
{
    return m_name + QStringLiteral(".local");
}

bool MdnsResponder::start(QString &error)
{
    const QByteArray label = m_name.toUtf8();
    // Checks the name in its UTF-8 form, because the 63-byte limit applies to bytes and not
    // characters.
    if (label.isEmpty() || label.size() > 63 || label.contains('.')) {
        error = QStringLiteral("the name \"%1\" cannot be a DNS label (1 to 63 bytes, no dots)").arg(m_name);
        return false;
    }
    // When several interfaces carry the address, the last one listed is used.
    for (const QNetworkInterface &candidate : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : candidate.addressEntries()) {
            if (isIPv6(entry.ip()) && sameAddress(entry.ip(), m_address))
                m_interface = candidate;
        }
    }
    if (!m_interface.isValid()) {
        error = QStringLiteral("no interface has the address %1").arg(m_address.toString());
        return false;
    }
    if ((m_interface.flags() & QNetworkInterface::IsLoopBack)
        || !(m_interface.flags() & QNetworkInterface::CanMulticast)) {
        error = QStringLiteral("the address %1 is on %2, which carries no multicast")
                    .arg(m_address.toString(), m_interface.name());
        return false;
    }

    m_socket = new QUdpSocket(this);
    // Shared, so that a system responder on the same host keeps its port.
    if (!m_socket->bind(
            QHostAddress::AnyIPv6, Port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        error = QStringLiteral("cannot bind port %1: %2").arg(Port).arg(m_socket->errorString());
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    m_socket->setMulticastInterface(m_interface);
    // Sends with a hop limit of 255; MulticastTtlOption sets the IPv6 hop limit here.
    m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(MulticastHops));
    if (!m_socket->joinMulticastGroup(DiscoveryService::groupAddress(), m_interface)) {
        error = QStringLiteral("cannot join ff02::fb on %1: %2")
                    .arg(m_interface.name(), m_socket->errorString());
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &MdnsResponder::readPendingDatagrams);

    log(QStringLiteral("mdns: announcing %1 on %2 with %3")
            .arg(instanceName(), m_interface.name(), m_address.toString()));
    // Announces at once and a second time when the one-shot timer fires. timerEvent stops the
    // timer, so there are exactly two announcements.
    multicast(announcement(false));
    m_announceTimer.start(MulticastIntervalMs, this);
    return true;
}

void MdnsResponder::stop()
{
    if (!m_socket)
        return;
    m_announceTimer.stop();
    m_deferTimer.stop();
    // The goodbye goes straight to the group, past the rate limit, because the socket is deleted
    // right after.
    sendToGroup(announcement(true));
    log(QStringLiteral("mdns: goodbye from %1").arg(instanceName()));
    delete m_socket;
    m_socket = nullptr;
}

void MdnsResponder::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_announceTimer.timerId()) {
        m_announceTimer.stop();
        multicast(announcement(false));
    } else if (event->timerId() == m_deferTimer.timerId()) {
        m_deferTimer.stop();
        multicast(m_deferred);
    } else {
        QObject::timerEvent(event);
    }
}

void MdnsResponder::readPendingDatagrams()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        // An interface index of 0 means the index is unknown, and such datagrams are still
        // answered.
        if (datagram.interfaceIndex() != 0 && int(datagram.interfaceIndex()) != m_interface.index())
            continue;
        bool unicast = false;
        const QByteArray answer = reply(datagram.data(), quint16(datagram.senderPort()), unicast);
        if (answer.isEmpty())
            continue;
        if (unicast) {
            log(QStringLiteral("mdns: answered %1 directly").arg(datagram.senderAddress().toString()));
            m_socket->writeDatagram(answer, datagram.senderAddress(), quint16(datagram.senderPort()));
        } else {
            multicast(answer);
        }
    }
}

void MdnsResponder::multicast(const QByteArray &datagram)
{
    // Within the interval since the last send, the datagram replaces any earlier deferred one. For
    // example, after a send at 0 ms, one at 300 ms arms the timer for 700 ms. One at 500 ms then
    // replaces it without rearming.
    if (m_sinceMulticast.isValid() && m_sinceMulticast.elapsed() < MulticastIntervalMs) {
        m_deferred = datagram;
        if (!m_deferTimer.isActive())
            m_deferTimer.start(int(MulticastIntervalMs - m_sinceMulticast.elapsed()), this);
        return;
    }
    sendToGroup(datagram);
    // The interval is measured from actual sends only, not from deferrals.
    m_sinceMulticast.start();
}

void MdnsResponder::sendToGroup(const QByteArray &datagram)
{
    QHostAddress group = DiscoveryService::groupAddress();
    group.setScopeId(m_interface.name());
    m_socket->writeDatagram(datagram, group, Port);
}

QByteArray MdnsResponder::record(RecordKind kind, bool legacy, bool goodbye) const
{
    QString owner;
    quint16 type = 0;
    // Records default to a 4500-second TTL; SRV and AAAA use 120. Legacy answers cap the TTL at 10
    // and goodbyes set it to 0, in that order.
    quint32 ttl = 4500;
    bool unique = true;
    QByteArray data;
    switch (kind) {
    case PTRRecord:
        owner = serviceName();
        type = dns::PTR;
        unique = false;
        data = dns::encodeName(instanceName());
        break;
    case ServicesRecord:
        owner = QLatin1String(ServicesName);
        type = dns::PTR;
        unique = false;
        data = dns::encodeName(serviceName());
        break;
    case SRVRecord:
        owner = instanceName();
        type = dns::SRV;
        ttl = 120;
        // SRV data is priority 0, weight 0, the port, then the host name as target.
        dns::appendU16(data, 0);
        dns::appendU16(data, 0);
        dns::appendU16(data, m_port);
        data += dns::encodeName(hostName());
        break;
    case TXTRecord:
        owner = instanceName();
        type = dns::TXT;
        data = txtString(QStringLiteral("s=%1").arg(m_serial));
        // The version pair goes only into the application service's TXT record, not the boot
        // loader's.
        if (!m_bootLoader)
            data += txtString(QStringLiteral("v=") + m_version);
        break;
    case AAAARecord:
        owner = hostName();
        type = dns::AAAA;
        ttl = 120;
        data = ipv6Bytes(m_address);
        break;
    }
    if (legacy)
        ttl = std::min(ttl, LegacyMaxTtl);
    if (goodbye)
        ttl = 0;
    QByteArray out = dns::encodeName(owner);
    dns::appendU16(out, type);
    // Only unique records carry the cache-flush bit, and never in legacy answers. Shared PTR
    // records carry it in neither case.
    dns::appendU16(out, unique && !legacy ? quint16(dns::ClassIN | CacheFlushBit) : dns::ClassIN);
    dns::appendU32(out, ttl);
    dns::appendU16(out, quint16(data.size()));
    return out + data;
}

QByteArray MdnsResponder::announcement(bool goodbye) const
{
    QByteArray out;
    dns::appendU16(out, 0);
    dns::appendU16(out, ResponseFlags);
    dns::appendU16(out, 0);
    // The answer count is 4, matching the four records appended below. The id and all other counts
    // are zero.
    dns::appendU16(out, 4);
    dns::appendU16(out, 0);
    dns::appendU16(out, 0);
    for (const RecordKind kind : { PTRRecord, SRVRecord, TXTRecord, AAAARecord })
        out += record(kind, false, goodbye);
    return out;
}

// Builds the answer to one query datagram, or returns an empty array when nothing matched or the
// datagram is too short or not a query. unicast tells the caller whether to reply to the sender
// instead of the group.
QByteArray MdnsResponder::reply(const QByteArray &datagram, quint16 sourcePort, bool &unicast) const
{
    unicast = false;
    if (datagram.size() < HeaderSize)
        return {};
    const quint16 flags = qFromBigEndian<quint16>(datagram.constData() + 2);
    // Responses, and queries with an opcode other than a standard query, get no answer.
    if ((flags & 0x8000) || (flags & 0x7800))
        return {};
    // A query from a port other than the mDNS port is a legacy resolver, which needs its id and
    // questions echoed and short TTLs.
    const bool legacy = sourcePort != Port;
    const int questions = qFromBigEndian<quint16>(datagram.constData() + 4);

    QList<RecordKind> answers;
    QByteArray echoed;
    int echoedCount = 0;
    bool unicastAsked = false;
    int pos = HeaderSize;
    const auto add = [&answers](RecordKind kind) {
        if (!answers.contains(kind))
            answers.append(kind);
    };
    for (int i = 0; i < questions; ++i) {
        QString name;
        // A malformed name or a truncated question ends parsing, but answers found from earlier
        // questions are still sent.
        if (!MdnsPacket::readName(datagram, pos, name) || pos + 4 > datagram.size())
            break;
        const quint16 type = qFromBigEndian<quint16>(datagram.constData() + pos);
        const quint16 klass = qFromBigEndian<quint16>(datagram.constData() + pos + 2);
        pos += 4;
        // The class is checked with the unicast-response bit masked out. Only IN and ANY classes
        // are answered.
        if ((klass & ~UnicastResponseBit) != dns::ClassIN && (klass & ~UnicastResponseBit) != ClassAny)
            continue;
        const bool any = type == TypeAny;
        const int before = int(answers.size());
        if (sameName(name, serviceName()) && (type == dns::PTR || any))
            add(PTRRecord);
        if (sameName(name, QLatin1String(ServicesName)) && (type == dns::PTR || any))
            add(ServicesRecord);
        if (sameName(name, instanceName()) && (type == dns::SRV || any))
            add(SRVRecord);
        if (sameName(name, instanceName()) && (type == dns::TXT || any))
            add(TXTRecord);
        if (sameName(name, hostName()) && (type == dns::AAAA || any))
            add(AAAARecord);
        // A question adds to the echo only if it brought a new record. A repeated question is
        // therefore not echoed and does not count toward the unicast request.
        if (answers.size() == before)
            continue;
        unicastAsked |= (klass & UnicastResponseBit) != 0;
        echoed += dns::encodeName(name);
        dns::appendU16(echoed, type);
        dns::appendU16(echoed, klass & ~UnicastResponseBit);
        ++echoedCount;
    }
    if (answers.isEmpty())
        return {};

    QList<RecordKind> additional;
    // A PTR answer brings the instance's SRV, TXT and AAAA records as additional records unless
    // they are already answers. An SRV answer alone brings the AAAA record.
    if (answers.contains(PTRRecord)) {
        for (const RecordKind kind : { SRVRecord, TXTRecord, AAAARecord }) {
            if (!answers.contains(kind))
                additional.append(kind);
        }
    } else if (answers.contains(SRVRecord) && !answers.contains(AAAARecord)) {
        additional.append(AAAARecord);
    }

    QByteArray out;
    // Multicast answers use id 0 and carry no questions. Legacy answers copy the query's id and
    // echo its matched questions.
    dns::appendU16(out, legacy ? qFromBigEndian<quint16>(datagram.constData()) : 0);
    dns::appendU16(out, ResponseFlags);
    dns::appendU16(out, quint16(legacy ? echoedCount : 0));
    dns::appendU16(out, quint16(answers.size()));
    dns::appendU16(out, 0);
    dns::appendU16(out, quint16(additional.size()));
    if (legacy)
        out += echoed;
    for (const RecordKind kind : answers)
        out += record(kind, legacy);
    for (const RecordKind kind : additional)
        out += record(kind, legacy);
    // Replies go straight to the sender for legacy queries, or when any matched question set the
    // unicast-response bit.
    unicast = legacy || unicastAsked;
    return out;
}

void MdnsResponder::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

} // namespace vx::sim
