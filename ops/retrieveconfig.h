#pragma once

#include "link/iactivity.h"
#include "ops/configactitf.h"

#include <QBasicTimer>
#include <QByteArray>

#include <cstdint>

namespace vx::act {

// Fetches the software configuration that a send stored on the gateway as block 1.
//
// Every message carries routing id 0x04000000; the activity takes every reply of class
// 0x04:
//
//   -> 0x1116 open                  <- ack
//   -> 0x111A details               <- Command 0x111A: word 0 size, word 1 padded
//                                      (total) size, word 2 CRC of the padded bytes
//   -> 0x111B packet, word 0 index  <- Data, up to 1416 bytes ... one at a time
//   -> 0x111C end, also the abort   <- ack: completed (unless ended before)
//
// A total size that is 0, above MaxTotalSize or not a multiple of 4 is refused. Data
// outside the receiving state or beyond the expected count is ignored, and nothing is
// reported once the activity has ended; completing ends it too.
class RetrieveConfig : public IActivity, public ConfigActItf
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;
    static constexpr quint32 MaxTotalSize = 16 * 1024 * 1024;

    // timeoutMs other than TimeoutMs is for tests.
    explicit RetrieveConfig(TCPClient *connection, int timeoutMs = TimeoutMs);
    ~RetrieveConfig() override;

    void start() override;
    // Ends the transfer: sends 0x111C even when it has finished.
    void stop() override;
    void restartTimer() override;

    // Read after the transfer.
    quint32 crc();
    quint32 size();
    QByteArray buffer();
    bool ended();

    bool accepts(const INetworkMessage &message) override;
    void handle(const INetworkMessage &message) override;
    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

signals:
    void totalSize(uint32_t total);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void sendCommand(quint32 code, quint32 word0 = 0);
    void details(const msg::Command &command);
    void abort();

    QByteArray m_buffer;
    quint32 m_crc = 0;
    quint32 m_size = 0;
    quint32 m_totalSize = 0;
    quint32 m_received = 0;
    quint32 m_expected = 0;
    bool m_receiving = false;
    bool m_ended = false;
    int m_timeoutMs;
    QBasicTimer m_timer;
};

} // namespace vx::act
