#pragma once

#include "sim/gatewayfeature.h"
#include "sim/systemservice.h"

#include <QByteArray>
#include <QList>

namespace vx::sim {

// The gateway's diagnostic log: generated log text kept as log packets in its storage,
// unloaded in Data messages of the log class (routing id 0x06000000) and erased on
// request.
//
// Storage: log packets one after the other (little-endian), now and then with erased
// bytes (0xFF) between them, and stored as a ring whose oldest packet is not first:
//    0  u32  magic 0x21474D43 ("CMG!")
//    4  u32  payload length, a multiple of 4, at most 240
//    8  u32  sequence number
//   12  u32  vx::crc32 of the payload
//   16  ...  whole lines of log text, padded with line feeds
//
// Unload (requests carry routing id 0x06000000):
//   0x1120  begin             -> acknowledgement, word 1 = number of unload packets
//   0x1121  word 0 = index    -> the unload packets index and index + 1 (when there is one):
//                                UnloadPacketSize bytes of storage each, the index in the
//                                header's sequence field; an index past the end is
//                                rejected with err_log_out_of_bounds, a request outside an
//                                unload with err_log_not_engaged
//   0x1122  end               -> acknowledgement
//
// Faults: one log packet stored twice, one stored with a damaged payload (its CRC no
// longer matches) and, in the unload, the packet of the second request sent twice.
class LogStore : public GatewayFeature
{
public:
    static constexpr int UnloadPacketSize = 1024;
    static constexpr int MaxPayload = 240;
    static constexpr quint32 Magic = 0x21474D43u;
    static constexpr quint32 FirstSequence = 1000;

    // Fills the log with at most textBytes of generated text (whole lines).
    void generate(quint32 textBytes, bool faults);

    QByteArray storage() const { return m_storage; }
    // Every line written to the log, in order.
    QByteArray text() const { return m_text; }
    // The text that can be read back: without the damaged packet's.
    QByteArray readableText() const { return m_readable; }
    int unloadPacketCount() const;

    SystemService::LogStatus status() const;
    // False when there was nothing to erase.
    bool erase();

    QList<quint32> commandCodes() const override;
    void command(const msg::Command &request, Replies &replies) override;
    void connectionClosed() override { m_engaged = false; }

private:
    void sendPacket(quint32 routingId, int index, Replies &replies) const;

    QByteArray m_storage;
    QByteArray m_text;
    QByteArray m_readable;
    bool m_faults = false;
    bool m_engaged = false;
    bool m_repeatSent = false;
};

} // namespace vx::sim
