/*
 * Runs the System activity. Each request builds a Command routed to the system class and queues it
 * under the activity's mutex. handle() sorts keep-alive echoes, log-status replies and Data
 * messages into shared state, which the owner reads through the take and last accessors. A
 * QBasicTimer drives tick(), which counts ticks since the last matching echo, sends keep-alives
 * and times out a pending log-status request. Signals are emitted with the mutex released.
 */
#include "link/system.h"

#include "app/trace.h"
#include "link/commandcodes.h"
#include "link/errorcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"

#include <QTimerEvent>

#include <memory>

namespace vx::act {

namespace {
// These are the values of byte 0 for the preview and bus-statistics commands; 255 in place of a
// bus number turns statistics off.
constexpr quint8 PreviewOff = 0;
constexpr quint8 PreviewOn = 1;
constexpr quint8 BusStatsOff = 255;
} // namespace

System::System(TCPClient *connection, quint32 sequence, int tickIntervalMs)
    : IActivity(connection)
    , m_sequence(sequence)
{
    // QBasicTimer delivers timerEvent to this object, so ticks run in the thread this object lives
    // in.
    m_timer.start(tickIntervalMs, this);
}

System::~System() = default;

msg::Command *System::request(quint32 code)
{
    auto *command = new msg::Command;
    command->setCode(code);
    command->setRoutingId(route::System);
    return command;
}

void System::requestSystemStats()
{
    std::lock_guard lock(mutex());
    send(request(cmd::GetSystemStats));
}

void System::eraseConfiguration()
{
    send(request(cmd::ConfigErase));
}

void System::requestLogStatus()
{
    std::lock_guard lock(mutex());
    // Restarts the time-out count even if an earlier request is still pending.
    m_logStatusPending = true;
    m_logStatusTicks = 0;
    send(request(cmd::LogStatus));
}

void System::eraseLog()
{
    std::lock_guard lock(mutex());
    send(request(cmd::LogErase));
}

void System::setLedColour(quint32 which, quint8 red, quint8 green, quint8 blue, quint8 alpha)
{
    std::lock_guard lock(mutex());
    msg::Command *command = request(cmd::SetLedColour);
    command->setWord(0, which);
    command->setByte(0, red);
    command->setByte(1, green);
    command->setByte(2, blue);
    command->setByte(3, alpha);
    send(command);
}

void System::previewMessage(quint8 bus, quint32 id, bool extended, bool transmit)
{
    std::lock_guard lock(mutex());
    msg::Command *command = request(cmd::MessagePreview);
    command->setWord(0, id);
    command->setByte(0, PreviewOn);
    command->setByte(1, extended ? 1 : 0);
    command->setByte(2, transmit ? 1 : 0);
    command->setByte(3, bus);
    send(command);
}

void System::disablePreview()
{
    std::lock_guard lock(mutex());
    msg::Command *command = request(cmd::MessagePreview);
    command->setByte(0, PreviewOff);
    send(command);
}

void System::enableBusStats(quint8 bus)
{
    std::lock_guard lock(mutex());
    msg::Command *command = request(cmd::BusStats);
    command->setByte(0, bus);
    send(command);
}

void System::disableBusStats()
{
    std::lock_guard lock(mutex());
    msg::Command *command = request(cmd::BusStats);
    command->setByte(0, BusStatsOff);
    send(command);
}

bool System::setBusSetting(quint8 bus, quint8 setting, const QVariant &value)
{
    if (setting == 0)
        return false;
    // The command is held by a unique_ptr, so every early return below frees it unsent.
    std::unique_ptr<msg::Command> command(request(cmd::BusSetting));
    command->setByte(0, bus);
    command->setByte(1, setting);
    if (setting == SettingStatsId) {
        const int type = value.typeId();
        // Only unsigned types pass, so a signed int such as 5 is refused even though it would fit.
        const bool isUnsigned = type == QMetaType::UInt || type == QMetaType::ULongLong
            || type == QMetaType::UShort || type == QMetaType::UChar;
        // The range check runs on the 64-bit value before narrowing, so 70000 is refused rather
        // than wrapping to 4464 in the half-word.
        if (!isUnsigned || value.toULongLong() > MaxStatsId)
            return false;
        command->setHalfWord(0, quint16(value.toUInt()));
    } else if (setting <= SettingBusLoad) {
        if (value.typeId() != QMetaType::Bool)
            return false;
        command->setByte(2, value.toBool() ? 1 : 0);
    }
    std::lock_guard lock(mutex());
    send(command.release());
    return true;
}

void System::restartDevice()
{
    std::lock_guard lock(mutex());
    send(request(cmd::Restart));
}

void System::applyConfiguration()
{
    std::lock_guard lock(mutex());
    send(request(cmd::ApplyConfig));
}

QList<BusStatsEntry> System::takeBusStats()
{
    std::lock_guard lock(mutex());
    // Swaps in an empty list, so each entry is handed out only once.
    return std::exchange(m_busStats, {});
}

SystemStats System::lastSystemStats()
{
    std::lock_guard lock(mutex());
    return m_stats;
}

MessagePreview System::lastMessagePreview()
{
    std::lock_guard lock(mutex());
    return m_preview;
}

void System::tick()
{
    bool logStatusTimedOut = false;
    int missed = 0;
    {
        std::lock_guard lock(mutex());
        // Trace: ticks without an echo give taken values of 0, 1, 2 and 3. The fourth tick (taken
        // 3) therefore sends a keep-alive, as do the eighth and the twelfth, and missed reaches 12
        // on the twelfth tick.
        const int taken = m_missedTicks++;
        missed = m_missedTicks;
        if ((taken & 3) == 3) {
            auto *keepAlive = new msg::KeepAlive;
            keepAlive->setRoutingId(route::System);
            keepAlive->setSequenceNumber(m_sequence);
            send(keepAlive);
        }
        // Counting from the tick after the request, so that at least the whole time-out
        // passes whatever the phase of the timer when it was sent.
        if (m_logStatusPending && ++m_logStatusTicks > LogStatusTimeoutTicks) {
            m_logStatusPending = false;
            logStatusTimedOut = true;
        }
    }
    // Signals are emitted after the lock scope has closed, so no slot runs while the mutex is
    // held.
    if (logStatusTimedOut)
        emit logStatus(true, false, false, 0);
    // Equality rather than >= reports the time-out once; later ticks keep counting past 12 until
    // an echo resets the count.
    if (missed == TimeoutTicks)
        emit timedOut();
}

void System::stopTimer()
{
    m_timer.stop();
}

void System::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timer.timerId())
        tick();
}

bool System::accepts(const INetworkMessage &message)
{
    return qobject_cast<const msg::KeepAlive *>(&message)
        || route::belongsTo(message.routingId(), route::System);
}

void System::handle(const INetworkMessage &message)
{
    if (const auto *keepAlive = qobject_cast<const msg::KeepAlive *>(&message)) {
        std::lock_guard lock(mutex());
        // Only an echo of the current number counts. A late echo of an older keep-alive leaves the
        // count running.
        if (keepAlive->sequenceNumber() == m_sequence) {
            ++m_sequence;
            m_missedTicks = 0;
        }
        return;
    }
    if (const auto *command = qobject_cast<const msg::Command *>(&message)) {
        // Only the log-status reply is handled here; other command replies are ignored.
        if (command->code() != cmd::LogStatus)
            return;
        {
            std::lock_guard lock(mutex());
            // Clearing the pending flag stops tick() from reporting a time-out for this request.
            m_logStatusPending = false;
        }
        emit logStatus(false, command->param<quint8>(0) != 0, command->param<quint8>(1) != 0,
            command->param<quint32>(0));
        return;
    }
    handleData(message);
}

void System::handleData(const INetworkMessage &message)
{
    const auto *data = qobject_cast<const msg::Data *>(&message);
    if (!data)
        return;
    const QByteArray payload(data->payload(), data->payloadLength());
    switch (data->kind()) {
    case msg::Data::KindSystemStats: {
        traceLog(1, "Sys stats received");
        SystemStats stats;
        // A payload that SystemStats::decode rejects leaves the last good statistics in place.
        if (!SystemStats::decode(payload, stats)) {
            emit error(QStringLiteral("Invalid device response recieved."));
            return;
        }
        {
            std::lock_guard lock(mutex());
            m_stats = stats;
        }
        emit sysStatsReceived();
        return;
    }
    case msg::Data::KindMessagePreview:
        traceLog(1, "Msg prev received");
        if (payload.size() != MessagePreview::Size) {
            emit error(QStringLiteral("Invalid data length received in message preview."));
            return;
        }
        {
            std::lock_guard lock(mutex());
            m_preview.bytes = payload;
        }
        emit msgPrevReceived();
        return;
    case msg::Data::KindBusStats:
        appendBusStats(payload);
        emit busStatsReceived();
        return;
    default:
        return;
    }
}

void System::appendBusStats(const QByteArray &payload)
{
    std::lock_guard lock(mutex());
    // Only whole entries are decoded: for example, bytes worth 2.5 entries yield two, and the
    // partial tail is ignored.
    for (int offset = 0; offset + BusStatsEntry::Size <= payload.size(); offset += BusStatsEntry::Size)
        m_busStats.append(BusStatsEntry::decode(payload.constData() + offset));
    // Trims from the front so the newest MaxBusStatsEntries remain; for example, 16390 entries
    // lose the oldest 6.
    if (m_busStats.size() > MaxBusStatsEntries)
        m_busStats.remove(0, m_busStats.size() - MaxBusStatsEntries);
}

void System::ack(const msg::Command &command)
{
    // The first 32-bit parameter of the acknowledgement names the command being acknowledged, and
    // acks for other codes are ignored.
    switch (command.param<quint32>(0)) {
    case cmd::ConfigErase:
        emit configErased();
        return;
    case cmd::LogErase:
        emit logErase(true);
        return;
    default:
        return;
    }
}

void System::rejected(const msg::Command &command)
{
    switch (command.param<quint32>(0)) {
    case cmd::ConfigErase:
        emit error(QStringLiteral("Failed to erase configuration: %1.").arg(errorName(command.status())));
        return;
    case cmd::LogErase:
        emit logErase(false);
        return;
    default:
        return;
    }
}

} // namespace vx::act
