/*
 * Runs the log unload. start() sends begin, and begin's acknowledgement gives the packet count and
 * asks for the first pair. Every second packet taken asks for the next pair, and the last packet
 * sends end, whose acknowledgement emits completed(). Two flags split what was sent from what was
 * reported: m_ended once end has gone out, and m_finished once an outcome has been emitted.
 * Because of them, end is sent at most once and only the first outcome is emitted. Shared state is
 * touched under the activity mutex, and signals are emitted after it is released.
 */
#include "ops/logging.h"

#include "app/trace.h"
#include "link/commandcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"

#include <QTimerEvent>

#include <algorithm>
#include <limits>

namespace vx::act {

namespace {

msg::Command *request(quint32 code)
{
    auto *command = new msg::Command;
    command->setRoutingId(route::Logging);
    command->setCode(code);
    return command;
}

QString hex8(quint32 value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

} // namespace

Logging::Logging(quint32 logSize, TCPClient *connection, int timeoutMs)
    : IActivity(connection)
    , m_timeoutMs(timeoutMs)
{
    // The reservation is capped: a log reported as 100 MiB reserves only 16 MiB, and the buffer
    // still grows past that as packets arrive.
    m_buffer.reserve(std::min<qsizetype>(qsizetype(logSize), MaxReserve));
    m_clock.start();
}

Logging::~Logging() = default;

void Logging::start()
{
    {
        std::lock_guard lock(mutex());
        send(request(cmd::LogBegin));
    }
    m_timer.start(m_timeoutMs, this);
}

void Logging::restartTimer()
{
    {
        std::lock_guard lock(mutex());
        if (m_finished)
            return;
    }
    // The timer is restarted outside the lock, and this does nothing once an outcome has been
    // reported.
    m_timer.start(m_timeoutMs, this);
}

void Logging::stopTimer()
{
    m_timer.stop();
}

void Logging::cancel()
{
    m_timer.stop();
    std::lock_guard lock(mutex());
    // Marking the activity finished keeps a later acknowledgement of end from emitting
    // completed().
    m_finished = true;
    endUnload();
}

double Logging::transferRate()
{
    std::lock_guard lock(mutex());
    const qint64 elapsedNs = m_endNs - m_startNs;
    if (elapsedNs <= 0)
        return 0;
    // Bytes per second divided by 1024; for example, 2048 bytes over 0.5 s gives 4 kB/s.
    return double(m_buffer.size()) / (double(elapsedNs) / 1e9) / 1024;
}

QByteArray Logging::buffer()
{
    std::lock_guard lock(mutex());
    return m_buffer;
}

quint32 Logging::received()
{
    std::lock_guard lock(mutex());
    return m_received;
}

quint32 Logging::expected()
{
    std::lock_guard lock(mutex());
    return m_expected;
}

bool Logging::accepts(const INetworkMessage &message)
{
    return route::belongsTo(message.routingId(), route::Logging);
}

void Logging::handle(const INetworkMessage &message)
{
    const auto *data = qobject_cast<const msg::Data *>(&message);
    if (!data)
        return;
    bool unexpected = false;
    qsizetype size = 0;
    {
        std::lock_guard lock(mutex());
        if (m_ended || m_finished)
            return;
        const quint32 sequence = data->header().sequence;
        // With m_received at 4, sequence 4 is taken, sequence 3 is a repeat, and anything else,
        // such as 6, is unexpected. At 0, only sequence 0 is accepted.
        const bool next = sequence == m_received;
        const bool repeat = m_received > 0 && sequence == m_received - 1;
        if (!next && !repeat) {
            // The device is told to leave the unload, as after a rejection.
            unexpected = true;
            m_finished = true;
            endUnload();
        } else {
            m_endNs = m_clock.nsecsElapsed();
            m_buffer.append(data->payload(), data->payloadLength());
            // The last counted packet sends end and returns without a progress report.
            if (next && ++m_received == m_expected) {
                endUnload();
                return;
            }
            // Packets come in pairs, so after packets 0 and 1 the request asks for index 2. With 3
            // expected, packet 2 arrives alone and reaches the count.
            if (next && m_received % 2 == 0)
                requestPackets();
            size = m_buffer.size();
        }
    }
    if (unexpected) {
        emit error(QStringLiteral("Unexpected data packet."));
        return;
    }
    // The size is clamped so that it fits the int argument of progress().
    emit progress(int(std::min<qsizetype>(size, std::numeric_limits<int>::max())), QString());
}

void Logging::ack(const msg::Command &command)
{
    const quint32 code = command.param<quint32>(0);
    if (code == cmd::LogBegin) {
        std::lock_guard lock(mutex());
        if (m_finished || m_ended)
            return;
        // The begin acknowledgement resets counting and the rate clock. It is ignored once end was
        // sent or an outcome was reported.
        m_received = 0;
        m_expected = command.param<quint32>(1);
        traceLog(1, "Logging unloading %u chunks", m_expected);
        m_startNs = m_clock.nsecsElapsed();
        m_endNs = m_startNs;
        // An empty log has nothing to fetch.
        if (m_expected == 0)
            endUnload();
        else
            requestPackets();
        return;
    }
    if (code != cmd::LogEnd)
        return;
    {
        std::lock_guard lock(mutex());
        if (m_finished)
            return;
        // completed() is emitted only if no cancel, rejection, time-out or unexpected packet came
        // first.
        m_finished = true;
    }
    emit completed();
}

void Logging::rejected(const msg::Command &command)
{
    {
        std::lock_guard lock(mutex());
        if (m_finished)
            return;
        m_finished = true;
        endUnload();
    }
    // The status, the rejected code and the detail word are each shown as 8 hexadecimal digits.
    emit error(QStringLiteral("Error retreiving logging: %1 %2 %3")
                   .arg(hex8(quint32(command.status())), hex8(command.param<quint32>(0)),
                       hex8(command.param<quint32>(1))));
}

void Logging::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    m_timer.stop();
    {
        std::lock_guard lock(mutex());
        if (m_finished)
            return;
        // Marking the activity finished means a late acknowledgement of end no longer emits
        // completed().
        m_finished = true;
    }
    emit timedOut();
}

void Logging::requestPackets()
{
    msg::Command *command = request(cmd::LogPackets);
    command->setWord(0, m_received);
    send(command);
}

void Logging::endUnload()
{
    if (m_ended)
        return;
    m_ended = true;
    send(request(cmd::LogEnd));
}

} // namespace vx::act
