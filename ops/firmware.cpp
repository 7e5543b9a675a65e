/*
 * Runs a firmware install as a chain driven by acknowledgements. start() sends begin, and each
 * acknowledgement of begin or of a data packet sends the next packet. Once every byte is
 * acknowledged, validate goes out, and its acknowledgement ends the transfer. State changes happen
 * under the activity mutex and are collected into a Report; progress, errors and completion are
 * reported only after the lock is released. m_ended stops later acknowledgements and rejections
 * from acting, and the time-out emits timedOut() only while the transfer has not ended.
 */
#include "ops/firmware.h"

#include "link/commandcodes.h"
#include "link/msg_command.h"
#include "link/msg_data.h"

#include <QTimerEvent>

#include <algorithm>

namespace vx::act {

Firmware::Firmware(const QByteArray &package, TCPClient *connection, int timeoutMs)
    : IActivity(connection)
    , m_package(package)
    , m_timeoutMs(timeoutMs)
{
}

Firmware::~Firmware() = default;

void Firmware::start()
{
    {
        std::lock_guard lock(mutex());
        m_sent = 0;
        // The byte count restarts at zero, and the begin command announces the whole package size.
        sendCommand(cmd::FirmwareBegin, quint32(m_package.size()));
    }
    // The time-out is started after the lock is released.
    restartTimer();
}

void Firmware::restartTimer()
{
    m_timer.start(m_timeoutMs, this);
}

void Firmware::stop()
{
    m_timer.stop();
    endTransfer();
}

bool Firmware::ended()
{
    std::lock_guard lock(mutex());
    return m_ended;
}

bool Firmware::accepts(const INetworkMessage &message)
{
    return route::belongsTo(message.routingId(), route::Firmware);
}

void Firmware::handle(const INetworkMessage &) { }

void Firmware::ack(const msg::Command &command)
{
    Report report;
    {
        std::lock_guard lock(mutex());
        if (m_ended)
            return;
        // Word 0 is the acknowledged code; 0 is the acknowledgement of a Data packet, whose word 1
        // holds the bytes the device took.
        switch (command.param<quint32>(0)) {
        case cmd::FirmwareBegin:
            report.progress.append({ 0, QStringLiteral("Transmitting...") });
            sendNextPacket(report);
            break;
        case 0:
            // If the device took a different count from what was sent, the transfer ends with an
            // error and the packet is not resent.
            if (command.param<quint32>(1) != m_packetSize) {
                endTransfer();
                report.error = QStringLiteral("Data size mismatch.");
                break;
            }
            m_sent += m_packetSize;
            sendNextPacket(report);
            break;
        case cmd::FirmwareValidate:
            // This sets the ended flag directly and sends end itself, so that any later
            // acknowledgement is ignored.
            m_ended = true;
            sendCommand(cmd::FirmwareEnd);
            report.progress.append({ int(m_sent), QStringLiteral("Finished") });
            report.completed = true;
            break;
        // Acknowledgements of other codes, such as end, report nothing.
        default:
            return;
        }
    }
    // The order of reports is progress first, then any error, then completion.
    for (const auto &[value, text] : std::as_const(report.progress))
        reportProgress(value, text);
    if (!report.error.isEmpty())
        reportError(report.error);
    if (report.completed)
        reportCompleted();
}

void Firmware::rejected(const msg::Command &command)
{
    {
        std::lock_guard lock(mutex());
        if (m_ended)
            return;
        sendCommand(cmd::FirmwareEnd);
        endTransfer();
    }
    reportError(rejectionText(command));
}

void Firmware::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return;
    m_timer.stop();
    // A time-out that fires after the transfer has ended is dropped.
    if (!ended())
        emit timedOut();
}

void Firmware::sendCommand(quint32 code, quint32 word0)
{
    auto *command = new msg::Command;
    command->setRoutingId(route::Firmware);
    command->setCode(code);
    command->setWord(0, word0);
    send(command);
}

void Firmware::sendNextPacket(Report &report)
{
    const quint32 size = quint32(m_package.size());
    if (m_sent < size) {
        report.progress.append({ int(m_sent), QString() });
        // With the 1416-byte payload limit, a 3000-byte package goes as packets of 1416, 1416 and
        // 168 bytes.
        m_packetSize = std::min<quint32>(size - m_sent, msg::Data::MaxPayload);
        auto *packet = new msg::Data(msg::Data::Block::Firmware);
        packet->setRoutingId(route::Firmware);
        packet->setPayload(m_package.constData() + m_sent, int(m_packetSize));
        send(packet);
        return;
    }
    // Validate is reached once every byte is acknowledged; an empty package comes here directly
    // after begin.
    sendCommand(cmd::FirmwareValidate);
    report.progress.append({ int(m_sent), QStringLiteral("Validating...") });
}

void Firmware::endTransfer()
{
    std::lock_guard lock(mutex());
    if (m_ended)
        return;
    m_ended = true;
    sendCommand(cmd::FirmwareEnd);
}

} // namespace vx::act
