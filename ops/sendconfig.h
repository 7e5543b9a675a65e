#pragma once

#include "link/iactivity.h"
#include "ops/configactitf.h"
#include "ops/configblock.h"

#include <QBasicTimer>

namespace vx::act {

// Writes a configuration into the gateway: block 1, the configuration file text (kept
// by the device for a later retrieval; optional), and block 2, the device image.
//
// Every message carries routing id 0x03000000; the activity takes every reply of class
// 0x03. The exchange, one packet in flight at a time:
//
//   -> 0x1116 open                      <- ack
//   -> 0x1117 announce: words 0..2 block 1 size, padded size, CRC;
//             words 3..5 the same for block 2
//                                       <- 0x111D progress (word 0 value, word 1
//                                          maximum), any number, then ack
//   -> 0x1118 begin block (byte 0: 1)   <- ack        (only with a block 1)
//   -> Data kind 17, up to 1416 bytes   <- ack of code 0, word 1 the bytes taken ...
//   -> 0x1118 begin block (byte 0: 2)   <- ack, then its packets
//   -> 0x1119 all sent                  <- ack: completed
//   -> 0x111C end, also the abort
//
// Once ended (completed, aborted or stopped) the activity sends nothing more and
// reports nothing more: a late acknowledgement or time-out is ignored.
class SendConfig : public IActivity, public ConfigActItf
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;

    // timeoutMs other than TimeoutMs is for tests.
    SendConfig(const QByteArray &userConfig, const QByteArray &deviceConfig, TCPClient *connection,
        int timeoutMs = TimeoutMs);
    ~SendConfig() override;

    void start() override;
    void stop() override;
    void restartTimer() override;

    quint32 userPaddedSize() const { return m_blocks[0].paddedSize; }
    quint32 devicePaddedSize() const { return m_blocks[1].paddedSize; }
    bool preparing();
    quint32 deviceMaximum();
    bool ended();

    bool accepts(const INetworkMessage &message) override;
    void handle(const INetworkMessage &message) override;
    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // What a step has to report once the lock is released.
    struct Report {
        bool progress = false;
        int value = 0;
        QString text;
        QString error;
        bool completed = false;
    };

    void sendCommand(quint32 code, quint8 blockNumber = 0);
    void sendNextPacket(Report &report);
    void chooseNextBlock(Report &report);
    void abort();
    quint32 sentTotal() const;
    void deliver(const Report &report);

    ConfigBlock m_blocks[2];
    int m_stage = 0;
    ConfigBlock *m_current = nullptr;
    quint32 m_packetSize = 0;
    bool m_preparing = true;
    bool m_ended = false;
    quint32 m_deviceMaximum = 0;
    int m_timeoutMs;
    QBasicTimer m_timer;
};

} // namespace vx::act
