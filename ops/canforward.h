#pragma once

#include "link/iactivity.h"

namespace vx::act {

// Tells the device to start or stop streaming the frames of one bus as capture
// datagrams (see CANDatagram). Requests carry routing id 0x01000000:
//
//   startCapture(bus)  0x1113  byte 0 = bus, 0 to 7
//   stopCapture        0x1114
//
// Any acknowledgement completes the activity; a rejection reports "Failed to execute
// can capture command.". It has no time-out: the capture view shows whether frames come.
// It claims replies only while a request of its own is unanswered: a stop and the next
// start go out back to back, each from its own activity, and each reply must reach the
// activity that asked (the first one registered would otherwise take both).
class CANForward : public IActivity
{
    Q_OBJECT
public:
    static constexpr quint8 MaxBus = 7;

    explicit CANForward(TCPClient *connection);
    ~CANForward() override;

    // False, sending nothing, for a bus above 7.
    bool startCapture(quint8 bus);
    void stopCapture();

    quint8 bus();
    bool isCapturing();

    bool accepts(const INetworkMessage &message) override;
    void handle(const INetworkMessage &message) override;
    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

private:
    void answered();

    quint8 m_bus = 0;
    bool m_capturing = false;
    int m_unanswered = 0;
};

} // namespace vx::act
