#pragma once

#include "link/messagereader.h"
#include "link/networkmessage.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vx {
class INetworkMessage;
}

namespace vx::sim {

class FaultPlan;
class GatewayState;

// One TCP connection of the simulator, without the socket: received bytes are cut into
// messages, each valid one goes to the gateway state, and the replies come back as the
// bytes to send, with the fault plan applied. Invalid messages (bad CRC) are dropped as the
// gateway would drop them.
class Session
{
public:
    using Logger = std::function<void(const QString &line)>;

    // log, when set, gets one line per message received and sent, and per fault applied.
    Session(GatewayState &state, const FaultPlan &faults, Logger log = {});

    // The bytes to send in answer to these received bytes (none when paced: the messages
    // wait to be taken by poll()).
    QByteArray receive(const char *bytes, qsizetype n);
    // The bytes of the messages the gateway sends without a request (streams), due now;
    // when paced, first the answer to the next received message.
    QByteArray poll();

    // Paced, as a small TCP stack works: received messages are processed one per poll,
    // and those not yet processed are what a reset of the connection throws away.
    void setPaced(bool paced) { m_paced = paced; }
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }
    // Processes the next pending message; its answer.
    QByteArray processNext();
    // The pending messages processed at once, their answers dropped.
    void processPending();
    // The program reset the connection: the pending messages are dropped. How many.
    qsizetype dropPending();
    // True once the fault plan says the connection is to be closed; later bytes are ignored.
    bool closeRequested() const { return m_close; }
    int receivedCount() const { return m_received; }

    // One-line description of a message for the -v output.
    static QString describe(const INetworkMessage &message);

private:
    QByteArray process(INetworkMessage &message);
    void log(const QString &line) const;
    void checkDrop();
    bool stalled() const;
    QByteArray frameAll(const std::vector<NetworkMessagePtr> &replies);

    GatewayState &m_state;
    const FaultPlan &m_faults;
    Logger m_log;
    MessageReader m_reader;
    int m_received = 0;
    bool m_close = false;
    bool m_paced = false;
    std::vector<std::unique_ptr<INetworkMessage>> m_pending;
};

} // namespace vx::sim
