/*
 * Turns received bytes into replies for one connection. receive() feeds bytes to the message
 * reader, and each complete message is either processed at once or, when paced, queued in
 * m_pending for poll(), processNext() or processPending(). process() counts every message, passes
 * valid ones to the gateway state unless the stall fault applies, and frames the replies through
 * the fault plan. checkDrop() then sets the close flag, after which receive, poll and processNext
 * return nothing.
 */
#include "sim/session.h"

#include "link/msg_command.h"
#include "link/msg_data.h"
#include "link/msg_keepalive.h"
#include "sim/faultplan.h"
#include "sim/gatewaystate.h"

namespace vx::sim {

Session::Session(GatewayState &state, const FaultPlan &faults, Logger log)
    : m_state(state)
    , m_faults(faults)
    , m_log(std::move(log))
{
    // Checked here so that a drop threshold of 0 closes the session before any message arrives,
    // since 0 received is not below 0.
    checkDrop();
}

QByteArray Session::receive(const char *bytes, qsizetype n)
{
    QByteArray out;
    if (m_close)
        return out;
    for (std::unique_ptr<INetworkMessage> &message : m_reader.feed(bytes, n)) {
        if (m_paced) {
            m_pending.push_back(std::move(message));
            continue;
        }
        out += process(*message);
        // Stops at the message that triggers the drop; the reader's remaining messages in this
        // batch are discarded, not queued.
        if (m_close)
            break;
    }
    return out;
}

QByteArray Session::process(INetworkMessage &message)
{
    QByteArray out;
    // Counted before the validity check, so invalid and unanswered messages also move the stall
    // and drop thresholds forward.
    ++m_received;
    log(QStringLiteral("recv ") + describe(message));
    if (!message.isValid()) {
        log(QStringLiteral("  invalid, dropped"));
    } else if (stalled()) {
        log(QStringLiteral("  stalled, not answered"));
    } else {
        out = frameAll(m_state.receive(message));
    }
    checkDrop();
    return out;
}

QByteArray Session::poll()
{
    if (m_close)
        return {};
    QByteArray out = processNext();
    // A stalled session sends no stream messages either; with stallAfter 5, poll stays silent from
    // the sixth received message on.
    if (m_close || stalled())
        return out;
    return out + frameAll(m_state.poll());
}

QByteArray Session::processNext()
{
    if (m_pending.empty() || m_close)
        return {};
    const std::unique_ptr<INetworkMessage> message = std::move(m_pending.front());
    m_pending.erase(m_pending.begin());
    return process(*message);
}

void Session::processPending()
{
    while (!m_pending.empty() && !m_close)
        processNext();
    // Reached with messages left only when a drop closed the session midway; those are discarded
    // unprocessed.
    m_pending.clear();
}

qsizetype Session::dropPending()
{
    const qsizetype dropped = qsizetype(m_pending.size());
    m_pending.clear();
    return dropped;
}

bool Session::stalled() const
{
    // Strictly greater: with stallAfter 3 the first three messages are answered and the fourth
    // onward are not.
    return m_faults.stallAfter() != FaultPlan::Never && m_received > m_faults.stallAfter();
}

QByteArray Session::frameAll(const std::vector<NetworkMessagePtr> &replies)
{
    QByteArray out;
    for (const NetworkMessagePtr &reply : replies) {
        out += m_faults.frame(*reply);
        // The suffixes report the plan's settings for this reply's kind; the bytes themselves come
        // from frame().
        log(QStringLiteral("send ") + describe(*reply)
            + (m_faults.corrupts(reply->header().kind) ? QStringLiteral(" (CRC corrupted)") : QString())
            + (m_faults.duplicate() ? QStringLiteral(" (twice)") : QString()));
    }
    return out;
}

void Session::checkDrop()
{
    // Unlike the stall test this uses at-least: with dropAfter 3 the close is requested right
    // after the third message is processed.
    if (m_close || m_faults.dropAfter() == FaultPlan::Never || m_received < m_faults.dropAfter())
        return;
    m_close = true;
    log(QStringLiteral("dropping the connection after %1 messages").arg(m_received));
}

QString Session::describe(const INetworkMessage &message)
{
    QString text = message.typeName().remove(QStringLiteral("vx::msg::"));
    if (const auto *command = qobject_cast<const msg::Command *>(&message)) {
        text += QStringLiteral(" 0x%1").arg(command->code(), 0, 16);
        if (command->status() != 0)
            text += QStringLiteral(" status %1").arg(command->status());
        text += QStringLiteral(" word0 0x%1").arg(command->param<quint32>(0), 0, 16);
    } else if (const auto *keepAlive = qobject_cast<const msg::KeepAlive *>(&message)) {
        text += QStringLiteral(" seq %1").arg(keepAlive->sequenceNumber());
    } else if (const auto *data = qobject_cast<const msg::Data *>(&message)) {
        text += QStringLiteral(" kind %1 payload %2").arg(uint(data->kind())).arg(data->payloadLength());
    }
    // The routing id is zero-padded to eight hex digits: 0x1a prints as "route 0x0000001a".
    return text + QStringLiteral(" route 0x%1").arg(message.routingId(), 8, 16, QLatin1Char('0'));
}

void Session::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

} // namespace vx::sim
