#pragma once

#include "config/canid.h"

#include <QList>
#include <QtGlobal>

namespace vx {

// Frames and payload words one destination of a forward needs.
struct ForwardRequirement {
    quint8 messageCount = 0;
    quint8 dwordCount = 0;
    bool operator==(const ForwardRequirement &o) const
    {
        return messageCount == o.messageCount && dwordCount == o.dwordCount;
    }
    bool operator!=(const ForwardRequirement &o) const { return !(*this == o); }
};

// One frame that a forward puts on its destination bus.
struct ForwardFrame {
    CANID id;
    quint32 dlc = 0;
};

// Where a forwarded receive message is copied: base identifier on the destination
// bus, whether the copy is CAN FD, how many consecutive identifiers (frames) it
// occupies and its payload in 32-bit words. A missing destination reads as the
// default record.
class ForwardDestination
{
public:
    CANID id;
    bool fd = false;
    quint8 messageCount = 0;
    quint8 dwordCount = 0;

    ForwardDestination() = default;
    ForwardDestination(const CANID &base, bool fd, const ForwardRequirement &requirement);

    ForwardRequirement requirement() const { return { messageCount, dwordCount }; }
    // Whether base .. base + messageCount - 1 all stay below the type's limit.
    bool idsInRange() const;
    // The first identifier past the type's limit, formatted for the type (empty when
    // all are in range).
    QString firstIdOutOfRangeText() const;
    // The frames on the destination bus for a source message with DLC code
    // sourceDlc: one frame with that code, or messageCount frames of DLC 8 (DLC 4
    // when fewer than two words remain). Only frames whose identifier stays within
    // the type are listed.
    QList<ForwardFrame> frames(quint32 sourceDlc) const;
};

} // namespace vx
