/*
 * Keeps one bus's receive and transmit messages in CAN ID order by binary-search insertion,
 * appends forwarded-in frames in the order given, and writes the 24-byte bus record of the device
 * image. Methods that change a list set the modified flag: the add, insert and resort paths always
 * set it, while removals and clears set it only when something was removed. Turning a receive
 * message into a forwarding one, or back, puts a new object in its list slot through the same
 * sorted insert. ID queries compare either whole CANIDs or raw values, which carry the type in bit
 * 31.
 */
#include "config/bus.h"

#include "config/cycletable.h"
#include "config/imagebytes.h"

#include <algorithm>

namespace vx {

namespace {

// The list must already be sorted by CANID::operator<, and each insert here keeps it that way. For
// example, inserting Standard 0x7FF into the list Standard 0x100, Extended 0x050 puts it between
// them, because every Standard ID sorts first. The lambda takes the ID first because upper_bound
// calls it as comp(value, element).
template <typename Ptr> void insertSorted(QList<Ptr> &list, const Ptr &message)
{
    const auto position = std::upper_bound(
        list.begin(), list.end(), message->id(), [](const CANID &id, const Ptr &m) { return id < m->id(); });
    list.insert(position, message);
}

template <typename Ptr> bool contains(const QList<Ptr> &list, const CANID &id)
{
    return std::any_of(list.cbegin(), list.cend(), [&id](const Ptr &m) { return m->id() == id; });
}

// Raw values keep the types apart: Standard 0x123 is raw 0x123, while Extended 0x123 is raw
// 0x80000123. When raw equals exceptRaw, no entry can match, so the result is false.
template <typename Ptr> bool containsRawExcept(const QList<Ptr> &list, quint32 raw, quint32 exceptRaw)
{
    return std::any_of(list.cbegin(), list.cend(),
        [raw, exceptRaw](const Ptr &m) { return m->id().raw() == raw && m->id().raw() != exceptRaw; });
}

// A message that is not in the list is left out rather than added.
template <typename Ptr> void resort(QList<Ptr> &list, const Ptr &message)
{
    if (!list.removeOne(message))
        return;
    insertSorted(list, message);
}

} // namespace

Bus::Bus(int index)
    : m_index(index)
{
}

RxMessagePtr Bus::addReceiveMessage(const CANMessage &definition)
{
    const RxMessagePtr message = RxMessagePtr::create(definition);
    insertReceiveMessage(message);
    return message;
}

TxMessagePtr Bus::addTransmitMessage(const CANMessage &definition)
{
    const TxMessagePtr message = TxMessagePtr::create(definition);
    insertTransmitMessage(message);
    return message;
}

void Bus::insertReceiveMessage(const RxMessagePtr &message)
{
    insertSorted(m_receive, message);
    m_modified = true;
}

void Bus::insertTransmitMessage(const TxMessagePtr &message)
{
    insertSorted(m_transmit, message);
    m_modified = true;
}

bool Bus::removeReceiveMessage(const RxMessagePtr &message)
{
    if (!m_receive.removeOne(message))
        return false;
    m_modified = true;
    return true;
}

bool Bus::removeTransmitMessage(const TxMessagePtr &message)
{
    if (!m_transmit.removeOne(message))
        return false;
    m_modified = true;
    return true;
}

void Bus::resortReceiveMessage(const RxMessagePtr &message)
{
    resort(m_receive, message);
    m_modified = true;
}

void Bus::resortTransmitMessage(const TxMessagePtr &message)
{
    resort(m_transmit, message);
    m_modified = true;
}

void Bus::addForwardedIn(const QList<ForwardFrame> &frames, bool fd)
{
    for (const ForwardFrame &frame : frames)
        m_forwardedIn.append(CANMessage(frame.id, frame.dlc, CycleTable::Forward, fd));
    m_modified = true;
}

bool Bus::removeForwardedIn(const CANID &id)
{
    // removeIf drops every frame with the ID, including duplicates left by repeated adds.
    const qsizetype removed = m_forwardedIn.removeIf([&id](const CANMessage &m) { return m.id() == id; });
    if (removed == 0)
        return false;
    m_modified = true;
    return true;
}

void Bus::clearForwardedIn()
{
    if (m_forwardedIn.isEmpty())
        return;
    m_forwardedIn.clear();
    m_modified = true;
}

RxForwardMessagePtr Bus::makeForward(const RxMessagePtr &message)
{
    const qsizetype position = m_receive.indexOf(message);
    // A message that is not in this list yields null, even if it already forwards.
    if (position < 0)
        return {};
    // The static cast relies on isForward being true only for RxForwardMessage objects.
    if (message->isForward())
        return message.staticCast<RxForwardMessage>();
    // The forwarding copy is built from the message's current contents and takes its place. If
    // other messages share its ID, the new one lands after them rather than at the old index.
    const RxForwardMessagePtr forward = RxForwardMessagePtr::create(*message);
    // The upcast makes insertSorted deduce Ptr as RxMessagePtr, which matches the element type of
    // m_receive.
    const RxMessagePtr asReceive = forward;
    m_receive.removeAt(position);
    insertSorted(m_receive, asReceive);
    m_modified = true;
    return forward;
}

RxMessagePtr Bus::dropForward(const RxMessagePtr &message)
{
    if (!message || !message->isForward())
        return {};
    const qsizetype position = m_receive.indexOf(message);
    if (position < 0)
        return {};
    const RxMessagePtr plain = message.staticCast<RxForwardMessage>()->toReceiveMessage();
    m_receive.removeAt(position);
    insertSorted(m_receive, plain);
    m_modified = true;
    return plain;
}

QList<RxForwardMessagePtr> Bus::forwardMessages() const
{
    QList<RxForwardMessagePtr> out;
    for (const RxMessagePtr &message : m_receive) {
        if (message->isForward())
            out.append(message.staticCast<RxForwardMessage>());
    }
    return out;
}

int Bus::removeTransmitSignalsOf(const QSharedPointer<RXSignal> &source)
{
    int removed = 0;
    // std::as_const stops the range loop from detaching m_transmit. The signal lists are changed
    // through the message pointers, not through m_transmit.
    for (const TxMessagePtr &message : std::as_const(m_transmit)) {
        TxMessage::SignalList &list = message->signalList();
        const qsizetype count
            = list.removeIf([&source](const QSharedPointer<TXSignal> &s) { return s->source() == source; });
        if (count == 0)
            continue;
        removed += int(count);
        // The remaining signals are renumbered 0..n-1 in list order, so removing the middle one of
        // three leaves ids 0 and 1.
        for (qsizetype i = 0; i < list.size(); ++i)
            list.at(i)->setId(int(i));
    }
    if (removed)
        m_modified = true;
    return removed;
}

bool Bus::inReceiveList(const CANID &id) const
{
    return contains(m_receive, id);
}

bool Bus::inTransmitList(const CANID &id) const
{
    return contains(m_transmit, id);
}

bool Bus::inForwardedIn(quint32 raw) const
{
    return std::any_of(m_forwardedIn.cbegin(), m_forwardedIn.cend(),
        [raw](const CANMessage &m) { return m.id().raw() == raw; });
}

bool Bus::rawIdInUse(quint32 raw) const
{
    // fromRaw splits the raw value so the list searches compare type and value; raw 0x80000123
    // becomes Extended 0x123.
    const CANID id = CANID::fromRaw(raw);
    return inReceiveList(id) || inTransmitList(id) || inForwardedIn(raw);
}

bool Bus::rawIdInReceiveListExcept(quint32 raw, quint32 exceptRaw) const
{
    return containsRawExcept(m_receive, raw, exceptRaw);
}

bool Bus::rawIdInTransmitListExcept(quint32 raw, quint32 exceptRaw) const
{
    // A forwarded-in frame with the raw ID counts even when that ID equals exceptRaw.
    return containsRawExcept(m_transmit, raw, exceptRaw) || inForwardedIn(raw);
}

QByteArray Bus::record() const
{
    QByteArray out;
    out.reserve(RecordSize);
    image::appendU32(out, ImageTag);
    // Mode and rate indexes go out as one byte each. The watermark is written as its image code,
    // so Quarter (index 1) writes 2.
    image::appendU8(out, quint8(m_settings.mode()));
    image::appendU8(out, quint8(m_settings.rate()));
    image::appendU8(out, m_settings.termination() ? 1 : 0);
    image::appendU8(out, m_settings.sendStats() ? 1 : 0);
    image::appendU8(out, m_settings.txEnable() ? 1 : 0);
    image::appendU8(out, m_settings.busLoad() ? 1 : 0);
    image::appendU16(out, m_settings.watermarkCode());
    image::appendU32(out, quint32(m_transmit.size()));
    image::appendU32(out, quint32(m_receive.size()));
    image::appendU32(out, m_settings.statsId());
    return out;
}

} // namespace vx
