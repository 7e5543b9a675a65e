#pragma once

#include "link/errorcodes.h"
#include "link/networkmessage.h"

#include <QByteArray>

#include <initializer_list>

namespace vx::msg {
class Command;
}

// The replies a gateway builds, each with the routing id of the request it answers.
namespace vx::sim::reply {

// Acknowledgement 0x22222: word 0 the acknowledged code, then the further words.
NetworkMessagePtr acknowledge(const msg::Command &request, std::initializer_list<quint32> more = {});
// Acknowledgement of a data packet: word 0 = 0, word 1 the bytes taken.
NetworkMessagePtr acknowledgeData(quint32 routingId, quint32 taken);
// Rejection 0x22223: status the device error, word 0 the rejected code, word 1 the detail.
NetworkMessagePtr reject(quint32 routingId, quint32 code, DeviceError error, quint32 detail = 0);
// A Command of the gateway's own (a direct answer or a report) with these words.
NetworkMessagePtr command(quint32 routingId, quint32 code, std::initializer_list<quint32> words);
// A Data message of this kind with these bytes (at most 1416).
NetworkMessagePtr data(quint32 routingId, quint8 kind, const QByteArray &bytes);

} // namespace vx::sim::reply
