#pragma once

#include "link/iactivity.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QElapsedTimer>

namespace vx::act {

// Unloads the device's diagnostic log. Requests carry routing id 0x06000000; replies of
// class 0x06 belong to it.
//
//   0x1120  begin          the acknowledgement's word 1 = number of packets
//   0x1121  word 0 = index the device sends the packets index and index + 1 (one when
//                          only one remains) as Data messages whose header sequence
//                          field holds the index
//   0x1122  end            its acknowledgement completes the activity
//
// A packet is taken when its index is the next one; the previous index again (a repeat)
// is appended once more but not counted, so the text conversion, which keeps one packet
// per log sequence number, still shows it once. Any other index is "Unexpected data
// packet.". After the last packet the end command goes out; Data after it is ignored. A
// rejection ends the unload and reports "Error retreiving logging: %1 %2 %3" (status,
// rejected code and detail as 8 hexadecimal digits). Only the first outcome counts. The
// owner restarts the time-out at every progress report; 5000 ms without one reports
// timedOut(), also while the end command waits for its acknowledgement.
class Logging : public IActivity
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;
    // The buffer is reserved for the reported log size, but never more than this.
    static constexpr qsizetype MaxReserve = 16 * 1024 * 1024;

    // timeoutMs other than TimeoutMs is for tests.
    Logging(quint32 logSize, TCPClient *connection, int timeoutMs = TimeoutMs);
    ~Logging() override;

    // Sends the begin command and starts the time-out.
    void start();
    void restartTimer();
    void stopTimer();
    // The user ends the unload: the device is told to leave it (unless it was told already)
    // and nothing more is reported.
    void cancel();

    // kB/s from the begin acknowledgement to the latest packet; 0 before any time passed.
    double transferRate();
    // The unloaded bytes, in order of arrival: read after completed().
    QByteArray buffer();
    quint32 received();
    quint32 expected();

    bool accepts(const INetworkMessage &message) override;
    void handle(const INetworkMessage &message) override;
    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void requestPackets();
    void endUnload();

    QBasicTimer m_timer;
    int m_timeoutMs;
    QByteArray m_buffer;
    quint32 m_received = 0;
    quint32 m_expected = 0;
    bool m_ended = false;
    // An outcome has been reported.
    bool m_finished = false;
    QElapsedTimer m_clock;
    // Monotonic, in nanoseconds, so that a fast unload still has a rate.
    qint64 m_startNs = 0;
    qint64 m_endNs = 0;
};

} // namespace vx::act
