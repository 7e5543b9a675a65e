#pragma once

#include "link/iactivity.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QPair>

namespace vx::act {

// Installs a firmware package on the gateway. Every message carries routing id
// 0x07000000; the activity takes every reply of class 0x07:
//
//   -> 0x2222 begin, word 0 the package size   <- ack
//   -> Data kind 16, up to 1416 bytes          <- ack of code 0, word 1 the bytes taken ...
//   -> 0x2223 validate                         <- ack: 0x2224 goes, completed
//   -> 0x2224 end, also the abort
//
// A rejection sends 0x2224 twice (once for the rejection, once to end the transfer).
// The 5000 ms time-out runs from start() and restarts at every progress report, so a
// device that never answers the begin request is noticed too. Once ended, late
// acknowledgements, rejections and time-outs are ignored.
class Firmware : public IActivity
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;

    // timeoutMs other than TimeoutMs is for tests.
    Firmware(const QByteArray &package, TCPClient *connection, int timeoutMs = TimeoutMs);
    ~Firmware() override;

    void start();
    void restartTimer();
    // Stops the time-out and ends the transfer if it has not ended.
    void stop();

    bool ended();

    bool accepts(const INetworkMessage &message) override;
    void handle(const INetworkMessage &message) override;
    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // What a step has to report once the lock is released, in order.
    struct Report {
        QList<QPair<int, QString>> progress;
        QString error;
        bool completed = false;
    };

    void sendCommand(quint32 code, quint32 word0 = 0);
    void sendNextPacket(Report &report);
    void endTransfer();

    QByteArray m_package;
    quint32 m_sent = 0;
    quint32 m_packetSize = 0;
    bool m_ended = false;
    int m_timeoutMs;
    QBasicTimer m_timer;
};

} // namespace vx::act
