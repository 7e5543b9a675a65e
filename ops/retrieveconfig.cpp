/*
 * Runs the retrieval side of the configuration exchange as a state machine driven by the
 * connection's replies. start() sends the open command, its acknowledgement asks for details, and
 * the details reply sizes the transfer. Each Data message then appends to m_buffer and requests
 * the next packet by index until the expected count arrives; then the end command is sent, and its
 * acknowledgement completes. m_receiving and m_ended, guarded by the activity mutex, gate every
 * step, and signals are emitted only after the lock is released.
 */
#include "ops/retrieveconfig.h"

#include "app/trace.h"
#include "link/commandcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"

#include <QTimerEvent>

namespace vx::act {

RetrieveConfig::RetrieveConfig(TCPClient *connection, int timeoutMs)
    : IActivity(connection)
    , m_timeoutMs(timeoutMs)
{
}

RetrieveConfig::~RetrieveConfig() = default;

void RetrieveConfig::start()
{
    {
        // The send happens under the activity mutex, as every send in this class does, so it
        // cannot interleave with a reply being handled.
        std::lock_guard lock(mutex());
        sendCommand(cmd::ConfigOpen);
    }
    restartTimer();
}

void RetrieveConfig::stop()
{
    // Stopping the timer first keeps a time-out from being reported while the transfer is being
    // ended.
    m_timer.stop();
    std::lock_guard lock(mutex());
    m_ended = true;
    m_receiving = false;
    sendCommand(cmd::ConfigEnd);
}

void RetrieveConfig::restartTimer()
{
    // QBasicTimer::start restarts a running timer, so each call pushes the deadline m_timeoutMs
    // further out.
    m_timer.start(m_timeoutMs, this);
}

quint32 RetrieveConfig::crc()
{
    std::lock_guard lock(mutex());
    return m_crc;
}

quint32 RetrieveConfig::size()
{
    std::lock_guard lock(mutex());
    return m_size;
}

QByteArray RetrieveConfig::buffer()
{
    std::lock_guard lock(mutex());
    return m_buffer;
}

bool RetrieveConfig::ended()
{
    std::lock_guard lock(mutex());
    return m_ended;
}

bool RetrieveConfig::accepts(const INetworkMessage &message)
{
    return route::belongsTo(message.routingId(), route::RetrieveConfig);
}

void RetrieveConfig::handle(const INetworkMessage &message)
{
    // The only command expected here is the details reply; any other code is reported as an error,
    // but the transfer is not ended.
    if (const auto *command = qobject_cast<const msg::Command *>(&message)) {
        if (command->code() == cmd::ConfigDetails) {
            details(*command);
            return;
        }
        emit error(QStringLiteral("Unknown command"));
        return;
    }
    const auto *data = qobject_cast<const msg::Data *>(&message);
    if (!data)
        return;
    int length = 0;
    {
        std::lock_guard lock(mutex());
        // Data that arrives before details were accepted, or after the last packet or an abort, is
        // dropped without reply.
        if (!m_receiving || m_ended)
            return;
        m_buffer.append(data->payload(), data->payloadLength());
        length = int(m_buffer.size());
        ++m_received;
        // The next index requested equals the count received so far: with 3 packets expected,
        // indices 1 and 2 are requested, and the third packet sends the end command instead.
        if (m_received != m_expected) {
            sendCommand(cmd::ConfigPacket, m_received);
        } else {
            m_receiving = false;
            sendCommand(cmd::ConfigEnd);
        }
    }
    // length is taken inside the lock, so the progress matches the buffer as it stood at this
    // packet.
    emit progress(length, QString());
}

void RetrieveConfig::details(const msg::Command &command)
{
    {
        std::lock_guard lock(mutex());
        // A repeated details reply during receiving, or one after the end, is ignored so the
        // buffer is not reset mid-transfer.
        if (m_ended || m_receiving)
            return;
    }
    emit progress(0, QStringLiteral("Receiving..."));
    quint32 total = 0;
    bool accepted = false;
    {
        std::lock_guard lock(mutex());
        m_size = command.param<quint32>(0);
        m_totalSize = command.param<quint32>(1);
        m_crc = command.param<quint32>(2);
        total = m_totalSize;
        traceLog(1,
            QStringLiteral("Retrieve Start:\n  Size: %1\n  Total Size: %2\n  Crc: %3\n")
                .arg(m_size)
                .arg(m_totalSize)
                .arg(m_crc, 8, 16, QLatin1Char('0')));
        // A size of 0 would loop on packet 0 and a huge one would allocate it: both are
        // refused like a size that cannot be a padded block.
        if (total % 4 != 0 || total == 0 || total > MaxTotalSize) {
            // abort() marks the activity ended, so the later acknowledgement of its end command
            // reports no completion.
            abort();
        } else {
            // Rounds up: with a MaxPayload of 1416, a total of 3000 bytes gives (3000 + 1415) /
            // 1416 = 3 packets.
            m_expected = (total + msg::Data::MaxPayload - 1) / msg::Data::MaxPayload;
            m_received = 0;
            m_receiving = true;
            m_buffer.clear();
            m_buffer.reserve(qsizetype(total));
            accepted = true;
            sendCommand(cmd::ConfigPacket, 0);
        }
    }
    if (!accepted) {
        emit error(QStringLiteral("Invalid configuration - size mismatch."));
        return;
    }
    emit totalSize(total);
}

void RetrieveConfig::ack(const msg::Command &command)
{
    const quint32 code = command.param<quint32>(0);
    bool opened = false;
    bool finished = false;
    {
        std::lock_guard lock(mutex());
        // Once ended, late acknowledgements are ignored, including the one for the end command
        // that abort() sent.
        if (m_ended)
            return;
        if (code == cmd::ConfigOpen) {
            opened = true;
            sendCommand(cmd::ConfigDetails);
        }
        // A repeated acknowledgement of the end must not complete the transfer twice.
        finished = code == cmd::ConfigEnd;
        if (finished)
            m_ended = true;
    }
    if (opened)
        emit progress(0, QStringLiteral("Retrieving details..."));
    if (finished)
        emit completed();
}

void RetrieveConfig::rejected(const msg::Command &command)
{
    if (ended())
        return;
    emit error(rejectionText(command));
    // The error is emitted before abort(), while ended() is still false; any later rejection is
    // then silent.
    abort();
}

void RetrieveConfig::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    // Stopping makes the time-out fire once; restartTimer() must arm it again.
    m_timer.stop();
    if (!ended())
        emit timedOut();
}

void RetrieveConfig::sendCommand(quint32 code, quint32 word0)
{
    // word0 carries the packet index for packet requests and is 0 for every other command.
    auto *command = new msg::Command;
    command->setRoutingId(route::RetrieveConfig);
    command->setCode(code);
    command->setWord(0, word0);
    send(command);
}

void RetrieveConfig::abort()
{
    std::lock_guard lock(mutex());
    m_ended = true;
    m_receiving = false;
    sendCommand(cmd::ConfigEnd);
}

} // namespace vx::act
