/*
 * Simulates the gateway's System activity: command() answers each request at once, mostly by
 * acknowledging or rejecting, and records the preview and bus-statistics settings, which the
 * owner's periodic poll() turns into Data messages once their due time is reached. Every changing
 * value comes from one QElapsedTimer started in the constructor, so statistics, frame counts and
 * preview timestamps all grow with the service's age. Bus settings live in a fixed array indexed
 * by bus number and survive a closed connection, while connectionClosed() only switches the two
 * streams off.
 */
#include "sim/systemservice.h"

#include "link/busstatsentry.h"
#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/messagepreview.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/system.h"
#include "sim/devicereplies.h"
#include "sim/gatewaystate.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace vx::sim {

namespace {
// A bus number of 255 in a bus-statistics request turns the stream off instead of naming a bus; it
// is tested before the range check, so it is never rejected.
constexpr quint8 BusStatsOff = 255;
constexpr quint32 ClassicFrameMagic = 0x43404E43u;
// The gateway had been running for a while before the simulator started.
constexpr quint32 BootUptimeSeconds = 12;

// Frames per second that the simulated traffic puts on bus b.
quint32 rxRate(int bus)
{
    // Bus 0 gives 500 frames per second, bus 1 750, bus 2 1000; currentStats multiplies this by
    // the elapsed milliseconds, so after 2500 ms bus 1 reports 2500 * 750 / 1000 = 1875 received
    // frames.
    return 500 + 250 * quint32(bus);
}
quint32 txRate(int bus)
{
    return 100 + 50 * quint32(bus);
}

// One identifier in the bus-statistics stream with its fixed frame rate; busStatsEntries scales
// the rate to the time since the previous batch.
struct StreamedId {
    quint32 rawId;
    quint32 perSecond;
    quint8 lengthCode;
};
constexpr StreamedId StreamedIds[] = {
    { 0x100, 100, 8 },
    { 0x101, 50, 8 },
    { 0x200, 20, 4 },
    { 0x80000000u | 0x18FF0001u, 10, 15 },
};
} // namespace

SystemService::SystemService(GatewayState &state)
    : m_state(state)
{
    m_uptime.start();
}

// Either function may be empty; each use tests for that first, giving a zero log size, a default
// status and an acknowledged erase.
void SystemService::setLogSource(LogStatusSource status, LogEraser eraser)
{
    m_logStatus = std::move(status);
    m_logEraser = std::move(eraser);
}

QList<quint32> SystemService::commandCodes() const
{
    return { cmd::GetSystemStats, cmd::LogStatus, cmd::LogErase, cmd::SetLedColour, cmd::MessagePreview,
        cmd::BusStats, cmd::BusSetting, cmd::Restart, cmd::ApplyConfig };
}

SystemStats SystemService::currentStats() const
{
    const qint64 ms = m_uptime.elapsed();
    const double seconds = double(ms) / 1000.0;
    SystemStats s;
    // The load swings between 9 and 27 percent with a period of about 44 seconds.
    s.cpuLoad = float(18.0 + 9.0 * std::sin(seconds / 7.0));
    // Temperature rises one degree a minute, cycling 38, 39, ..., 42 and back to 38.
    s.temperature = 38 + qint32(quint64(seconds) / 60 % 5);
    s.uptime = BootUptimeSeconds + quint32(ms / 1000);
    s.ramTotal = 8 * 1024 * 1024;
    // Used RAM grows by 4 KiB every 250 ms and wraps after 128 steps (32 s), so it stays between 3
    // MiB and 3 MiB + 508 KiB.
    s.ramUsed = 3 * 1024 * 1024 + quint32(ms / 250 % 128) * 4096;
    s.threadHeapTotal = 256 * 1024;
    s.threadHeapUsed = 96 * 1024 + quint32(ms / 1000 % 32) * 1024;
    s.stackHeapTotal = 64 * 1024;
    s.stackHeapUsed = 20 * 1024 + quint32(ms / 500 % 16) * 256;
    s.loggingTotal = 4 * 1024 * 1024;
    // Clamped so a log store larger than the 4 MiB total never reports more used than available.
    s.loggingUsed = m_logStatus ? std::min(m_logStatus().size, s.loggingTotal) : 0;
    // Only as many records as both the identity and the fixed record array allow are filled; the
    // rest keep their defaults.
    const int buses = std::min<int>(m_state.identity().buses, SystemStats::BusRecords);
    for (int b = 0; b < buses; ++b) {
        SystemStats::Bus &bus = s.buses[size_t(b)];
        const BusState &state = m_buses[size_t(b)];
        bus.rxFrames = quint32(quint64(ms) * rxRate(b) / 1000);
        bus.txFrames = state.txEnable ? quint32(quint64(ms) * txRate(b) / 1000) : 0;
        // With bus load on, bus 1 at 2500 ms reports 1200 + 350 + 25 = 1575; the last term cycles
        // from 0 to 96 every 9.7 s.
        bus.load = state.busLoad ? 1200 + 350 * quint32(b) + quint32(ms / 100 % 97) : 0;
        // Only bus 2 shows receive errors, a constant 3.
        bus.rxErrors = b == 2 ? 3 : 0;
    }
    return s;
}

void SystemService::command(const msg::Command &request, Replies &replies)
{
    switch (request.code()) {
    case cmd::GetSystemStats:
        replies.push_back(
            reply::data(request.routingId(), msg::Data::KindSystemStats, currentStats().encode()));
        return;
    case cmd::LogStatus: {
        const LogStatus status = m_logStatus ? m_logStatus() : LogStatus {};
        // The size goes into word 0; the two flags are then written into bytes 0 and 1 of that
        // same Command, which is why the message is cast back.
        NetworkMessagePtr answer = reply::command(request.routingId(), cmd::LogStatus, { status.size });
        auto *command = static_cast<msg::Command *>(answer.data());
        command->setByte(0, status.has ? 1 : 0);
        command->setByte(1, status.overflow ? 1 : 0);
        replies.push_back(answer);
        return;
    }
    case cmd::LogErase:
        // Without an eraser the request is acknowledged; only an eraser that returns false
        // produces the err_log_empty rejection.
        if (m_logEraser && !m_logEraser())
            replies.push_back(reply::reject(request.routingId(), request.code(), DeviceError::err_log_empty));
        else
            replies.push_back(reply::acknowledge(request));
        return;
    case cmd::MessagePreview:
        m_previewOn = request.param<quint8>(0) != 0;
        m_previewId = request.param<quint32>(0);
        m_previewExtended = request.param<quint8>(1) != 0;
        m_previewBus = request.param<quint8>(3);
        // Setting the due time to now makes the next poll send the first preview instead of
        // waiting a full interval.
        m_nextPreviewMs = m_uptime.elapsed();
        replies.push_back(reply::acknowledge(request));
        return;
    case cmd::BusStats: {
        const quint8 bus = request.param<quint8>(0);
        // Unlike setBusSetting, this range test uses the identity's bus count alone, not the
        // number of statistics records.
        if (bus != BusStatsOff && bus >= m_state.identity().buses) {
            replies.push_back(
                reply::reject(request.routingId(), request.code(), DeviceError::err_can_no_bus, bus));
            return;
        }
        m_busStatsBus = bus == BusStatsOff ? -1 : bus;
        // Starting the interval at the request means the first batch counts only the frames since
        // this moment.
        m_lastBusStatsMs = m_uptime.elapsed();
        m_nextBusStatsMs = m_lastBusStatsMs + BusStatsIntervalMs;
        replies.push_back(reply::acknowledge(request));
        return;
    }
    case cmd::BusSetting:
        setBusSetting(request, replies);
        return;
    case cmd::Restart:
    case cmd::ApplyConfig:
        // No reply is pushed, so the program gets neither acknowledgement nor rejection for these
        // two codes.
        m_state.requestRestart();
        return;
    // Reached by the LED colour code and by any other code routed here that has no case of its
    // own.
    default:
        replies.push_back(reply::acknowledge(request));
        return;
    }
}

void SystemService::setBusSetting(const msg::Command &request, Replies &replies)
{
    const quint8 bus = request.param<quint8>(0);
    const quint8 setting = request.param<quint8>(1);
    // Clamping to the record count keeps the m_buses index in range even when the identity claims
    // more buses than SystemStats can hold.
    if (bus >= std::min<int>(m_state.identity().buses, SystemStats::BusRecords)) {
        replies.push_back(
            reply::reject(request.routingId(), request.code(), DeviceError::err_can_no_bus, bus));
        return;
    }
    BusState &state = m_buses[bus];
    const bool on = request.param<quint8>(2) != 0;
    switch (setting) {
    case act::System::SettingTxEnable:
        state.txEnable = on;
        break;
    case act::System::SettingStatsId:
        // The rejection carries the setting number, not the out-of-range id.
        if (request.param<quint16>(0) > act::System::MaxStatsId) {
            replies.push_back(
                reply::reject(request.routingId(), request.code(), DeviceError::err_nw_bad_data, setting));
            return;
        }
        state.statsId = request.param<quint16>(0);
        break;
    case act::System::SettingSendStats:
        state.sendStats = on;
        break;
    case act::System::SettingTermination:
        state.termination = on;
        break;
    case act::System::SettingBusLoad:
        state.busLoad = on;
        break;
    default:
        replies.push_back(
            reply::reject(request.routingId(), request.code(), DeviceError::err_nw_bad_data, setting));
        return;
    }
    replies.push_back(reply::acknowledge(request));
}

void SystemService::poll(Replies &replies)
{
    const qint64 now = m_uptime.elapsed();
    if (m_previewOn && now >= m_nextPreviewMs) {
        // The next time counts from now, not from the missed due time, so a late poll delays later
        // previews instead of sending a burst to catch up.
        m_nextPreviewMs = now + PreviewIntervalMs;
        replies.push_back(reply::data(route::System, msg::Data::KindMessagePreview, preview()));
    }
    if (m_busStatsBus >= 0 && now >= m_nextBusStatsMs) {
        m_nextBusStatsMs = now + BusStatsIntervalMs;
        replies.push_back(reply::data(route::System, msg::Data::KindBusStats, busStatsEntries()));
    }
}

void SystemService::connectionClosed()
{
    // Only the streams stop; bus settings, the preview counter and the uptime carry over to the
    // next connection.
    m_previewOn = false;
    m_busStatsBus = -1;
}

QByteArray SystemService::preview()
{
    // The buffer starts zeroed, so every byte not written below, including the rest of the
    // payload, goes out as zero.
    QByteArray bytes(MessagePreview::Size, '\0');
    char *p = bytes.data();
    qToLittleEndian<quint32>(ClassicFrameMagic, p);
    qToLittleEndian<quint32>(m_previewId, p + 4);
    // The timestamp is the service's uptime in milliseconds, truncated to 32 bits.
    qToLittleEndian<quint32>(quint32(m_uptime.elapsed()), p + 8);
    p[12] = m_previewExtended ? 1 : 0;
    p[MessagePreview::LengthCodeOffset] = 8;
    p[14] = 8;
    p[15] = char(m_previewBus);
    // A rolling counter and a slowly changing value, as a sensor frame would carry.
    ++m_previewCounter;
    p[MessagePreview::HeaderSize] = char(m_previewCounter);
    qToLittleEndian<quint16>(
        quint16(1000 + (m_previewCounter * 7) % 200), p + MessagePreview::HeaderSize + 2);
    return bytes;
}

QByteArray SystemService::busStatsEntries()
{
    const qint64 now = m_uptime.elapsed();
    // Measured from the last batch or the request, so a poll that comes late yields larger counts.
    const qint64 interval = now - m_lastBusStatsMs;
    m_lastBusStatsMs = now;
    QByteArray bytes;
    for (const StreamedId &id : StreamedIds) {
        BusStatsEntry entry;
        entry.rawId = id.rawId;
        // For 0x100 at 100 per second over 250 ms the count is 25; counts are capped at 255 to fit
        // the byte, which that id would reach after 2550 ms.
        entry.count = quint8(std::min<qint64>(255, id.perSecond * interval / 1000));
        entry.lengthCode = id.lengthCode;
        char raw[BusStatsEntry::Size];
        entry.encode(raw);
        bytes.append(raw, BusStatsEntry::Size);
    }
    return bytes;
}

} // namespace vx::sim
