#pragma once

#include "config/bussettings.h"
#include "config/message.h"
#include "config/rxforwardmessage.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>

namespace vx {

// One CAN bus of a configuration: its settings, its receive and transmit messages
// (each list kept in CAN ID order) and the frames that other buses' forwards put on
// it. Every change of the lists sets modified.
//
// Bus record of the device image (24 bytes, little-endian):
//   0  u32  tag 0x47627524 (24 75 62 47)
//   4  u8   mode (0 Disabled, 1 CAN 2.0B, 2 ISO CANFD)
//   5  u8   rate index 0..5
//   6  u8   termination
//   7  u8   send statistics
//   8  u8   TX enable
//   9  u8   bus load
//  10  u16  FIFO watermark code (4 Half, 2 Quarter, 1 Off)
//  12  u32  number of transmit messages
//  16  u32  number of receive messages
//  20  u32  statistics CAN ID
class Bus
{
public:
    static constexpr quint32 ImageTag = 0x47627524u;
    static constexpr int RecordSize = 24;

    explicit Bus(int index);

    int index() const { return m_index; }
    BusSettings &settings() { return m_settings; }
    const BusSettings &settings() const { return m_settings; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified = true) { m_modified = modified; }

    const QList<RxMessagePtr> &receiveMessages() const { return m_receive; }
    const QList<TxMessagePtr> &transmitMessages() const { return m_transmit; }
    const QList<CANMessage> &forwardedIn() const { return m_forwardedIn; }

    // New messages with the definition's identifier, DLC, cycle and FD flag.
    RxMessagePtr addReceiveMessage(const CANMessage &definition);
    TxMessagePtr addTransmitMessage(const CANMessage &definition);
    // Inserts an existing message before the first one whose identifier sorts after
    // it (equal identifiers keep their insertion order).
    void insertReceiveMessage(const RxMessagePtr &message);
    void insertTransmitMessage(const TxMessagePtr &message);
    // False when the message is not in the list.
    bool removeReceiveMessage(const RxMessagePtr &message);
    bool removeTransmitMessage(const TxMessagePtr &message);
    // Moves a message whose identifier changed to its sorted place.
    void resortReceiveMessage(const RxMessagePtr &message);
    void resortTransmitMessage(const TxMessagePtr &message);

    // One frame (cycle "FWD") per entry with that identifier, DLC code and FD flag.
    void addForwardedIn(const QList<ForwardFrame> &frames, bool fd);
    // Removes every forwarded-in frame with the identifier; false when there was none.
    bool removeForwardedIn(const CANID &id);
    // Drops all forwarded-in frames.
    void clearForwardedIn();

    // Replaces a receive message of the list by a forwarded one built from it; null
    // when the message is not in the list. A message that already forwards is
    // returned as it is.
    RxForwardMessagePtr makeForward(const RxMessagePtr &message);
    // Replaces a forwarded message of the list by the plain receive message; null
    // when it is not a forwarded message of the list.
    RxMessagePtr dropForward(const RxMessagePtr &message);
    // The forwarded receive messages, in list order.
    QList<RxForwardMessagePtr> forwardMessages() const;
    // Removes from every transmit message the transmit signals fed by the receive
    // signal (renumbering the rest); returns how many.
    int removeTransmitSignalsOf(const QSharedPointer<RXSignal> &source);

    bool inReceiveList(const CANID &id) const;
    bool inTransmitList(const CANID &id) const;
    bool inForwardedIn(quint32 raw) const;
    // In the receive, the transmit or the forwarded-in list.
    bool inUse(const CANID &id) const { return rawIdInUse(id.raw()); }
    bool rawIdInUse(quint32 raw) const;
    // The raw identifier on a receive message whose raw identifier is not exceptRaw.
    bool rawIdInReceiveListExcept(quint32 raw, quint32 exceptRaw) const;
    // The raw identifier on a transmit message whose raw identifier is not
    // exceptRaw, or on a forwarded-in frame.
    bool rawIdInTransmitListExcept(quint32 raw, quint32 exceptRaw) const;

    // The 24-byte bus record.
    QByteArray record() const;

private:
    int m_index;
    BusSettings m_settings;
    QList<TxMessagePtr> m_transmit;
    QList<RxMessagePtr> m_receive;
    QList<CANMessage> m_forwardedIn;
    bool m_modified = false;
};

using BusPtr = QSharedPointer<Bus>;

} // namespace vx
