#pragma once

#include "config/forwarddestination.h"
#include "config/message.h"

#include <QHash>
#include <QList>

namespace vx {

// A receive message that the device also copies, whole, onto other buses, at most
// once per destination bus.
//
// Image form: as a receive message (forward flag 1), followed by the forward block:
//   0  u32  tag 0x46574446 (46 44 57 46)
//   4  u32  raw identifier of the message (bit 31 set for Extended)
//   8  u32  number of destinations
// then per destination, in ascending bus order (20 bytes):
//   0  u32  destination bus index
//   4  u32  message count
//   8  u32  DWORD count
//  12  u8   destination identifier type (0 Standard, 1 Extended)
//  13  u8   FD flag of the copy
//  14  2    0
//  16  u32  destination base identifier (29 bits, no type bit)
class RxForwardMessage : public Message<RXSignal>
{
public:
    static constexpr quint32 ForwardTag = 0x46574446u;

    // Takes identifier, DLC, cycle, FD flag, parent and the (shared) signals.
    explicit RxForwardMessage(const Message<RXSignal> &message);

    void toImage(QByteArray &image) const override;
    bool isForward() const override { return true; }
    // Also every destination's DWORD count must match the message's.
    bool isValidFor(bool busIsFD) const override;
    std::optional<Qt::GlobalColor> color() const override;

    // Inserts or replaces the destination of a bus.
    void setDestination(quint32 bus, const ForwardDestination &destination);
    // The destination of a bus, or the default record.
    ForwardDestination destination(quint32 bus) const;
    // False when the bus has no destination.
    bool removeDestination(quint32 bus);
    bool hasDestination(quint32 bus) const { return m_destinations.contains(bus); }
    const QHash<quint32, ForwardDestination> &destinations() const { return m_destinations; }
    // Destination buses in ascending order: every visit of the destinations (file,
    // image) uses it so that a configuration always gives the same bytes.
    QList<quint32> destinationBuses() const;

    // The plain receive message with the same definition, signals and parent.
    RxMessagePtr toReceiveMessage() const;

private:
    QHash<quint32, ForwardDestination> m_destinations;
};

using RxForwardMessagePtr = QSharedPointer<RxForwardMessage>;

} // namespace vx
