/*
 * Plays the simulated gateway's capture stream. It answers the start and stop commands, and while
 * running it sends the traffic's frames at their scaled times inside multicast UDP datagrams.
 * start() binds the socket, rewinds the traffic, sets the time scale and clocks, and starts a 2 ms
 * precise timer. Each tick() takes every frame now due, up to a catch-up limit. appendFrame()
 * packs each one into the pending datagram, and sendDatagram() sends it when it is full or at the
 * end of the tick. stop() only halts the timer, so the socket stays bound for the next start.
 */
#include "sim/capturestreamer.h"

#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/msg_command.h"
#include "sim/devicereplies.h"
#include "sim/gatewaystate.h"

#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace vx::sim {

namespace {

// The word that opens each frame record, chosen by whether the frame is FD.
constexpr quint32 ClassicMagic = 0x43404E43u;
constexpr quint32 FDMagic = 0x43414E46u;
// Each record has a 16-byte header: magic, identifier, millisecond timestamp, then four bytes for
// the extended flag, DLC, data length and bus.
constexpr int FrameHeader = 16;
constexpr int SendBufferBytes = 4 * 1024 * 1024;

// Finds the interface that owns address. Tolerant comparison lets an IPv4-mapped form match. An
// invalid interface comes back if none matches.
QNetworkInterface interfaceOf(const QHostAddress &address)
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().isEqual(address, QHostAddress::TolerantConversion))
                return interface;
        }
    }
    return {};
}

} // namespace

CaptureStreamer::CaptureStreamer(GatewayState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
    // Started once, at construction, so capture timestamps count from this object's creation and
    // keep rising across restarts.
    m_uptime.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(TickMs);
    connect(&m_timer, &QTimer::timeout, this, &CaptureStreamer::tick);
}

CaptureStreamer::~CaptureStreamer() = default;

QList<quint32> CaptureStreamer::commandCodes() const
{
    return { cmd::CaptureStart, cmd::CaptureStop };
}

// Stop is acknowledged even when nothing is streaming. A start while already running restarts from
// the beginning of the traffic.
void CaptureStreamer::command(const msg::Command &request, Replies &replies)
{
    if (request.code() == cmd::CaptureStop) {
        stop();
        replies.push_back(reply::acknowledge(request));
        return;
    }
    const quint8 bus = request.param<quint8>(0);
    if (bus >= m_state.identity().buses) {
        replies.push_back(
            reply::reject(request.routingId(), request.code(), DeviceError::err_canfw_invalid_bus, bus));
        return;
    }
    if (!start(bus)) {
        replies.push_back(reply::reject(
            request.routingId(), request.code(), DeviceError::err_canfw_udp_failed_to_start, bus));
        return;
    }
    replies.push_back(reply::acknowledge(request));
}

bool CaptureStreamer::start(quint8 bus)
{
    if (!openSocket())
        return false;
    m_bus = bus;
    m_traffic.rewind();
    // Frame times are multiplied by the scale. The synthetic mix runs about 557 frames per second,
    // so a rate of 1114 gives a scale of 0.5 and frames twice as dense.
    m_scale = m_rate > 0 ? m_traffic.naturalRate() / m_rate : 1.0;
    m_datagram.resize(0);
    m_next = m_traffic.next();
    m_nextUs = quint64(std::llround(double(m_next.timeUs) * m_scale));
    // Frame timestamps are this uptime plus the frame's scaled time.
    m_startMs = m_uptime.elapsed();
    m_running.start();
    m_timer.start();
    return true;
}

void CaptureStreamer::stop()
{
    m_timer.stop();
}

bool CaptureStreamer::openSocket()
{
    // A bound socket is reused. Port 0 lets the system choose the sending port.
    if (m_socket.state() == QAbstractSocket::BoundState)
        return true;
    if (!m_socket.bind(m_source, 0))
        return false;
    const QNetworkInterface interface = interfaceOf(m_source);
    // The all-nodes link-local group. The scope is set to the interface name so the datagrams
    // leave on the link of the source address; with no matching interface, no scope is set.
    m_group = QHostAddress(QStringLiteral("ff02::1"));
    if (interface.isValid()) {
        m_socket.setMulticastInterface(interface);
        m_group.setScopeId(interface.name());
    }
    m_socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, QVariant(SendBufferBytes));
    return true;
}

void CaptureStreamer::tick()
{
    // Microseconds since start(), on the same clock as m_nextUs.
    const quint64 nowUs = quint64(m_running.nsecsElapsed() / 1000);
    // Catching up after a stall is bounded: at most a tenth of a second of frames at once.
    const double rate = m_rate > 0 ? m_rate : m_traffic.naturalRate();
    // At about 557 frames per second, a tenth of a second is 55, so the floor of 100 applies; at
    // 1e6, the limit is 100000. Frames over the limit wait for later ticks.
    const quint64 limit = std::max<quint64>(100, quint64(rate / 10));
    for (quint64 n = 0; m_nextUs <= nowUs && n < limit; ++n) {
        appendFrame(m_next, m_nextUs);
        m_next = m_traffic.next();
        m_nextUs = quint64(std::llround(double(m_next.timeUs) * m_scale));
    }
    // Flushing a partial datagram on every tick keeps a frame from waiting longer than one tick.
    if (!m_datagram.isEmpty())
        sendDatagram();
}

void CaptureStreamer::appendFrame(const CaptureTraffic::Frame &frame, quint64 atUs)
{
    const int length = int(frame.data.size());
    // Data is padded to a multiple of 4: 3 bytes give a 20-byte record and 64 bytes give 80. Even
    // the largest record, with the 4-byte count, fits well within MaxDatagram.
    const int size = FrameHeader + ((length + 3) & ~3);
    if (!m_datagram.isEmpty() && m_datagram.size() + size > MaxDatagram)
        sendDatagram();
    if (m_datagram.isEmpty()) {
        // A new datagram starts with the little-endian datagram count, which goes up by one per
        // datagram.
        m_datagram.resize(4);
        qToLittleEndian<quint32>(m_datagrams++, m_datagram.data());
    }
    const qsizetype at = m_datagram.size();
    m_datagram.resize(at + size, '\0');
    auto *out = reinterpret_cast<uchar *>(m_datagram.data() + at);
    qToLittleEndian<quint32>(frame.fd ? FDMagic : ClassicMagic, out);
    qToLittleEndian<quint32>(frame.identifier, out + 4);
    // The timestamp is truncated to 32 bits, so it wraps about every 49.7 days.
    qToLittleEndian<quint32>(quint32(quint64(m_startMs) + atUs / 1000), out + 8);
    out[12] = frame.extended ? 1 : 0;
    out[13] = frame.dlc;
    out[14] = quint8(length);
    out[15] = m_bus;
    // The padding bytes stay zero from the resize above.
    std::copy(frame.data.cbegin(), frame.data.cend(), m_datagram.begin() + at + FrameHeader);
    ++m_framesSent;
}

void CaptureStreamer::sendDatagram()
{
    // A full send buffer drops the datagram, as a busy gateway would.
    m_socket.writeDatagram(m_datagram, m_group, Port);
    // The datagram is cleared whether or not the write succeeded.
    m_datagram.resize(0);
}

} // namespace vx::sim
