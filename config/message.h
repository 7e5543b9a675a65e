#pragma once

#include "config/canmessage.h"
#include "config/imagebytes.h"
#include "config/rxsignal.h"
#include "config/txsignal.h"

#include <QList>
#include <QSharedPointer>

namespace vx {

// A receive (T = RXSignal) or transmit (T = TXSignal) message with its signals.
//
// Image form: the message record, the signal count (u32), then per signal its image
// without record flag: the receive signal id (4 bytes) or the transmit signal's
// record and source id (20 bytes).
template <typename T> class Message : public CANMessage
{
public:
    using SignalPtr = QSharedPointer<T>;
    using SignalList = QList<SignalPtr>;

    using CANMessage::CANMessage;
    Message() = default;
    explicit Message(const CANMessage &definition)
        : CANMessage(definition)
    {
    }

    void toImage(QByteArray &image) const override
    {
        image += record();
        image::appendU32(image, quint32(m_signals.size()));
        for (const SignalPtr &signal : m_signals)
            image += signal->toImage(false);
    }

    // Named so because "signals" is a Qt keyword.
    const SignalList &signalList() const { return m_signals; }
    SignalList &signalList() { return m_signals; }
    void setSignalList(const SignalList &list) { m_signals = list; }
    void appendSignal(const SignalPtr &signal) { m_signals.append(signal); }
    // Removes the signal; false when the message does not hold it.
    bool removeSignal(const SignalPtr &signal) { return m_signals.removeOne(signal); }

private:
    SignalList m_signals;
};

extern template class Message<RXSignal>;
extern template class Message<TXSignal>;

using RxMessage = Message<RXSignal>;
using TxMessage = Message<TXSignal>;
using RxMessagePtr = QSharedPointer<Message<RXSignal>>;
using TxMessagePtr = QSharedPointer<Message<TXSignal>>;

} // namespace vx
