/*
 * Drives the sending side of the configuration exchange from acknowledgements. The open ack
 * triggers the announce of both blocks, and the announce ack begins the first non-empty block.
 * Each packet ack then advances that block's sent count and sends the next slice, until
 * chooseNextBlock moves to the second block or sends the all-sent command. m_stage and m_current
 * track the block being sent and m_packetSize the one slice in flight. Each step collects what it
 * must report in a Report under the mutex, and deliver() emits it once the lock is released.
 */
#include "ops/sendconfig.h"

#include "app/trace.h"
#include "link/commandcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"

#include <QTimerEvent>

#include <algorithm>

namespace vx::act {

SendConfig::SendConfig(
    const QByteArray &userConfig, const QByteArray &deviceConfig, TCPClient *connection, int timeoutMs)
    : IActivity(connection)
    , m_blocks { ConfigBlock(userConfig), ConfigBlock(deviceConfig) }
    , m_timeoutMs(timeoutMs)
{
    traceLog(1, m_blocks[0].describe(QStringLiteral("User Config")));
    traceLog(1, m_blocks[1].describe(QStringLiteral("Dev Config")));
}

SendConfig::~SendConfig() = default;

void SendConfig::start()
{
    {
        std::lock_guard lock(mutex());
        sendCommand(cmd::ConfigOpen);
    }
    restartTimer();
}

void SendConfig::stop()
{
    m_timer.stop();
    // abort() does nothing once ended, so stopping after completion sends no end command.
    abort();
}

void SendConfig::restartTimer()
{
    m_timer.start(m_timeoutMs, this);
}

bool SendConfig::preparing()
{
    std::lock_guard lock(mutex());
    return m_preparing;
}

quint32 SendConfig::deviceMaximum()
{
    std::lock_guard lock(mutex());
    return m_deviceMaximum;
}

bool SendConfig::ended()
{
    std::lock_guard lock(mutex());
    return m_ended;
}

bool SendConfig::accepts(const INetworkMessage &message)
{
    return route::belongsTo(message.routingId(), route::SendConfig);
}

void SendConfig::handle(const INetworkMessage &message)
{
    const auto *command = qobject_cast<const msg::Command *>(&message);
    // Only progress commands are handled here; anything else of this routing class is dropped
    // silently.
    if (!command || command->code() != cmd::ConfigProgress)
        return;
    Report report;
    {
        std::lock_guard lock(mutex());
        if (m_ended)
            return;
        // Word 1 is stored for deviceMaximum() and word 0 becomes the reported progress value.
        m_deviceMaximum = command->param<quint32>(1);
        report.progress = true;
        report.value = int(command->param<quint32>(0));
    }
    deliver(report);
}

void SendConfig::ack(const msg::Command &command)
{
    const quint32 code = command.param<quint32>(0);
    traceLog(1, "vx::act::SendConfig::ack: %u", code);
    Report report;
    {
        std::lock_guard lock(mutex());
        if (m_ended)
            return;
        switch (code) {
        case cmd::ConfigOpen: {
            auto *announce = new msg::Command;
            announce->setRoutingId(route::SendConfig);
            announce->setCode(cmd::ConfigAnnounce);
            // Block b fills words 3b to 3b+2: the user block takes words 0..2 and the device block
            // words 3..5.
            for (int b = 0; b < 2; ++b) {
                announce->setWord(3 * b, m_blocks[b].size);
                announce->setWord(3 * b + 1, m_blocks[b].paddedSize);
                announce->setWord(3 * b + 2, m_blocks[b].crc);
            }
            send(announce);
            break;
        }
        case cmd::ConfigAnnounce:
            // preparing() reads false from here on.
            m_preparing = false;
            report.progress = true;
            report.text = QStringLiteral("Sending...");
            chooseNextBlock(report);
            break;
        case cmd::ConfigBlockBegin:
            sendNextPacket(report);
            break;
        // Code 0 acknowledges a Data packet; word 1 must equal the slice just sent, or the
        // transfer is aborted.
        case 0:
            if (!m_current || command.param<quint32>(1) != m_packetSize) {
                report.error = QStringLiteral("Size mismatch while sending data.");
                abort();
                break;
            }
            // sent advances only on a matching ack, so the next slice starts exactly where this
            // one ended.
            m_current->sent += m_packetSize;
            sendNextPacket(report);
            report.progress = true;
            report.value = int(sentTotal());
            break;
        case cmd::ConfigBlocksSent:
            // Marking ended here makes a later stop() or abort() send nothing.
            m_ended = true;
            report.completed = true;
            break;
        // The acknowledgement of the end command needs no action.
        case cmd::ConfigEnd:
            break;
        default:
            report.error = QStringLiteral("Unknown command.");
            abort();
            break;
        }
    }
    deliver(report);
}

void SendConfig::rejected(const msg::Command &command)
{
    {
        std::lock_guard lock(mutex());
        if (m_ended)
            return;
    }
    reportError(rejectionText(command));
    abort();
}

void SendConfig::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    m_timer.stop();
    if (!ended())
        emit timedOut();
}

void SendConfig::sendCommand(quint32 code, quint8 blockNumber)
{
    auto *command = new msg::Command;
    command->setRoutingId(route::SendConfig);
    command->setCode(code);
    command->setByte(0, blockNumber);
    send(command);
}

void SendConfig::sendNextPacket(Report &report)
{
    // A missing or fully sent block hands over to chooseNextBlock, which either begins the next
    // block or sends the all-sent command.
    if (!m_current || m_current->sent >= m_current->paddedSize) {
        chooseNextBlock(report);
        return;
    }
    // Slices are at most MaxPayload: a padded size of 3000 with a MaxPayload of 1416 goes out as
    // 1416, 1416 and 168 bytes.
    m_packetSize = std::min<quint32>(m_current->paddedSize - m_current->sent, msg::Data::MaxPayload);
    auto *packet = new msg::Data(msg::Data::Block::Configuration);
    packet->setRoutingId(route::SendConfig);
    packet->setPayload(m_current->data.constData() + m_current->sent, int(m_packetSize));
    send(packet);
    traceLog(1, "Packet size: %d", int(m_packetSize));
}

void SendConfig::chooseNextBlock(Report &report)
{
    // m_stage is 0 before any block, 1 while m_blocks[0] is sent and 2 while m_blocks[1] is sent;
    // it also serves as the block number in byte 0.
    switch (m_stage) {
    case 0:
        // An empty user block is skipped: with only a device block, stage 0 goes straight to 2.
        if (m_blocks[0].size > 0) {
            m_stage = 1;
        } else if (m_blocks[1].size > 0) {
            m_stage = 2;
        } else {
            // With both blocks empty an error is reported and no further command is sent.
            report.error = QStringLiteral("Nothing to send?");
            return;
        }
        m_current = &m_blocks[m_stage - 1];
        sendCommand(cmd::ConfigBlockBegin, quint8(m_stage));
        return;
    case 1:
        if (m_blocks[1].size > 0) {
            m_stage = 2;
            m_current = &m_blocks[1];
            sendCommand(cmd::ConfigBlockBegin, 2);
            return;
        }
        break;
    default:
        break;
    }
    // Reached after the last block: the stage resets and the all-sent command asks the device to
    // finish.
    m_stage = 0;
    m_current = nullptr;
    sendCommand(cmd::ConfigBlocksSent);
}

void SendConfig::abort()
{
    std::lock_guard lock(mutex());
    // The end command goes out at most once.
    if (m_ended)
        return;
    m_ended = true;
    sendCommand(cmd::ConfigEnd);
}

quint32 SendConfig::sentTotal() const
{
    return m_blocks[0].sent + m_blocks[1].sent;
}

void SendConfig::deliver(const Report &report)
{
    // Progress is emitted before any error or completion from the same step.
    if (report.progress)
        reportProgress(report.value, report.text);
    if (!report.error.isEmpty())
        reportError(report.error);
    if (report.completed)
        reportCompleted();
}

} // namespace vx::act
