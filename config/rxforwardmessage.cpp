/*
 * Makes a receive message that the device also copies onto other buses, keeping one destination
 * per bus index in a hash. The image writer emits the plain receive image first and then the
 * forward block. It visits destinations through destinationBuses, so the unordered hash always
 * gives the same bytes. Validity adds one rule to the base check: each destination's DWORD count
 * must equal the message's own.
 */
#include "config/rxforwardmessage.h"

#include "config/imagebytes.h"

#include <algorithm>

namespace vx {

RxForwardMessage::RxForwardMessage(const Message<RXSignal> &message)
    : Message<RXSignal>(message)
{
}

void RxForwardMessage::toImage(QByteArray &image) const
{
    // The forward block follows the whole receive-message image, so the base part must be written
    // first.
    Message<RXSignal>::toImage(image);
    image::appendU32(image, ForwardTag);
    image::appendU32(image, id().raw());
    image::appendU32(image, quint32(m_destinations.size()));
    for (quint32 bus : destinationBuses()) {
        // Each bus comes from the hash's own keys, so this lookup always finds a stored entry.
        const ForwardDestination &destination = m_destinations[bus];
        image::appendU32(image, bus);
        image::appendU32(image, destination.messageCount);
        image::appendU32(image, destination.dwordCount);
        image::appendU8(image, destination.id.isExtended() ? 1 : 0);
        image::appendU8(image, destination.fd ? 1 : 0);
        // Two zero bytes pad the 20-byte entry so that the base identifier starts at offset 16.
        image::appendU16(image, 0);
        image::appendU32(image, destination.id.id());
    }
}

bool RxForwardMessage::isValidFor(bool busIsFD) const
{
    if (!Message<RXSignal>::isValidFor(busIsFD))
        return false;
    const quint32 words = dwordCount();
    // A message with no destinations passes, because all_of is true on an empty range.
    return std::all_of(m_destinations.cbegin(), m_destinations.cend(),
        [words](const ForwardDestination &d) { return d.dwordCount == words; });
}

std::optional<Qt::GlobalColor> RxForwardMessage::color() const
{
    return Qt::green;
}

void RxForwardMessage::setDestination(quint32 bus, const ForwardDestination &destination)
{
    m_destinations.insert(bus, destination);
}

ForwardDestination RxForwardMessage::destination(quint32 bus) const
{
    // An unknown bus gives a default-constructed ForwardDestination.
    return m_destinations.value(bus);
}

bool RxForwardMessage::removeDestination(quint32 bus)
{
    return m_destinations.remove(bus) > 0;
}

QList<quint32> RxForwardMessage::destinationBuses() const
{
    QList<quint32> buses = m_destinations.keys();
    std::sort(buses.begin(), buses.end());
    return buses;
}

RxMessagePtr RxForwardMessage::toReceiveMessage() const
{
    // The cast copies only the receive-message part and drops the destinations; the copied list
    // still points at the same signal objects.
    return RxMessagePtr::create(static_cast<const Message<RXSignal> &>(*this));
}

} // namespace vx
