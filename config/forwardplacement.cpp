/*
 * Holds the bus pointers and, per bus, an optional set of raw identifiers in use that usedOn fills
 * on first request. obstacles reads that set for the first frame already taken, and place adds
 * frames to the bus and, only when the set exists, to the set as well. Since place tests nothing,
 * callers ask obstacles first.
 */
#include "config/forwardplacement.h"

namespace vx {

ForwardPlacement::ForwardPlacement(const QList<BusPtr> &buses)
    : m_buses(buses)
    , m_used(buses.size())
{
}

ForwardDestination ForwardPlacement::fitted(
    const CANMessage &message, const Bus &bus, const ForwardDestination &destination)
{
    ForwardDestination out = destination;
    // The counts follow the destination bus's FD setting; the base identifier and fd flag are kept
    // from the given destination.
    const ForwardRequirement requirement = message.forwardRequirement(bus.settings().isFD());
    out.messageCount = requirement.messageCount;
    out.dwordCount = requirement.dwordCount;
    return out;
}

ForwardPlacement::Obstacles ForwardPlacement::obstacles(
    int bus, const ForwardDestination &destination, quint32 sourceDlc)
{
    Obstacles out;
    out.outOfRange = destination.firstIdOutOfRangeText();
    const QSet<quint32> &used = usedOn(bus);
    for (const ForwardFrame &frame : destination.frames(sourceDlc)) {
        // Only the first clash is reported; frames past the type's limit are already left out by
        // frames(), so they never show up as taken.
        if (used.contains(frame.id.raw())) {
            out.taken = frame.id.text();
            break;
        }
    }
    return out;
}

void ForwardPlacement::place(int bus, const ForwardDestination &destination, quint32 sourceDlc)
{
    const QList<ForwardFrame> frames = destination.frames(sourceDlc);
    m_buses.at(bus)->addForwardedIn(frames, destination.fd);
    // A set not collected yet picks the frames up from the bus when it is.
    std::optional<QSet<quint32>> &used = m_used[bus];
    if (!used)
        return;
    for (const ForwardFrame &frame : frames)
        used->insert(frame.id.raw());
}

QSet<quint32> &ForwardPlacement::usedOn(int bus)
{
    std::optional<QSet<quint32>> &used = m_used[bus];
    if (used)
        return *used;
    const Bus &b = *m_buses.at(bus);
    // Emplaced before filling so later calls reuse this set, which starts from the bus as it
    // stands, forwarded-in frames placed earlier included.
    used.emplace();
    used->reserve(b.receiveMessages().size() + b.transmitMessages().size() + b.forwardedIn().size());
    for (const RxMessagePtr &message : b.receiveMessages())
        used->insert(message->id().raw());
    for (const TxMessagePtr &message : b.transmitMessages())
        used->insert(message->id().raw());
    for (const CANMessage &frame : b.forwardedIn())
        used->insert(frame.id().raw());
    return *used;
}

} // namespace vx
