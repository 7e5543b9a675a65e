#pragma once

#include "sim/capturetraffic.h"
#include "sim/gatewayfeature.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>

namespace vx::sim {

class GatewayState;

// The gateway's capture stream: while capture of a bus runs, the frames of the traffic
// go out as capture datagrams (format in vx::CANDatagram) to the group ff02::1, UDP port
// 31214, from the gateway's announced address, each datagram at most MaxDatagram bytes
// so that IPv6 never fragments it. The leading word counts the datagrams; frame
// timestamps are the gateway's uptime in milliseconds.
//
//   0x1113  byte 0 = bus  -> acknowledgement; a bus the gateway lacks is rejected with
//                            err_canfw_invalid_bus, a socket that cannot be opened with
//                            err_canfw_udp_failed_to_start
//   0x1114                -> acknowledgement; the stream stops
//
// The stream also stops when the connection closes.
class CaptureStreamer : public QObject, public GatewayFeature
{
    Q_OBJECT
public:
    static constexpr int MaxDatagram = 1452;
    static constexpr quint16 Port = 31214;
    static constexpr int TickMs = 2;

    explicit CaptureStreamer(GatewayState &state, QObject *parent = nullptr);
    ~CaptureStreamer() override;

    void setTraffic(const CaptureTraffic &traffic) { m_traffic = traffic; }
    // Frames per second; 0 keeps the traffic's own pace.
    void setRate(double framesPerSecond) { m_rate = framesPerSecond; }
    // The address datagrams are sent from: the one the gateway announces.
    void setSource(const QHostAddress &address) { m_source = address; }

    bool isStreaming() const { return m_timer.isActive(); }
    int bus() const { return m_bus; }
    quint64 framesSent() const { return m_framesSent; }

    QList<quint32> commandCodes() const override;
    void command(const msg::Command &request, Replies &replies) override;
    void connectionClosed() override { stop(); }

private:
    bool start(quint8 bus);
    void stop();
    bool openSocket();
    void tick();
    void appendFrame(const CaptureTraffic::Frame &frame, quint64 atUs);
    void sendDatagram();

    GatewayState &m_state;
    CaptureTraffic m_traffic;
    double m_rate = 0;
    double m_scale = 1;
    QHostAddress m_source;
    QUdpSocket m_socket;
    QHostAddress m_group;
    QTimer m_timer;
    QElapsedTimer m_uptime;
    QElapsedTimer m_running;
    qint64 m_startMs = 0;
    quint8 m_bus = 0;
    CaptureTraffic::Frame m_next;
    quint64 m_nextUs = 0;
    QByteArray m_datagram;
    quint32 m_datagrams = 0;
    quint64 m_framesSent = 0;
};

} // namespace vx::sim
