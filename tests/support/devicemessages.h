#pragma once

#include "app/crc32.h"
#include "link/commandcodes.h"
#include "link/messageheader.h"
#include "link/messagereader.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"
#include "link/networkmessage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// Messages as the other side would send them, for the link, simulator, activity and
// capture tests: as wire bytes (keepAliveBytes, commandBytes, rawFrame) to feed a reader,
// a session or a socket, or built, framed and read back through the link's own stream
// cutter (command, acknowledge, data, ...), so a test hands activities exactly what the
// connection thread would.
namespace vx::test {

// An activity time-out that never runs out during a test.
constexpr int LongTimeout = 3600 * 1000;

// The message's bytes as they go on the wire (finalized first).
inline QByteArray wire(INetworkMessage &message)
{
    message.finalize();
    return QByteArray(message.data(), message.length());
}

inline QByteArray keepAliveBytes(quint32 sequence, quint32 route = route::System)
{
    msg::KeepAlive message;
    message.setSequenceNumber(sequence);
    message.setRoutingId(route);
    return wire(message);
}

inline void fillCommand(
    msg::Command &out, quint32 route, quint32 code, std::initializer_list<quint32> words, qint32 status)
{
    out.setRoutingId(route);
    out.setCode(code);
    out.setStatus(status);
    int index = 0;
    for (quint32 word : words)
        out.setWord(index++, word);
}

inline QByteArray commandBytes(
    quint32 route, quint32 code, std::initializer_list<quint32> words = {}, qint32 status = 0)
{
    msg::Command message;
    fillCommand(message, route, code, words, status);
    return wire(message);
}

// A frame as another sender might build it: any kind and payload, a correct CRC.
inline QByteArray rawFrame(quint8 kind, const QByteArray &payload, quint32 route = route::System)
{
    MessageHeader header = MessageHeader::make(kind, quint16(payload.size() + MessageHeader::Size));
    header.routingId = route;
    header.crc = crc32(payload);
    return QByteArray(reinterpret_cast<const char *>(&header), MessageHeader::Size) + payload;
}

inline std::unique_ptr<INetworkMessage> received(INetworkMessage &message)
{
    message.finalize();
    MessageReader reader;
    std::vector<std::unique_ptr<INetworkMessage>> messages = reader.feed(message.data(), message.length());
    if (messages.size() != 1 || !messages.front()->isValid())
        return nullptr;
    return std::move(messages.front());
}

inline std::unique_ptr<msg::Command> command(
    quint32 route, quint32 code, std::initializer_list<quint32> words = {}, qint32 status = 0)
{
    msg::Command out;
    fillCommand(out, route, code, words, status);
    std::unique_ptr<INetworkMessage> in = received(out);
    return std::unique_ptr<msg::Command>(static_cast<msg::Command *>(in.release()));
}

inline std::unique_ptr<msg::Command> acknowledge(
    quint32 route, quint32 code, std::initializer_list<quint32> more = {})
{
    msg::Command out;
    fillCommand(out, route, cmd::Acknowledge, { code }, 0);
    int index = 1;
    for (quint32 word : more)
        out.setWord(index++, word);
    std::unique_ptr<INetworkMessage> in = received(out);
    return std::unique_ptr<msg::Command>(static_cast<msg::Command *>(in.release()));
}

inline std::unique_ptr<msg::Command> rejection(quint32 route, quint32 code, qint32 error, quint32 detail = 0)
{
    return command(route, cmd::Reject, { code, detail }, error);
}

// A Data message; sequence is the header's sequence field (the index of an unload packet).
inline std::unique_ptr<msg::Data> data(
    quint32 route, quint8 kind, const QByteArray &payload, quint32 sequence = 0)
{
    msg::Data out;
    out.header().kind = kind;
    out.header().sequence = sequence;
    out.setRoutingId(route);
    out.setPayload(payload.constData(), int(payload.size()));
    std::unique_ptr<INetworkMessage> in = received(out);
    return std::unique_ptr<msg::Data>(static_cast<msg::Data *>(in.release()));
}

inline std::unique_ptr<msg::KeepAlive> keepAlive(quint32 route, quint32 sequence)
{
    msg::KeepAlive out;
    out.setRoutingId(route);
    out.setSequenceNumber(sequence);
    std::unique_ptr<INetworkMessage> in = received(out);
    return std::unique_ptr<msg::KeepAlive>(static_cast<msg::KeepAlive *>(in.release()));
}

// The queued messages that are Commands, in order. The list shares their ownership, so
// they live as long as it does, also when the queue it was taken from was a temporary.
inline QList<QSharedPointer<msg::Command>> commands(const QList<NetworkMessagePtr> &queued)
{
    QList<QSharedPointer<msg::Command>> out;
    for (const NetworkMessagePtr &m : queued) {
        if (QSharedPointer<msg::Command> c = m.objectCast<msg::Command>())
            out << c;
    }
    return out;
}

// What an activity queued, one word a message, to compare with the expected exchange:
// commandWord for a Command, dataWord for Data ("unexpected" for any other message or for
// Data without dataWord); a message on another route than route gets "wrong route" before.
inline QStringList describe(const QList<NetworkMessagePtr> &queued, quint32 route,
    const std::function<QString(const msg::Command &)> &commandWord,
    const std::function<QString(const msg::Data &)> &dataWord = {})
{
    QStringList out;
    for (const NetworkMessagePtr &m : queued) {
        if (m->routingId() != route)
            out << QStringLiteral("wrong route");
        if (auto *c = qobject_cast<msg::Command *>(m.data()))
            out << commandWord(*c);
        else if (auto *d = qobject_cast<msg::Data *>(m.data()); d && dataWord)
            out << dataWord(*d);
        else
            out << QStringLiteral("unexpected");
    }
    return out;
}

} // namespace vx::test
