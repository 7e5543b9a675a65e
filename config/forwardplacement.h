#pragma once

#include "config/bus.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vx {

// Puts the frames of forwards on their destination buses (the forwarded-in lists)
// and tells what stands in the way of one. The identifiers in use on a bus (receive,
// transmit and forwarded-in) are collected into a hash set the first time the bus is
// asked about, so that placing every forward of a large configuration costs linear
// time. Used for every placement: after loading, after an edition conversion and
// while editing.
class ForwardPlacement
{
public:
    // What keeps a destination off its bus: the first identifier past its type's
    // limit and the first one already in use on the bus (each empty when none).
    struct Obstacles {
        QString outOfRange;
        QString taken;
        bool isEmpty() const { return outOfRange.isEmpty() && taken.isEmpty(); }
    };

    explicit ForwardPlacement(const QList<BusPtr> &buses);

    // The destination with the message and DWORD counts that the message needs on a
    // bus of that FD setting.
    static ForwardDestination fitted(
        const CANMessage &message, const Bus &bus, const ForwardDestination &destination);

    // For a source message with DLC code sourceDlc.
    Obstacles obstacles(int bus, const ForwardDestination &destination, quint32 sourceDlc);
    // Puts the destination's frames on the bus (no check: see obstacles).
    void place(int bus, const ForwardDestination &destination, quint32 sourceDlc);

private:
    QSet<quint32> &usedOn(int bus);

    QList<BusPtr> m_buses;
    QList<std::optional<QSet<quint32>>> m_used;
};

} // namespace vx
