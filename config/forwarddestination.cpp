/*
 * Describes one forward destination by its base identifier and counts, checks that the identifiers
 * it spans stay within the type and expands it into the frames it puts on the destination bus.
 */
#include "config/forwarddestination.h"

namespace vx {

ForwardDestination::ForwardDestination(const CANID &base, bool fd, const ForwardRequirement &requirement)
    : id(base)
    , fd(fd)
    , messageCount(requirement.messageCount)
    , dwordCount(requirement.dwordCount)
{
}

bool ForwardDestination::idsInRange() const
{
    // The sum is taken in 64 bits so base + count cannot wrap: base 10 with 3 frames and a limit
    // of 12 ends at 12, which is out.
    return messageCount == 0 || quint64(id.id()) + messageCount - 1 < CANID::limit(id.type());
}

QString ForwardDestination::firstIdOutOfRangeText() const
{
    if (idsInRange())
        return QString();
    // When the base itself is past the limit it is the first bad identifier, otherwise the limit
    // is.
    const quint64 first = qMax<quint64>(id.id(), CANID::limit(id.type()));
    return CANID::formatText(first, id.type());
}

QList<ForwardFrame> ForwardDestination::frames(quint32 sourceDlc) const
{
    QList<ForwardFrame> out;
    if (messageCount == 1) {
        out.append({ id, sourceDlc });
        return out;
    }
    const quint32 limit = CANID::limit(id.type());
    // Two words leave per frame, so 5 words over 3 frames give DLC 8, 8 and then 4 (wordsLeft 1).
    int wordsLeft = dwordCount;
    for (quint32 i = 0; i < messageCount; ++i, wordsLeft -= 2) {
        const quint64 value = quint64(id.id()) + i;
        if (value >= limit)
            break;
        out.append({ CANID(quint32(value), id.type()), wordsLeft < 2 ? 4u : 8u });
    }
    return out;
}

} // namespace vx
