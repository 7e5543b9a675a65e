#pragma once

#include "link/messageheader.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace vx {

// One framed message of the device link: a MessageHeader followed by the payload of
// its kind, back to back inside the derived object, so data() .. data() + length()
// are the wire bytes. Received messages collect their payload in a separate buffer
// (prepareReceive / appendReceived) and copy it into their fields in decode().
class INetworkMessage : public QObject
{
    Q_OBJECT
public:
    ~INetworkMessage() override;

    // The wire bytes, header first.
    virtual const char *data() const = 0;
    virtual int length() const = 0;
    // Computes the payload CRC into the header; called as the message leaves the queue.
    virtual void finalize() = 0;
    // Called after a message that awaits a reply has been sent.
    virtual void onSent() = 0;

    virtual void prepareReceive();
    // Takes the next n payload bytes (at most remaining()); true while bytes remain.
    virtual bool appendReceived(const char *bytes, int n);
    virtual int remaining() const;
    virtual void decode();

    virtual bool isValid() = 0;
    virtual bool awaitsReply() const = 0;
    virtual QString typeName() const;
    // The kind of message: compare with &vx::msg::Data::staticMetaObject and friends.
    virtual const QMetaObject *type() const;

    // CRC over the payload; 0xFFFFFFFF (with a debug line) when there is none.
    quint32 crc() const;

    MessageHeader &header() { return *m_header; }
    const MessageHeader &header() const { return *m_header; }
    quint32 routingId() const { return m_header->routingId; }
    void setRoutingId(quint32 routingId) { m_header->routingId = routingId; }

protected:
    // The derived object's header storage; it must outlive this base, which it does
    // as a member of the derived object.
    explicit INetworkMessage(MessageHeader *header);

    // The received payload, valid after the last appendReceived().
    const QByteArray &receivedPayload() const { return m_receiveBuffer; }
    int receivedCount() const { return m_received; }

private:
    MessageHeader *m_header;
    QByteArray m_receiveBuffer;
    int m_received = 0;
    int m_expected = 0;
    int m_remaining = 0;
};

// Registers NetworkMessagePtr with the meta-type system so that messages can travel
// through queued signals. Call once at start-up, before any connection exists.
void registerNetworkTypes();

} // namespace vx

using NetworkMessagePtr = QSharedPointer<vx::INetworkMessage>;
