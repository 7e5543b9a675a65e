#pragma once

#include "link/busstatsentry.h"
#include "link/iactivity.h"
#include "link/messagepreview.h"
#include "link/systemstats.h"

#include <QBasicTimer>
#include <QList>
#include <QVariant>

#include <cstdint>

namespace vx::act {

// The one long-lived activity of a connection: every short request that is not a
// transfer (statistics, preview, bus statistics, log status and erase,
// configuration erase, LED colour, live bus settings, restart, apply) and the
// keep-alive that tells a silent device.
//
// Every request carries routing id 0x05000000. It accepts any KeepAlive and any
// message of class 0x05. Requests (parameters not named are 0):
//
//   requestSystemStats   0x1115                                -> Data kind 18
//   eraseConfiguration   0x111E                                -> ack / rejection
//   requestLogStatus     0x111F                                -> Command 0x111F:
//                          byte 0 has a log, byte 1 overflow, word 0 size
//   eraseLog             0x1123                                -> ack / rejection
//   setLedColour         0x1125 word 0 LED, bytes 0..3 red, green, blue, alpha
//   previewMessage       0x1126 word 0 id, byte 0 = 1, byte 1 extended,
//                          byte 2 transmit list, byte 3 bus   -> Data kind 19, repeated
//   disablePreview       0x1126 byte 0 = 0
//   enableBusStats       0x1127 byte 0 bus                     -> Data kind 20, repeated
//   disableBusStats      0x1127 byte 0 = 255
//   setBusSetting        0x1128 byte 0 bus, byte 1 setting; setting 2 (statistics
//                          CAN id) in half-word 0, settings 1, 3, 4, 5 (transmit
//                          enable, send statistics, termination, bus load) as 0/1
//                          in byte 2
//   restartDevice        0x2225
//   applyConfiguration   0x2226
//
// Keep-alive: the timer ticks every second; every fourth tick without an echo of
// the current sequence number sends a KeepAlive, and the twelfth reports
// timedOut() once. A log status request left unanswered for LogStatusTimeoutTicks
// whole ticks (3 s at the default interval) reports logStatus(true, ...) once, on
// the tick after them.
class System : public IActivity
{
    Q_OBJECT
public:
    static constexpr int TickIntervalMs = 1000;
    static constexpr int TimeoutTicks = 12;
    static constexpr int LogStatusTimeoutTicks = 3;
    // Bus statistics kept until the owner takes them; the oldest go first.
    static constexpr int MaxBusStatsEntries = 16384;

    enum DeviceSetting {
        SettingTxEnable = 1,
        SettingStatsId = 2,
        SettingSendStats = 3,
        SettingTermination = 4,
        SettingBusLoad = 5,
    };
    static constexpr quint32 MaxStatsId = 2047;

    // The timer starts at once; tickIntervalMs other than a second is for tests.
    explicit System(TCPClient *connection, quint32 sequence = 0, int tickIntervalMs = TickIntervalMs);
    ~System() override;

    void requestSystemStats();
    void eraseConfiguration();
    void requestLogStatus();
    void eraseLog();
    void setLedColour(quint32 which, quint8 red, quint8 green, quint8 blue, quint8 alpha);
    void previewMessage(quint8 bus, quint32 id, bool extended, bool transmit);
    void disablePreview();
    void enableBusStats(quint8 bus);
    void disableBusStats();
    // False, sending nothing, for setting 0, a value of the wrong type (settings 1
    // and 3 to 5 take a bool, setting 2 an unsigned number) or an id above 2047.
    // Settings above 5 go without a value.
    bool setBusSetting(quint8 bus, quint8 setting, const QVariant &value);
    void restartDevice();
    void applyConfiguration();

    // The entries received since the last call; the list is emptied.
    QList<BusStatsEntry> takeBusStats();
    SystemStats lastSystemStats();
    MessagePreview lastMessagePreview();

    // One timer tick; the timer calls it.
    void tick();
    // Stops the keep-alive timer (the owner does, when the connection ends).
    void stopTimer();

    bool accepts(const INetworkMessage &message) override;
    void handle(const INetworkMessage &message) override;
    void ack(const msg::Command &command) override;
    void rejected(const msg::Command &command) override;

signals:
    void logStatus(bool timeout, bool has, bool overflow, uint32_t size);
    void logErase(bool success);
    void sysStatsReceived();
    void msgPrevReceived();
    void busStatsReceived();
    void configErased();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // A request of this activity: the code set, routing id 0x05000000.
    static msg::Command *request(quint32 code);
    void handleData(const INetworkMessage &message);
    void appendBusStats(const QByteArray &payload);

    QBasicTimer m_timer;
    quint32 m_sequence;
    int m_missedTicks = 0;
    bool m_logStatusPending = false;
    int m_logStatusTicks = 0;
    SystemStats m_stats;
    MessagePreview m_preview;
    QList<BusStatsEntry> m_busStats;
};

} // namespace vx::act
