/*
 * Builds the simulated gateway's diagnostic log and serves it in unload packets. generate makes
 * text lines from a fixed-seed generator and cuts them into payloads of at most MaxPayload bytes.
 * It wraps each payload in a 16-byte header holding the CRC, adds the fault and gap entries, and
 * rotates the whole list so that storage begins a third of the way in. command then hands out
 * storage in UnloadPacketSize slices, but only between LogBegin and LogEnd. text and readableText
 * record what was written, so tests can compare it with what a client reassembles.
 */
#include "sim/logstore.h"

#include "app/crc32.h"
#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "sim/devicereplies.h"

#include <QtEndian>

namespace vx::sim {

namespace {

// Index of the payload whose packet is stored a second time, with the same sequence number, when
// faults are on.
constexpr int RepeatedPacket = 2;
// Index of the payload stored with one flipped bit after its CRC was taken.
constexpr int DamagedPacket = 4;
// Erased bytes follow every so many packets.
constexpr int GapEvery = 16;

// A small fixed generator, so the same size always gives the same log.
class Lines
{
public:
    // Each call advances the clock by 37 to 2036 ms and returns one line ending in a line feed.
    // For example, m_millis 1234 gives the prefix "[00000001.234] ".
    QByteArray next()
    {
        // Drawing order matters: the same order of random() calls is what makes the output repeat
        // exactly for a given size.
        m_millis += 37 + random() % 2000;
        const int bus = int(random() % 8) + 1;
        QByteArray text;
        switch (random() % 6) {
        case 0:
            text = QStringLiteral("can%1: bus load %2.%3 %")
                       .arg(bus)
                       .arg(random() % 90)
                       .arg(random() % 10)
                       .toLatin1();
            break;
        case 1:
            text = QStringLiteral("can%1: error passive, rx errors %2, tx errors %3")
                       .arg(bus)
                       .arg(random() % 256)
                       .arg(random() % 256)
                       .toLatin1();
            break;
        case 2:
            text = QStringLiteral("can%1: bus off, recovered after %2 ms")
                       .arg(bus)
                       .arg(random() % 500)
                       .toLatin1();
            break;
        case 3:
            text = QStringLiteral("sys: temperature %1 C, cpu %2 %")
                       .arg(30 + random() % 40)
                       .arg(random() % 100)
                       .toLatin1();
            break;
        case 4:
            text = QStringLiteral("net: client connected, %1 activities").arg(random() % 4).toLatin1();
            break;
        default:
            text = QStringLiteral("cfg: %1 receive and %2 transmit messages active")
                       .arg(random() % 256)
                       .arg(random() % 256)
                       .toLatin1();
            break;
        }
        return QStringLiteral("[%1.%2] ")
                   .arg(m_millis / 1000, 8, 10, QLatin1Char('0'))
                   .arg(m_millis % 1000, 3, 10, QLatin1Char('0'))
                   .toLatin1()
            + text + '\n';
    }

private:
    // A linear congruential step on 32 bits, wrapping on overflow. The low 8 bits are shifted away
    // before the value is used.
    quint32 random()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }

    quint32 m_state = 0x5EED;
    quint64 m_millis = 0;
};

// Pads the payload with line feeds to a multiple of 4; a 237-byte payload becomes 240. It then
// builds the header from the padded bytes.
QByteArray packet(quint32 sequence, QByteArray payload, bool damaged)
{
    while (payload.size() % 4 != 0)
        payload.append('\n');
    QByteArray bytes(16, '\0');
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(LogStore::Magic, header);
    qToLittleEndian<quint32>(quint32(payload.size()), header + 4);
    qToLittleEndian<quint32>(sequence, header + 8);
    // The CRC is taken before the damage below, so a damaged packet's header describes the intact
    // payload and the check fails on read.
    qToLittleEndian<quint32>(crc32(payload), header + 12);
    if (damaged)
        payload[0] = char(payload.at(0) ^ 0x20);
    return bytes + payload;
}

} // namespace

// Resets all state, including whether the unload repeat was already sent. A fresh Lines object
// means the same textBytes always yields the same log.
void LogStore::generate(quint32 textBytes, bool faults)
{
    m_faults = faults;
    m_repeatSent = false;
    m_text.clear();
    m_readable.clear();
    QList<QByteArray> payloads;
    Lines lines;
    QByteArray payload;
    for (;;) {
        const QByteArray line = lines.next();
        // Stops at the first line that would overshoot, so the text never exceeds textBytes, and 0
        // gives an empty log.
        if (quint64(m_text.size()) + quint64(line.size()) > textBytes)
            break;
        m_text += line;
        // A line that would push the payload past MaxPayload starts a new payload, so lines are
        // never split across packets.
        if (payload.size() + line.size() > MaxPayload) {
            payloads.append(payload);
            payload.clear();
        }
        payload += line;
    }
    if (!payload.isEmpty())
        payloads.append(payload);

    QList<QByteArray> packets;
    for (int i = 0; i < payloads.size(); ++i) {
        const bool damaged = faults && i == DamagedPacket;
        packets.append(packet(FirstSequence + quint32(i), payloads.at(i), damaged));
        if (!damaged)
            m_readable += payloads.at(i);
        // The repeated packet goes in right after the packet that follows it. For example, the
        // order is 1000, 1001, 1002, 1003, 1002 (again), 1004.
        if (faults && i == RepeatedPacket + 1)
            packets.append(
                packet(FirstSequence + quint32(RepeatedPacket), payloads.at(RepeatedPacket), false));
        // After every 16th payload packet (i = 15, 31, ...), 8 erased bytes follow. Repeated
        // packets do not count toward the 16.
        if ((i + 1) % GapEvery == 0)
            packets.append(QByteArray(8, '\xFF'));
    }
    // The log is a ring: storage begins with the oldest packet written after the last wrap.
    const qsizetype oldest = packets.size() / 3;
    m_storage.clear();
    for (qsizetype i = 0; i < packets.size(); ++i)
        m_storage += packets.at((oldest + i) % packets.size());
}

int LogStore::unloadPacketCount() const
{
    // Rounds up. For example, 2500 bytes of storage give 3 unload packets of 1024, 1024 and 452
    // bytes.
    return int((m_storage.size() + UnloadPacketSize - 1) / UnloadPacketSize);
}

SystemService::LogStatus LogStore::status() const
{
    SystemService::LogStatus status;
    status.has = !m_storage.isEmpty();
    status.size = quint32(m_storage.size());
    return status;
}

bool LogStore::erase()
{
    const bool had = !m_storage.isEmpty();
    m_storage.clear();
    m_text.clear();
    m_readable.clear();
    return had;
}

QList<quint32> LogStore::commandCodes() const
{
    return { cmd::LogBegin, cmd::LogPackets, cmd::LogEnd };
}

void LogStore::command(const msg::Command &request, Replies &replies)
{
    switch (request.code()) {
    case cmd::LogBegin:
        m_engaged = true;
        replies.push_back(reply::acknowledge(request, { quint32(unloadPacketCount()) }));
        return;
    case cmd::LogPackets: {
        const quint32 index = request.param<quint32>(0);
        // The not-engaged check comes first, so outside an unload even an out-of-range index is
        // reported as not engaged. Both rejections echo the index.
        if (!m_engaged) {
            replies.push_back(
                reply::reject(request.routingId(), request.code(), DeviceError::err_log_not_engaged, index));
            return;
        }
        if (index >= quint32(unloadPacketCount())) {
            replies.push_back(reply::reject(
                request.routingId(), request.code(), DeviceError::err_log_out_of_bounds, index));
            return;
        }
        sendPacket(request.routingId(), int(index), replies);
        // The duplicate is sent once per generate, on the first request with a nonzero index.
        // LogEnd does not reset it.
        if (m_faults && !m_repeatSent && index > 0) {
            m_repeatSent = true;
            sendPacket(request.routingId(), int(index), replies);
        }
        if (int(index) + 1 < unloadPacketCount())
            sendPacket(request.routingId(), int(index) + 1, replies);
        return;
    }
    // Only LogEnd reaches here, because commandCodes lists just these three codes. It ends the
    // unload, so later LogPackets requests are rejected.
    default:
        m_engaged = false;
        replies.push_back(reply::acknowledge(request));
        return;
    }
}

void LogStore::sendPacket(quint32 routingId, int index, Replies &replies) const
{
    // mid returns fewer bytes for the last slice, so only the final unload packet can be shorter
    // than UnloadPacketSize.
    NetworkMessagePtr out = reply::data(routingId, msg::Data::KindConfigurationBlock,
        m_storage.mid(qsizetype(index) * UnloadPacketSize, UnloadPacketSize));
    out->header().sequence = quint32(index);
    replies.push_back(out);
}

} // namespace vx::sim
