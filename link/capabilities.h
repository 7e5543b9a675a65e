#pragma once

#include "link/devicecapabilities.h"
#include "link/iactivity.h"

#include <QBasicTimer>
#include <QByteArray>

namespace vx::act {

// The capabilities query: right after connecting, ask the device to describe itself.
// request() sends Command 0x1111 with routing id 0x02000000; the device answers with one
// Capabilities message (68 bytes, payload in DeviceCapabilities), which completes the
// activity. No answer within the time-out (3000 ms) reports timedOut().
//
// Only the first outcome counts: a reply after the time-out, a second reply, or a time-out
// that fires after the reply has arrived is ignored, so the owner hears exactly one of
// completed() or timedOut().
class Capabilities : public IActivity
{
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 3000;

    // timeoutMs other than TimeoutMs is for tests.
    explicit Capabilities(TCPClient *connection, int timeoutMs = TimeoutMs);
    ~Capabilities() override;

    // Set by the owner before request() when the connection is re-established after a
    // device restart.
    bool reconnecting();
    void setReconnecting(bool reconnecting);

    void request();
    // Stops the time-out; the owner calls it when it processes completed().
    void stopTimer();

    // The whole 68-byte Capabilities message as received; empty before completion.
    QByteArray message();
    DeviceCapabilities capabilities();
    // Writes the description to the trace log (Info).
    void traceDescription();

    bool accepts(const INetworkMessage &message) override;
    void handle(const INetworkMessage &message) override;
    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer m_timer;
    int m_timeoutMs;
    bool m_reconnecting = false;
    bool m_finished = false;
    QByteArray m_message;
};

} // namespace vx::act
