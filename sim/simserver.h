#pragma once

#include "sim/session.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include <memory>

class QTcpSocket;

namespace vx::sim {

class FaultPlan;
class GatewayState;

// The simulator's network front: a TCP listener that serves one connection at a time (a
// second one is closed at once) and moves bytes between the socket and a Session.
//
// With dropInputOnReset it works as a small TCP stack does: it processes one received
// message per poll, also after the program has closed its side (answering on the
// half-open link), and when the program resets the connection the messages not yet
// processed are lost.
class SimServer : public QObject
{
    Q_OBJECT
public:
    SimServer(GatewayState &state, const FaultPlan &faults, Session::Logger log, QObject *parent = nullptr);
    ~SimServer() override;

    void setDropInputOnReset(bool on) { m_dropInputOnReset = on; }

    // False with the error text when the address cannot be bound.
    bool listen(const QHostAddress &address, quint16 port, QString &error);
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }

    // A restart: the connection is closed (what was written still goes out) and nobody
    // can connect until resume() listens again on the same address and port.
    void goQuiet();
    bool resume(QString &error);

signals:
    // The gateway was asked to restart (0x2225 or 0x2226).
    void restartRequested();

private:
    // How often the gateway's streams (preview, bus statistics) are looked at.
    static constexpr int PollIntervalMs = 20;

    void onNewConnection();
    void onReadyRead();
    void onPoll();
    void onDisconnected();
    void closeIfRequested();
    // With dropInputOnReset, once the program's stream has ended: the next message, or the end.
    void drainStep();
    bool connectionReset() const;
    void endConnection();
    // Writes to the connection, a byte per flushed write with the trickle fault.
    void write(const QByteArray &bytes);
    void log(const QString &line) const;

    GatewayState &m_state;
    const FaultPlan &m_faults;
    Session::Logger m_log;
    QTcpServer m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
    QTimer m_pollTimer;
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<Session> m_session;
    bool m_dropInputOnReset = false;
    // A second descriptor of the connection, so that how it ended can still be asked once
    // the socket has closed its own.
    int m_watch = -1;
};

} // namespace vx::sim
