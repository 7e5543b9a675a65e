#pragma once

#include "link/systemstats.h"
#include "sim/gatewayfeature.h"

#include <QElapsedTimer>

#include <array>
#include <functional>

namespace vx::sim {

class GatewayState;

// The gateway's answers to the System activity's requests (routing id 0x05000000):
//
//   0x1115  system statistics            -> Data kind 18 (204 bytes), values that change
//                                           with the uptime and the bus traffic
//   0x111F  log status                   -> Command 0x111F: byte 0 has a log, byte 1
//                                           overflow, word 0 size
//   0x1123  log erase                    -> acknowledgement, or rejection err_log_empty
//   0x1125  LED colour                   -> acknowledgement
//   0x1126  message preview on / off     -> acknowledgement; while on, Data kind 19 (80
//                                           bytes) every PreviewIntervalMs
//   0x1127  bus statistics of a bus/off  -> acknowledgement; while on, Data kind 20 (8-byte
//                                           entries) every BusStatsIntervalMs
//   0x1128  live bus setting             -> acknowledgement; a bus the gateway lacks is
//                                           rejected with err_can_no_bus, an unknown
//                                           setting or a statistics id above 2047 with
//                                           err_nw_bad_data
//   0x2225  restart, 0x2226 apply        -> no answer; the gateway restarts
//
// Streams stop when the connection closes.
class SystemService : public GatewayFeature
{
public:
    static constexpr int PreviewIntervalMs = 100;
    static constexpr int BusStatsIntervalMs = 250;

    // The live settings of one bus (device setting numbers 1 to 5).
    struct BusState {
        bool txEnable = true;
        quint16 statsId = 0;
        bool sendStats = false;
        bool termination = false;
        bool busLoad = true;
    };
    struct LogStatus {
        bool has = false;
        bool overflow = false;
        quint32 size = 0;
    };
    // Where the log status and the log erase come from (the gateway's log store when it
    // has one). Without them the gateway reports an empty log.
    using LogStatusSource = std::function<LogStatus()>;
    using LogEraser = std::function<bool()>;

    explicit SystemService(GatewayState &state);

    void setLogSource(LogStatusSource status, LogEraser eraser);
    const BusState &busState(int bus) const { return m_buses.at(size_t(bus)); }
    // The statistics as the next request would get them.
    SystemStats currentStats() const;

    QList<quint32> commandCodes() const override;
    void command(const msg::Command &request, Replies &replies) override;
    void poll(Replies &replies) override;
    void connectionClosed() override;

private:
    void setBusSetting(const msg::Command &request, Replies &replies);
    QByteArray preview();
    QByteArray busStatsEntries();

    GatewayState &m_state;
    QElapsedTimer m_uptime;
    std::array<BusState, SystemStats::BusRecords> m_buses {};
    LogStatusSource m_logStatus;
    LogEraser m_logEraser;

    bool m_previewOn = false;
    quint32 m_previewId = 0;
    bool m_previewExtended = false;
    quint8 m_previewBus = 0;
    quint8 m_previewCounter = 0;
    qint64 m_nextPreviewMs = 0;

    int m_busStatsBus = -1;
    qint64 m_nextBusStatsMs = 0;
    qint64 m_lastBusStatsMs = 0;
};

} // namespace vx::sim
