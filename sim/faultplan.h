#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

namespace vx {
class INetworkMessage;
}

namespace vx::sim {

// The faults the simulator injects on one connection, from its command line:
// - drop after N: the connection is closed once N messages have been received and answered;
// - stall after N: the first N messages are answered, later ones are read and ignored;
// - corrupt CRC of a kind: replies of that kind go out with the wrong payload CRC;
// - garbage header: 20 bytes that no header check accepts go out before every reply;
// - duplicate: every reply goes out twice;
// - trickle: replies are written one byte at a time, each byte flushed on its own.
class FaultPlan
{
public:
    static constexpr int Never = -1;

    int dropAfter() const { return m_dropAfter; }
    void setDropAfter(int count) { m_dropAfter = count; }
    int stallAfter() const { return m_stallAfter; }
    void setStallAfter(int count) { m_stallAfter = count; }
    bool garbageHeader() const { return m_garbageHeader; }
    void setGarbageHeader(bool on) { m_garbageHeader = on; }
    bool duplicate() const { return m_duplicate; }
    void setDuplicate(bool on) { m_duplicate = on; }
    bool trickle() const { return m_trickle; }
    void setTrickle(bool on) { m_trickle = on; }

    // KIND: "keepalive", "command", "capabilities", "data" (every Data kind) or a kind byte
    // (1 to 255). False for anything else.
    bool addCorruptKind(const QString &kind);
    bool corrupts(quint8 kind) const;

    // The wire bytes of a reply with the faults applied; computes its CRC first.
    QByteArray frame(INetworkMessage &message) const;

    // What goes out before each reply with the garbage-header fault: a header-sized block
    // with a wrong magic (it reads as "Bad header: efbeadde").
    static QByteArray garbage();

private:
    int m_dropAfter = Never;
    int m_stallAfter = Never;
    bool m_garbageHeader = false;
    bool m_duplicate = false;
    bool m_trickle = false;
    bool m_corruptData = false;
    QSet<quint8> m_corruptKinds;
};

} // namespace vx::sim
