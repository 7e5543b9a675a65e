/*
 * Builds the reply messages a gateway sends as shared message pointers. command() fills a
 * Command's words in order, and acknowledge, acknowledgeData and reject are built on it with fixed
 * codes; data() wraps bytes in a Data message of a given kind.
 */
#include "sim/devicereplies.h"

#include "link/commandcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"

namespace vx::sim::reply {

NetworkMessagePtr command(quint32 routingId, quint32 code, std::initializer_list<quint32> words)
{
    auto out = QSharedPointer<msg::Command>::create();
    out->setRoutingId(routingId);
    out->setCode(code);
    // Words are written from index 0 in the order given.
    int index = 0;
    for (quint32 word : words)
        out->setWord(index++, word);
    return out;
}

NetworkMessagePtr acknowledge(const msg::Command &request, std::initializer_list<quint32> more)
{
    NetworkMessagePtr out = command(request.routingId(), cmd::Acknowledge, { request.code() });
    auto *ack = static_cast<msg::Command *>(out.data());
    // Further words start at 1, because word 0 holds the acknowledged code.
    int index = 1;
    for (quint32 word : more)
        ack->setWord(index++, word);
    return out;
}

NetworkMessagePtr acknowledgeData(quint32 routingId, quint32 taken)
{
    return command(routingId, cmd::Acknowledge, { 0, taken });
}

NetworkMessagePtr reject(quint32 routingId, quint32 code, DeviceError error, quint32 detail)
{
    NetworkMessagePtr out = command(routingId, cmd::Reject, { code, detail });
    // The device error travels in the status field, not in a word.
    static_cast<msg::Command *>(out.data())->setStatus(qint32(error));
    return out;
}

NetworkMessagePtr data(quint32 routingId, quint8 kind, const QByteArray &bytes)
{
    auto out = QSharedPointer<msg::Data>::create();
    out->header().kind = kind;
    out->setRoutingId(routingId);
    out->setPayload(bytes.constData(), int(bytes.size()));
    return out;
}

} // namespace vx::sim::reply
